#pragma once

#include "LongTermSpectrum.h"
#include "core/dsp/FrequencyBands.h"

#include <array>
#include <vector>

namespace pelmoria::blend
{
inline constexpr int numBands = ts::dsp::numFrequencyBands;
inline constexpr float maxLevel = 16.0f;

/** The frequencies tonal balances are compared at: a twelfth of an octave apart, from
    20 Hz to 20 kHz. */
const std::vector<double>& gridFrequencies();

/** A recording's long-term tonal balance: the power of its gated spectrum in the third
    octave around each grid frequency, in dB (pink noise is flat), and where it has energy
    at all (within 60 dB of its peak, and inside its recording's band). */
struct Balance
{
    std::vector<double> decibels;
    std::vector<bool> heard;
    double seconds = 0.0;
    juce::String problem; // why it cannot be matched; empty when it can

    bool isUsable() const noexcept { return problem.isEmpty(); }
};

/** The balance of one or more analyses together (analyses at different rates are averaged,
    each by the time it heard). `what` names it in a problem: "the reference". */
Balance balanceOf (const std::vector<const LongTermSpectrum*>& analyses, const juce::String& what);

/** Band levels that move one balance towards another. */
struct Fit
{
    std::array<float, numBands> levels {};  // dB, with the range dials at 0
    double rmsBefore = 0.0, rmsAfter = 0.0; // difference left over 40 Hz - 16 kHz, RMS dB
    std::vector<double> target;             // the difference to make up, per grid point
    double offset = 0.0;                    // the overall level left out: the levels make up target - offset
    std::vector<double> response;           // how the levels change the input's balance, per grid point
    juce::String problem;

    bool succeeded() const noexcept { return problem.isEmpty(); }
};

/** Finds the 24 band levels that bring `input`'s tonal balance closest to `reference`'s,
    by least squares on the band stage's own response at `sampleRate` (band interaction
    and shelves included), within ±16 dB, with a small penalty on steps between
    neighbouring bands; the overall level difference (the mean over 100 Hz - 10 kHz) is
    left out, and the fit is free to shift the whole difference by a constant (`offset`),
    so the levels follow its shape, not its level. Where either side has no energy nothing
    is weighed. `amount` (0 to 1) scales the levels found. */
Fit fit (const Balance& reference, const Balance& input, double sampleRate, double amount = 1.0);

/** RMS in dB of a difference per grid point over 40 Hz - 16 kHz, where `weighed`. */
double rmsOver40To16k (const std::vector<double>& difference, const std::vector<bool>& weighed);
} // namespace pelmoria::blend
