#pragma once

#include "DoubleClickReset.h"
#include "editor/Artwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelmoria
{
/** Draws a rotary slider as a bitmap knob turned to the slider's angle. */
class KnobImageLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    ScaledArtwork knobImage;
};

/** The turbo-drive knob, 0 to 11 in whole steps. */
class TurboDial : public juce::Slider
{
public:
    TurboDial();
    ~TurboDial() override;

    void paint (juce::Graphics& g) override;

    ScaledArtwork baseImage;
    KnobImageLookAndFeel knobLookAndFeel;
};

/** A range knob of the back panel (0 lows, 1 mids, 2 highs), -6 to 6 dB; a double-click
    resets it to 0. */
class FreqRangeDial : public DoubleClickReset<juce::Slider>
{
public:
    explicit FreqRangeDial (int index);
    ~FreqRangeDial() override;

    void paint (juce::Graphics& g) override;

    const int index;
    ScaledArtwork baseImage;
    KnobImageLookAndFeel knobLookAndFeel;
};

/** A band frequency as the back panel prints it: "20", "992", "1.3k", "11k". */
juce::String formatFrequency (float frequencyHz);
} // namespace pelmoria
