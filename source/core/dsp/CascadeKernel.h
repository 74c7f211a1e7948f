#pragma once

#include "Biquad.h"

namespace pelmoria
{
/** One section of a cascade and its state for two channels. */
struct CascadeSection
{
    BiquadCoefficients c;
    float s1[2] {};
    float s2[2] {};
};

inline constexpr int maxCascadeSections = 24;

/** Runs `numSections` (at most 24) transposed-direct-form-II sections in series over
    two channels, in place or out of place, updating each section's state.

    The result equals running every section over the whole block in turn, channel by
    channel, to the bit. On x86 the work is pipelined: both channels share one SIMD
    register with a second group of sections, and section k works on sample t - k
    while section k + 1 works on sample t - k - 1, so no section waits for its own
    previous output. `in1` may equal `in0` (and `out1` equal `out0`) for one channel;
    the second channel's state then follows the first.
    Allocates nothing. */
void processCascade (CascadeSection* sections, int numSections,
                     const float* in0, const float* in1,
                     float* out0, float* out1, int numSamples) noexcept;

/** The plain reference: each section over the whole block, one channel at a time. */
void processCascadeScalar (CascadeSection* sections, int numSections,
                           const float* in0, const float* in1,
                           float* out0, float* out1, int numSamples) noexcept;

/** As `processCascade`, with coefficients that move along a straight line: sample i
    of the call is filtered by section j with `c + (i + 1) * steps[j]` (per coefficient,
    one multiplication and one addition in float), and after the call `sections[j].c`
    is `c + numSamples * steps[j]`; a zero step keeps a section's coefficients where
    they are. Pipelined like `processCascade` and equal to `processCascadeRampScalar`
    to the bit. Allocates nothing. */
void processCascadeRamp (CascadeSection* sections, const BiquadCoefficients* steps, int numSections,
                         const float* in0, const float* in1,
                         float* out0, float* out1, int numSamples) noexcept;

/** The plain reference of `processCascadeRamp`. */
void processCascadeRampScalar (CascadeSection* sections, const BiquadCoefficients* steps, int numSections,
                               const float* in0, const float* in1,
                               float* out0, float* out1, int numSamples) noexcept;
} // namespace pelmoria
