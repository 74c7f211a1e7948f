/*
 * Fills buffers with test signals and measures a processor's gain on them in dB, feeding it the
 * signal in blocks the way a host does.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>

namespace pelmoria::test
{
inline void fillSine (juce::AudioBuffer<float>& buffer, double hz, double sampleRate, float amplitude = 0.25f)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Sample i is amplitude · sin(2π · hz · i / sampleRate), the same on every channel.
        const auto v = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, v);
    }
}

/** A constant (0 Hz) or an alternating (half the sample rate) signal. */
inline void fillEdge (juce::AudioBuffer<float>& buffer, bool nyquist, float amplitude = 0.25f)
{
    // With nyquist set, every odd sample is negated: +a, -a, +a, …; without it, all samples are
    // +a.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, nyquist && (i % 2) ? -amplitude : amplitude);
}

inline void fillNoise (juce::AudioBuffer<float>& buffer, int seed = 7)
{
    juce::Random random (seed);

    // Values lie in [-0.5, 0.5); the generator runs on across channels, so each channel differs.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
}

inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    double sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);

    // The divisor counts at least one sample, so an empty range gives 0 instead of dividing by
    // zero.
    return std::sqrt (sum / std::max (1, end - start));
}

/** Gain in dB of a processing function for a signal: the first half of the signal
    lets the filters settle, the second half is measured. The signal is processed
    in blocks of `blockSize`. */
inline double measureGainDb (const juce::AudioBuffer<float>& input, int blockSize,
                             const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    juce::AudioBuffer<float> output (input);
    juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);

    for (int pos = 0; pos < input.getNumSamples(); pos += blockSize)
    {
        // The last block may be short: 48000 samples in blocks of 512 end with one of 384.
        const int n = std::min (blockSize, input.getNumSamples() - pos);
        // Resizing keeps the allocation, so the short last block does not reallocate.
        block.setSize (input.getNumChannels(), n, false, false, true);

        for (int c = 0; c < input.getNumChannels(); ++c)
            block.copyFrom (c, 0, input, c, pos, n);

        process (block);

        for (int c = 0; c < input.getNumChannels(); ++c)
            output.copyFrom (c, pos, block, c, 0, n);
    }

    const int half = input.getNumSamples() / 2;
    // Only channel 0 is measured; doubling the level gives 20·log10(2), about 6.02 dB.
    return 20.0 * std::log10 (rms (output, 0, half, input.getNumSamples()) / rms (input, 0, half, input.getNumSamples()));
}
} // namespace pelmoria::test
