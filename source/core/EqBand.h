#pragma once

#include "Biquad.h"

#include <atomic>
#include <memory>
#include <vector>

namespace pelmoria
{
enum class BandShape
{
    HighShelf = 0,
    LowShelf = 1,
    Peak = 2
};

/** One band of the equaliser: a fixed shape, frequency and Q, a variable linear gain,
    and one filter per input channel. */
class EqBand
{
public:
    static constexpr float defaultQ = 0.70710677f;

    EqBand (BandShape shape, float frequency) noexcept;

    /** Coefficients of this band at linear gain `g` for its current sample rate. */
    BiquadCoefficients makeCoefficients (float g) const noexcept;

    /** Rebuilds the filters (one per channel, at least one) for a new sample rate,
        at unity gain with cleared states. Not for the audio thread. */
    void prepare (double newSampleRate, int numChannels);

    /** Recomputes the coefficients for gain `g`, sets them into every filter and
        remembers `g` as the gain they were made for. */
    void applyGain (float g) noexcept;

    /** Clears the state of every filter. */
    void resetFilters() noexcept;

    const BandShape shape;
    BiquadCoefficients coefficients;
    std::vector<std::unique_ptr<Biquad>> filters;
    std::atomic<float> gain { 1.0f };
    float lastGain = 1.0f;
    double sampleRate = 44100.0;
    const float frequency;
    const float q = defaultQ;
};
} // namespace pelmoria
