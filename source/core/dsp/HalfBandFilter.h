#pragma once

#include <array>

namespace pelmoria
{
/** A 2x sample-rate change for a pair of channels through a polyphase IIR half-band
    filter: two branches of first-order allpass sections in z^-2 whose average is a
    low-pass with its half-power point at a quarter of the higher rate. The branches run
    at the lower rate, so a section costs one multiply per lower-rate sample; both
    branches of both channels are worked in one four-lane vector. The filter has no
    constant delay to report (its phase is not linear) and a gain of exactly 1 at DC.

    An instance filters one direction: `upsample` (from the lower rate to the higher) or
    `downsample` (the other way). */
class HalfBandFilter
{
public:
    /** Sections per branch at most. */
    static constexpr int maxRows = 8;

    /** Coefficients for the band [0, passband) of the lower rate to be passed and its
        mirror image about the lower rate's Nyquist frequency to be rejected by at least
        `attenuationDb` (as far as `maxRows` sections per branch allow). `passband` is a
        fraction of the lower rate, below 0.5. */
    void design (double passband, double attenuationDb) noexcept;

    /** Clears the branches' memory. */
    void reset() noexcept;

    /** `n` samples of each channel in, 2n out. Outputs must not overlap the inputs. */
    void upsample (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept;

    /** 2n samples of each channel in, `n` out; an output may be its own input. */
    void downsample (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept;

    /** Magnitude of the half-band low-pass at `frequency`, a fraction of the higher rate. */
    double magnitudeAt (double frequency) const noexcept;

    using Lanes = float __attribute__ ((vector_size (16)));

private:
    // Row r holds section r of branch 0 and of branch 1, for channel 0 and channel 1:
    // lanes { c0 b0, c0 b1, c1 b0, c1 b1 }.
    std::array<Lanes, maxRows> coefficients {}, lastIn {}, lastOut {};
    float previousOdd[2] = { 0.0f, 0.0f };
    int rows = 0;
};
} // namespace pelmoria
