#pragma once

#include "Knobs.h"
#include "core/dsp/LevelMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelmoria
{
/** A small knob of the back panel on a chrome base, reset by a double-click: the output
    level (-24..24 dB) and the stereo mode selector (five positions, with a detent mark
    for each drawn round it). */
class MixingKnob : public DoubleClickReset<juce::Slider>
{
public:
    enum class Kind { outputLevel, stereoMode };

    explicit MixingKnob (Kind kind);
    ~MixingKnob() override;

    void paint (juce::Graphics& g) override;

    const Kind kind;

private:
    ScaledArtwork baseImage;
    KnobImageLookAndFeel knobLookAndFeel;
};

/** The auto-gain switch: a pilot light under glass that glows amber while auto gain is
    on; a click toggles it (its face binds it to "auto-gain"). */
class AutoGainSwitch : public juce::Button
{
public:
    AutoGainSwitch();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** Two level lights, input and output, with their engraved captions. Each glows with the
    peak level it was last given and turns red for a second after a sample over full scale.
    On the back they sit on the metal plate (dark engraving), on the front on the dark
    panel (light engraving). */
class LevelLights : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    enum class Surface { metal, dark };

    static constexpr juce::uint32 overHoldMs = 1000;

    explicit LevelLights (Surface surface);

    /** Takes the peaks since the last call (`nowMs` on the millisecond counter) and
        repaints if what the lights show has changed. */
    void show (const LevelMeter::Reading& input, const LevelMeter::Reading& output, juce::uint32 nowMs);

    void paint (juce::Graphics& g) override;

    /** How brightly a lamp glows for a peak (0 dark .. 1 full), and whether it shows red. */
    float getGlow (int lamp) const noexcept { return lamps[lamp].glow; }
    bool isRed (int lamp) const noexcept { return lamps[lamp].red; }

private:
    struct Lamp
    {
        float glow = 0.0f;
        bool red = false;
        juce::uint32 redUntil = 0;
    };

    Lamp lamps[2];
    const Surface surface;
};

/** What the front shows of the settings it has no control for: the linear phase mode when
    it is on, the stereo mode when it is not "Stereo" and the output level when it is not
    0 dB, engraved quietly into the panel ("MID", "OUT -6.0 dB", "LINEAR  ·  SIDE  ·  OUT
    +2.5 dB"); nothing at the defaults. */
class MixingEngraving : public juce::Component
{
public:
    MixingEngraving();

    /** The text for a stereo mode (0..4), output level in dB and phase mode. */
    static juce::String textFor (int stereoMode, float outputDecibels, bool linearPhase = false);

    void setState (int stereoMode, float outputDecibels, bool linearPhase);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;

private:
    juce::String text;
};
} // namespace pelmoria
