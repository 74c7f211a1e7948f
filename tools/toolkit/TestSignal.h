#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace pelmoria::toolkit
{
/** A test signal, streamed buffer by buffer from its start:
      - "noise": white noise at -12 dBFS peak (0.25), each channel its own, drawn channel
        by channel within a buffer;
      - "sine:HZ": a sine of HZ at 0.25, the same in every channel;
      - "music": something in every range, the same in every channel: a bass line with a
        beat, a chord above it, hats and a little noise;
      - "silence" (or "none"). */
class TestSignal
{
public:
    /** The signal `description` names at `sampleRate`; none, with `error` set, for an unknown
        kind or a sine that is not between 0 and half the rate. */
    static std::optional<TestSignal> make (const juce::String& description, double sampleRate, juce::String& error);

    /** Fills the whole buffer with the signal's next samples. */
    void fill (juce::AudioBuffer<float>& buffer);

private:
    enum class Kind { silence, noise, sine, music };

    TestSignal (Kind k, double rate, double hz) : kind (k), sampleRate (rate), frequency (hz) {}

    void fillNoise (juce::AudioBuffer<float>& buffer);
    float nextSine();
    float nextMusic();

    Kind kind;
    double sampleRate, frequency;
    juce::Random random { 1 };
    juce::int64 position = 0;
};
} // namespace pelmoria::toolkit
