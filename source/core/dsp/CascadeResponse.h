#pragma once

#include "Biquad.h"
#include "FrequencyBands.h"

#include <array>
#include <vector>

namespace pelmoria
{
/** The magnitude response of the band stage at a sample rate, worked out from the very
    coefficients the audio filters with once a band has landed on its gain (the same
    formulas and the same single-precision rounding, the 20 Hz shelf in double precision
    where the audio filters it so), evaluated exactly. A band at or above half the sample
    rate contributes nothing, as in the audio.

    The bands are in series, so the cascade's response in dB is the sum of the bands'. */
class CascadeResponse
{
public:
    static constexpr int numBands = ts::dsp::numFrequencyBands;

    explicit CascadeResponse (double sampleRate);

    double getSampleRate() const noexcept { return sampleRate; }

    /** Band `band`'s response in dB at linear gain `gain`, at one frequency in Hz. */
    double bandDecibels (int band, float gain, double frequency) const noexcept;

    /** The whole cascade's response in dB with the given linear gains, at each frequency. */
    std::vector<double> decibels (const std::array<float, numBands>& gains, const std::vector<double>& frequencies) const;

    /** The cascade's power gain in dB for pink noise band-limited to `lowHz`..`highHz`
        (and to below half the sample rate): the mean of the squared magnitude over the
        band on a logarithmic frequency axis (pink noise has the same power in every
        octave), sampled at the middle of `pointsPerThirdOctave` equal slices of every
        third octave. Allocates nothing. */
    double pinkPowerGainDecibels (const std::array<float, numBands>& gains, double lowHz = 20.0, double highHz = 20000.0,
                                  int pointsPerThirdOctave = 8) const noexcept;

    /** The cascade's linear magnitude with the given gains at `numPoints` frequencies
        evenly spaced from 0 to half the sample rate (both included), into `out`.
        Allocates nothing. */
    void linearMagnitudes (const std::array<float, numBands>& gains, int numPoints, double* out) const noexcept;

    /** A section's response in dB at an angle per sample `omega`. */
    static double sectionDecibels (double b0, double b1, double b2, double a1, double a2, double omega) noexcept;

private:
    /** A band's section at a gain, in double precision. */
    PreciseCoefficients sectionFor (int band, float gain) const noexcept;

    /** The sections of the bands off unity that the rate can represent; returns how many. */
    int activeSections (const std::array<float, numBands>& gains, std::array<PreciseCoefficients, numBands>& sections) const noexcept;

    /** The squared magnitude of sections in series at an angle per sample `omega`. */
    static double powerGain (const PreciseCoefficients* sections, int numSections, double omega) noexcept;

    struct Band
    {
        int shape = 0;
        double frequency = 0.0;
        bool representable = true, precise = false;
    };

    double sampleRate;
    std::array<Band, numBands> bands {};
};
} // namespace pelmoria
