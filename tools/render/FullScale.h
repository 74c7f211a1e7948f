#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace pelmoria::render
{
/** The samples a fixed-point file cannot hold: a writer that is not floating point cuts
    every sample beyond full scale (|x| > 1) to full scale. Counts them, and the highest
    peak, as the audio goes to such a writer. */
struct FullScale
{
    juce::int64 samplesOver = 0;
    float peak = 0.0f;

    /** Looks at the first `numSamples` samples of every channel. */
    void add (const juce::AudioBuffer<float>& audio, int numSamples);

    /** Takes in another file's count, for a batch's summary. */
    void add (const FullScale& other);

    bool cut() const { return samplesOver > 0; }

    /** The peak in dBFS, as "+1.6 dBFS". */
    juce::String peakText() const;

    /** What the file's line says when samples were cut, "" otherwise: how many, the peak and
        what to do. `wav`: the output is a WAV file, which can hold 32-bit float. */
    juce::String note (bool wav) const;
};
} // namespace pelmoria::render
