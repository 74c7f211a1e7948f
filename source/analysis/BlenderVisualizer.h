#pragma once

#include "VizData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace pelmoria
{
/** The liquid in the blender jar: a fill whose colour cycles slowly through the hues,
    the live spectrum scrolling faintly behind it, and bubbles that rise while audio
    plays (faster with turbo on). A random preset pick raises `pulse`, which flashes
    the liquid and can carry a short caption. */
class BlenderVisualizer : public juce::Component,
                          public VizData::Listener,
                          private juce::Timer
{
public:
    struct Bubble
    {
        float x = 0, y = 0, speed = 0, size = 0, alpha = 0;
    };

    static constexpr size_t maxBubbles = 30;

    explicit BlenderVisualizer (VizData* feed);
    ~BlenderVisualizer() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void prepareVisualization (const VizData::Frame& frame) override;
    void renderVisualization (const VizData::Frame& frame) override;

    /** Raises the pulse and shows a caption with it (empty: no caption). */
    void triggerPulse (const juce::String& caption = {});

    /** Shows a caption that stays while a control is hovered or held (no flash), until
        `releaseCaption`, after which it fades over about 1.5 s. */
    void holdCaption (const juce::String& text);
    void releaseCaption();
    bool isCaptionHeld() const noexcept { return captionHeld; }

    /** The band stage's response in dB at `responseFrequencies()`, drawn as a line
        through the liquid while shown (±16 dB over the jar's height). */
    void setResponse (std::vector<float> decibels);
    void showResponse (bool shouldShow);
    bool isResponseShown() const noexcept { return responseShown; }
    const std::vector<float>& getResponse() const noexcept { return response; }

    /** The frequencies the response is given at: 20 Hz to 20 kHz, evenly on a log axis. */
    static const std::vector<double>& responseFrequencies();

    /** A steady line of text low in the jar (what a longer task is doing), until it is
        set empty. */
    void setStatus (const juce::String& text);
    const juce::String& getStatus() const noexcept { return status; }

    /** The caption being shown, empty when none. */
    const juce::String& getCaption() const noexcept { return caption; }
    float getCaptionLife() const noexcept { return captionLife; }

    /** The jar-shaped clip for a component of the given size. */
    static juce::Path jarShape (juce::Rectangle<float> bounds);

    /** All the visualiser ever paints lies here (the jar's bounds): it repaints only this. */
    juce::Rectangle<int> getLiquidArea() const;

    /** Here every frame paints every pixel opaquely (the liquid over the spectrum), so
        whatever lies behind this never shows; a pixel in from the jar's antialiased edges. */
    juce::Rectangle<float> getOpaqueArea() const;

    VizData* const feed;
    std::vector<Bubble> bubbles;
    juce::Random rng;
    juce::Colour tint { 0x00000000 };
    float hue = 0.0f;
    bool turboActive = false;
    float turboAmount = 0.0f;
    float pulse = 0.0f;

    /** Draw the scrolling spectrum and the waveform layers. */
    bool showSpectrogram = true;
    bool showWaveform = false;

private:
    void timerCallback() override;
    void decayPulse() noexcept;
    /** Scrolls the spectrum on by a frame and draws it, with `over` laid on it in the same
        pass when it is not clear. */
    void paintSpectrogram (juce::Graphics& g, juce::Rectangle<float> inner, juce::Colour over);

    /** The ring in the order it shows with `over` blended on it, into `liquid`. */
    void composeLiquid (juce::Colour over, int newColumns);
    void paintWaveform (juce::Graphics& g, juce::Rectangle<float> inner, juce::Colour previousTint);
    void paintPulse (juce::Graphics& g, juce::Rectangle<float> inner);

    std::array<float, VizData::fftSize> spectrum {};
    juce::AudioBuffer<float> waveform { 1, VizData::fftSize };
    juce::Image spectrogram;
    int spectrogramHead = 0;
    float spectrogramScroll = 0.0f; // columns owed to the scroll, in the image's own pixels
    juce::Image shaded, liquid;     // the spectrum's part of the liquid, and the liquid drawn
    uint32_t shadedKeep = 0;
    std::vector<uint8_t> tintRow;
    juce::Path waveformPath;

    void paintStatus (juce::Graphics& g, juce::Rectangle<float> inner);
    void paintResponse (juce::Graphics& g, juce::Rectangle<float> inner);

    juce::String caption, status;
    float captionLife = 0.0f, captionFade = 0.0f;
    bool captionHeld = false;
    std::vector<float> response;
    bool responseShown = false;
    juce::uint32 lastFrameMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlenderVisualizer)
};
} // namespace pelmoria
