#pragma once

#include "HalfBandFilter.h"

#include <vector>

namespace pelmoria
{
/** Raises blocks of audio by 2, 4 or 8 through a cascade of IIR half-band stages, for
    processing at the higher rate, and brings them back down. The factor comes from the
    sample rate: the smallest that brings it to 176.4 kHz or more (4 at 44.1 and 48 kHz,
    2 at 88.2 and 96 kHz, none from 176.4 kHz up, 8 below 44.1 kHz). The stage next to the
    host's rate passes up to 20 kHz (or 0.4535 of a lower rate) and, like the later ones,
    rejects images and aliases by 90 dB or more. Channels are worked in pairs (a lone last
    channel with a silent partner).

    Buffers are sized in `prepare` for a largest block; `up` and `down` never allocate. */
class Oversampler
{
public:
    static constexpr int maxStages = 3;

    /** The factor for a sample rate: the smallest power of two, up to 8, that brings it to
        176.4 kHz or more. */
    static int factorForRate (double sampleRate) noexcept;

    /** Sizes the buffers for `numChannels` channels of up to `maxBlockSize` samples at
        `sampleRate`, designs the stages and clears them. Not for the audio thread. */
    void prepare (double sampleRate, int maxBlockSize, int numChannels);

    /** Clears the filters, as if the input had been silent. */
    void reset() noexcept;

    int getFactor() const noexcept { return 1 << numStages; }
    int getMaxBlockSize() const noexcept { return maxBlock; }
    int getNumChannels() const noexcept { return numChannels; }

    /** Raises `n` samples (at most the prepared block size) of every prepared channel;
        `channels` points to one input per channel. */
    void up (const float* const* channels, int n) noexcept;

    /** A channel's `n` × factor samples at the higher rate, as `up` left them, to be
        changed in place. */
    float* getHighRateChannel (int channel) noexcept { return buffers[static_cast<std::vector<float>::size_type> (channel)].data(); }

    /** Brings every channel's buffer back down to `n` samples in `channels`. */
    void down (float* const* channels, int n) noexcept;


private:
    struct Pair
    {
        HalfBandFilter upStages[maxStages], downStages[maxStages];
    };

    HalfBandFilter designs[maxStages];
    std::vector<Pair> pairs;
    std::vector<std::vector<float>> buffers, scratch; // per channel, and one more: the lone channel's partner
    int numStages = 0, maxBlock = 0, numChannels = 0;
};
} // namespace pelmoria
