#pragma once

#include "VizData.h"
#include "visualizer/Bubbles.h"
#include "visualizer/Captions.h"
#include "visualizer/ResponsePlot.h"
#include "visualizer/Spectrogram.h"
#include "visualizer/Waveform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace pelmoria
{
/** The liquid in the blender jar: a fill whose colour cycles slowly through the hues, the
    live spectrum scrolling faintly behind it, bubbles that rise while audio plays (faster
    with turbo on), and the words and the response curve the editor puts in the jar.
    `triggerPulse` flashes the liquid and can carry a short caption: the editor raises it
    when a style button, the menu or a key loads a program, when the live compare slot
    changes and when a blend is applied. */
class BlenderVisualizer : public juce::Component,
                          public VizData::Listener,
                          private juce::Timer
{
public:
    using Bubble = Bubbles::Bubble;
    static constexpr size_t maxBubbles = Bubbles::maxBubbles;

    explicit BlenderVisualizer (VizData* feed);
    ~BlenderVisualizer() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void prepareVisualization (const VizData::Frame& frame) override;
    void renderVisualization (const VizData::Frame& frame) override;

    /** Mirrors the turbo parameters: on or off, and the drive as a fraction of its top. */
    void setTurbo (bool active, float amount) noexcept;
    bool isTurboActive() const noexcept { return turboActive; }
    float getTurboAmount() const noexcept { return turboAmount; }

    /** Raises the pulse and shows a caption with it (empty: no caption). */
    void triggerPulse (const juce::String& caption = {});
    float getPulse() const noexcept { return pulse; }

    /** Shows a caption that stays while a control is hovered or held (no flash), until
        `releaseCaption`, after which it fades over about 1.5 s. */
    void holdCaption (const juce::String& text);
    void releaseCaption();
    bool isCaptionHeld() const noexcept { return captions.isHeld(); }

    /** The band stage's response in dB at `responseFrequencies()`, drawn as a line
        through the liquid while shown (±16 dB over the jar's height). */
    void setResponse (std::vector<float> decibels);
    void showResponse (bool shouldShow);
    bool isResponseShown() const noexcept { return responsePlot.isShown(); }
    const std::vector<float>& getResponse() const noexcept { return responsePlot.get(); }

    /** A curve the response was fitted to (an imported headphone curve), in dB at
        `responseFrequencies()`, drawn dashed beneath the response; empty for none. */
    void setTarget (std::vector<float> decibels);
    const std::vector<float>& getTarget() const noexcept { return responsePlot.getTarget(); }

    /** The frequencies the response is given at: 20 Hz to 20 kHz, evenly on a log axis. */
    static const std::vector<double>& responseFrequencies() { return ResponsePlot::frequencies(); }

    /** A steady line of text low in the jar (what a longer task is doing), until it is
        set empty. */
    void setStatus (const juce::String& text);
    const juce::String& getStatus() const noexcept { return captions.getStatus(); }

    /** The caption being shown, empty when none. */
    const juce::String& getCaption() const noexcept { return captions.getCaption(); }
    float getCaptionLife() const noexcept { return captions.getLife(); }

    /** The liquid's colour as last painted, and the hue the next paint moves on from. */
    juce::Colour getTint() const noexcept { return tint; }
    void setHue (float newHue) noexcept { hue = newHue - std::floor (newHue); }

    const std::vector<Bubble>& getBubbles() const noexcept { return bubbles.list(); }

    /** The jar-shaped clip for a component of the given size. */
    static juce::Path jarShape (juce::Rectangle<float> bounds);

    /** All the visualiser ever paints lies here (the jar's bounds): it repaints only this. */
    juce::Rectangle<int> getLiquidArea() const;

    /** Here every frame paints every pixel opaquely (the liquid over the spectrum), so
        whatever lies behind this never shows; a pixel in from the jar's antialiased edges. */
    juce::Rectangle<float> getOpaqueArea() const;

private:
    void timerCallback() override;
    void decayPulse() noexcept;
    void paintFlash (juce::Graphics& g, juce::Rectangle<float> inner) const;

    VizData* const feed;
    Bubbles bubbles;
    juce::Colour tint { 0x00000000 };
    float hue = 0.0f;
    bool turboActive = false;
    float turboAmount = 0.0f;
    float pulse = 0.0f;

    // The spectrum is drawn under the liquid; the waveform layer is off.
    bool showSpectrogram = true;
    bool showWaveform = false;

    Spectrogram spectrogram;
    Waveform waveform;
    Captions captions;
    ResponsePlot responsePlot;
    juce::uint32 lastFrameMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlenderVisualizer)
};
} // namespace pelmoria
