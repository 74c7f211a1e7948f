#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace pelmoria::test
{
inline void fillSine (juce::AudioBuffer<float>& buffer, double hz, double sampleRate, float amplitude = 0.25f)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto v = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, v);
    }
}

/** A constant (0 Hz) or an alternating (half the sample rate) signal. */
inline void fillEdge (juce::AudioBuffer<float>& buffer, bool nyquist, float amplitude = 0.25f)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, nyquist && (i % 2) ? -amplitude : amplitude);
}

inline void fillNoise (juce::AudioBuffer<float>& buffer, int seed = 7)
{
    juce::Random random (seed);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
}

/** Pink noise limited to `lowHz`..`highHz`, periodic over the buffer's length (a power of
    two): every frequency of the buffer's grid in the band at the same power per octave and
    a random phase, nothing outside it; each channel with phases of its own, scaled to an
    RMS of `level`. Played twice in a row, its second pass meets filters in their steady
    state. */
inline void fillPinkNoise (juce::AudioBuffer<float>& buffer, double sampleRate, double lowHz = 20.0,
                           double highHz = 20000.0, float level = 0.05f, int seed = 3)
{
    const int n = buffer.getNumSamples();
    jassert (n > 0 && (n & (n - 1)) == 0);
    juce::Random random (seed);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        std::vector<std::complex<double>> spectrum ((size_t) n);

        for (int k = 1; k < n / 2; ++k)
        {
            const double hz = k * sampleRate / n;

            if (hz < lowHz || hz > highHz)
                continue;

            const double phase = juce::MathConstants<double>::twoPi * random.nextDouble();
            spectrum[(size_t) k] = std::polar (1.0 / std::sqrt (hz), phase);
            spectrum[(size_t) (n - k)] = std::conj (spectrum[(size_t) k]);
        }

        // Inverse transform, radix 2 in place.
        for (int i = 1, j = 0; i < n; ++i)
        {
            int bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;

            if (i < j)
                std::swap (spectrum[(size_t) i], spectrum[(size_t) j]);
        }

        for (int length = 2; length <= n; length <<= 1)
        {
            const auto w = std::polar (1.0, juce::MathConstants<double>::twoPi / length);

            for (int start = 0; start < n; start += length)
            {
                std::complex<double> twiddle (1.0);

                for (int k = 0; k < length / 2; ++k)
                {
                    const auto a = spectrum[(size_t) (start + k)];
                    const auto b = spectrum[(size_t) (start + k + length / 2)] * twiddle;
                    spectrum[(size_t) (start + k)] = a + b;
                    spectrum[(size_t) (start + k + length / 2)] = a - b;
                    twiddle *= w;
                }
            }
        }

        double sum = 0.0;
        for (const auto& v : spectrum)
            sum += v.real() * v.real();

        const double scale = level / std::sqrt (std::max (sum / n, 1.0e-300));

        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, (float) (spectrum[(size_t) i].real() * scale));
    }
}

inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    double sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);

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
        const int n = std::min (blockSize, input.getNumSamples() - pos);
        block.setSize (input.getNumChannels(), n, false, false, true);

        for (int c = 0; c < input.getNumChannels(); ++c)
            block.copyFrom (c, 0, input, c, pos, n);

        process (block);

        for (int c = 0; c < input.getNumChannels(); ++c)
            output.copyFrom (c, pos, block, c, 0, n);
    }

    const int half = input.getNumSamples() / 2;
    return 20.0 * std::log10 (rms (output, 0, half, input.getNumSamples()) / rms (input, 0, half, input.getNumSamples()));
}
/** A periodic signal (such as `fillPinkNoise`'s) played twice through a processing
    function in blocks of `blockSize` (a divisor of its length): the second pass, which
    meets the filters in their steady state. */
inline juce::AudioBuffer<float> playTwice (const juce::AudioBuffer<float>& input, int blockSize,
                                           const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);

    for (int pass = 0; pass < 2; ++pass)
        for (int pos = 0; pos + blockSize <= input.getNumSamples(); pos += blockSize)
        {
            for (int c = 0; c < input.getNumChannels(); ++c)
                block.copyFrom (c, 0, input, c, pos, blockSize);

            process (block);

            for (int c = 0; c < input.getNumChannels(); ++c)
                output.copyFrom (c, pos, block, c, 0, blockSize);
        }

    return output;
}

