#pragma once

#include "editor/Artwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pelmoria
{
/** Draws a vertical bar slider by uncovering a bar picture from the bottom up to the
    current level. */
class BandFaderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BandFaderLookAndFeel();
    ~BandFaderLookAndFeel() override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                     juce::Slider::SliderStyle, juce::Slider&) override {}

    /** Height of the uncovered part for a slider of the given height. */
    static int filledHeight (double value, double minimum, double maximum, int height) noexcept;

    ScaledArtwork barImage;
};

/** One band level of the back panel: a vertical bar, -16 to +16 dB in 0.1 dB steps.
    Pressed with Shift held, it also asks to listen to its band until it is let go. */
class BandFader : public juce::Slider
{
public:
    BandFader();
    ~BandFader() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Called with true when a Shift-press starts listening, with false when it ends. */
    std::function<void (bool)> onListen;

    /** Lights the fader while its band is being listened to. */
    void setListening (bool shouldLight);
    bool isListening() const noexcept { return listening; }

    BandFaderLookAndFeel lookAndFeel;

private:
    bool listening = false, pressedToListen = false;
};
} // namespace pelmoria
