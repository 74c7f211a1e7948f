#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace pelmoria
{
class Processor;
class TurboState;

/** The level of one band in dB (-16..16, step 0.1). Publishes its band's gain on change. */
class BandLevelParameter : public juce::AudioParameterFloat
{
public:
    BandLevelParameter (Processor& processor, unsigned int bandIndex);
    ~BandLevelParameter() override;

    const unsigned int bandIndex;

protected:
    void valueChanged (float newValue) override;

private:
    Processor& processor;
};

/** A range dial in dB (-6..6, step 0.01) that tilts every band of its range. */
class TheDialParameter : public juce::AudioParameterFloat
{
public:
    TheDialParameter (Processor& processor, unsigned int rangeIndex);
    ~TheDialParameter() override;

    const unsigned int rangeIndex;

protected:
    void valueChanged (float newValue) override;

private:
    Processor& processor;
};

/** The turbo drive, whole numbers 0..11; hands its new drive target to the turbo stage. */
class TurboDriveParameter : public juce::AudioParameterFloat
{
public:
    explicit TurboDriveParameter (TurboState& turbo);
    ~TurboDriveParameter() override;

protected:
    void valueChanged (float newValue) override;

private:
    TurboState& turbo;
};

/** An off/on switch read by the audio thread through its raw value. Its value is always
    off or on: a host's in-between value counts as off below one half and as on from there,
    and reads back as such, so what a host reads is what a saved state restores. */
class SwitchParameter : public juce::AudioParameterBool
{
public:
    SwitchParameter (const char* id, const juce::String& parameterName, const juce::AudioParameterBoolAttributes& attributes = {});
    ~SwitchParameter() override;

private:
    float getValue() const override;
};

/** Switches the turbo stage on and off. */
class TurboEnabledParameter : public SwitchParameter
{
public:
    TurboEnabledParameter();
    ~TurboEnabledParameter() override;
};

/** The level after the bands and turbo in dB (-24..24, step 0.1); the audio thread reads
    it through its raw value and glides to it. */
class OutputGainParameter : public juce::AudioParameterFloat
{
public:
    OutputGainParameter();
    ~OutputGainParameter() override;
};

/** Which part of a stereo signal the bands act on, by the names in `modeNames`. */
class StereoModeParameter : public juce::AudioParameterChoice
{
public:
    /** The modes' names, in the order of StereoMode: the parameter's choices, and what the
        panels show of the mode. */
    static constexpr const char* modeNames[] { "Stereo", "Mid", "Side", "Left", "Right" };

    StereoModeParameter();
    ~StereoModeParameter() override;
};

/** How the bands treat phase: "Natural" (the bands as filters, no latency) or "Linear"
    (their response as one linear-phase FIR, with latency). A switch named by its two
    modes: like the other switches, a host's in-between value reads back as the mode it
    counts as. */
class PhaseModeParameter : public SwitchParameter
{
public:
    static constexpr const char* modeNames[] { "Natural", "Linear" };

    PhaseModeParameter();
    ~PhaseModeParameter() override;
};

/** Which range dial the front panel's large dial and the keys act on: 0, 1 or 2. */
class TheDialSelectorParameter : public juce::AudioParameterInt
{
public:
    TheDialSelectorParameter();
    ~TheDialSelectorParameter() override;
};
} // namespace pelmoria