/** Largest second difference |x[i+1] - 2 x[i] + x[i-1]| of a channel over samples
    [start, end) (each taken with its neighbours). */
inline double largestSecondDifference (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    const auto* x = b.getReadPointer (channel);
    double largest = 0.0;

    for (int i = std::max (1, start); i < std::min (end, b.getNumSamples() - 1); ++i)
        largest = std::max (largest, std::abs ((double) x[i + 1] - 2.0 * x[i] + x[i - 1]));

    return largest;
}

/** The index of a channel's largest magnitude (the first, where several are equal). */
inline int peakIndex (const juce::AudioBuffer<float>& b, int channel)
{
    const auto* x = b.getReadPointer (channel);
    int at = 0;

    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (x[i]) > std::abs (x[at]))
            at = i;

    return at;
}

/** The largest difference between a channel's samples at the same distance either side of
    `centre`, up to `halfWidth` samples away (0 for a response symmetric about it). */
inline double largestAsymmetry (const juce::AudioBuffer<float>& b, int channel, int centre, int halfWidth)
{
    double largest = 0.0;

    for (int n = 1; n <= halfWidth && centre - n >= 0 && centre + n < b.getNumSamples(); ++n)
        largest = std::max (largest, std::abs ((double) b.getSample (channel, centre + n) - b.getSample (channel, centre - n)));

    return largest;
}

/** A click probe: a 1 kHz sine at -12 dBFS, stereo at 48 kHz in blocks of 512, played
    through a processing function while a change is made between two blocks. A click
    shows as a second difference of the output far beyond the sine's own, which is
    taken from the output at rest before the change and at its end, the larger of the two. */
struct ClickProbe
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int blocksBefore = 8;

    struct Result
    {
        double clickRatio;    // largest second difference from the change on, over the sine's own
        double levelChangeDb; // level of the last block against the last block before the change
    };

    /** Plays the probe's sine, in whole periods and at least `samples` of it, so that a
        processor with latency has output at rest when the probe starts. */
    static void warmUp (const std::function<void (juce::AudioBuffer<float>&)>& process, int samples)
    {
        constexpr int period = 48; // 1 kHz at 48 kHz
        const int blocks = (samples + blockSize * period - 1) / (blockSize * period) * period;
        juce::AudioBuffer<float> sine (2, blocks * blockSize), block (2, blockSize);
        fillSine (sine, 1000.0, sampleRate, juce::Decibels::decibelsToGain (-12.0f));

        for (int k = 0; k < blocks; ++k)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, sine, c, k * blockSize, blockSize);

            process (block);
        }
    }

    /** `change` runs before block `blocksBefore`; `afterBlock` (optional) after every
        block from then on, e.g. to let a plug-in's message thread run. The output
        must have come to rest by the last block. */
    static Result run (const std::function<void (juce::AudioBuffer<float>&)>& process,
                       const std::function<void()>& change, int blocksAfter = 16,
                       const std::function<void()>& afterBlock = {})
    {
        const int total = (blocksBefore + blocksAfter) * blockSize;
        juce::AudioBuffer<float> input (2, total);
        fillSine (input, 1000.0, sampleRate, juce::Decibels::decibelsToGain (-12.0f));
        juce::AudioBuffer<float> output (input), block (2, blockSize);

        for (int k = 0; k < blocksBefore + blocksAfter; ++k)
        {
            if (k == blocksBefore)
                change();

            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, k * blockSize, blockSize);

            process (block);

            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, k * blockSize, block, c, 0, blockSize);

            if (k >= blocksBefore && afterBlock)
                afterBlock();
        }

        const int changeAt = blocksBefore * blockSize;
        double own = 0.0, largest = 0.0;

        for (int c = 0; c < 2; ++c)
        {
            own = std::max ({ own, largestSecondDifference (output, c, changeAt - blockSize, changeAt - 1),
                              largestSecondDifference (output, c, total - blockSize, total) });
            largest = std::max (largest, largestSecondDifference (output, c, changeAt - 1, total));
        }

        const auto levelBefore = rms (output, 0, changeAt - blockSize, changeAt);
        const auto levelAfter = rms (output, 0, total - blockSize, total);
        return { largest / own, 20.0 * std::log10 (levelAfter / levelBefore) };
    }
};
} // namespace pelmoria::test
