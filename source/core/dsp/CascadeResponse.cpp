/*
 * Works out the band stage's magnitude response at one sample rate from the same coefficient
 * factories the audio uses. The constructor fixes each band's shape (a low shelf first, a high
 * shelf last, bells between), its frequency, whether the rate can represent it and whether it
 * takes the double-precision shelf. `bandDecibels` and `decibels` add up per-band dB, while
 * `linearMagnitudes` and `pinkPowerGainDecibels` gather the active sections through
 * `activeSections` and `sectionFor` and multiply their squared magnitudes in `powerGain`.
 */
#include "CascadeResponse.h"

#include "EqBand.h"

#include <cmath>

namespace pelmoria
{
CascadeResponse::CascadeResponse (double rate) : sampleRate (rate)
{
    for (int k = 0; k < numBands; ++k)
    {
        auto& b = bands[(size_t) k];
        b.shape = k == 0 ? (int) BandShape::LowShelf : k == numBands - 1 ? (int) BandShape::HighShelf : (int) BandShape::Peak;
        b.frequency = ts::dsp::frequencyBands[(size_t) k];
        b.representable = EqBand::isRepresentableAt (ts::dsp::frequencyBands[(size_t) k], sampleRate);
        // Only band 0 can be precise, and only while its frequency over the rate stays below
        // EqBand's threshold.
        b.precise = k == 0 && b.frequency / sampleRate < EqBand::preciseBelowRelativeFrequency;
    }
}

double CascadeResponse::sectionDecibels (double b0, double b1, double b2, double a1, double a2, double omega) noexcept
{
    // |b0 + b1 z^-1 + b2 z^-2|^2 on the unit circle, over the same for 1 + a1 z^-1 + a2 z^-2.
    const double c1 = std::cos (omega), c2 = std::cos (2.0 * omega);
    // Expanding |b0 + b1 e^-jw + b2 e^-2jw|^2 gives the squares, 2(b0 b1 + b1 b2) cos w and 2 b0
    // b2 cos 2w; the denominator is the same with b0 = 1.
    const double numerator = b0 * b0 + b1 * b1 + b2 * b2 + 2.0 * (b0 * b1 + b1 * b2) * c1 + 2.0 * b0 * b2 * c2;
    const double denominator = 1.0 + a1 * a1 + a2 * a2 + 2.0 * (a1 + a1 * a2) * c1 + 2.0 * a2 * c2;
    // The 1e-300 floors keep the division and log10 finite at a zero of the response: a zero
    // numerator gives about -3000 dB rather than minus infinity.
    return 10.0 * std::log10 (std::max (numerator, 1.0e-300) / std::max (denominator, 1.0e-300));
}

double CascadeResponse::bandDecibels (int band, float gain, double frequency) const noexcept
{
    // A gain of exactly 1 is treated as unity and costs nothing to evaluate.
    if (band < 0 || band >= numBands || gain == 1.0f)
        return 0.0;

    const auto& b = bands[(size_t) band];

    if (! b.representable)
        return 0.0;

    const double omega = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    const double q = EqBand::defaultQ;

    // The precise band goes through the double-precision shelf on the same precomputed angle, so
    // no float rounding moves its corner.
    if (b.precise)
    {
        const auto c = PreciseCoefficients::lowShelf (FilterAngle::of (sampleRate, b.frequency), q, gain);
        return sectionDecibels (c.b0, c.b1, c.b2, c.a1, c.a2, omega);
    }

    const auto c = b.shape == (int) BandShape::LowShelf    ? BiquadCoefficients::lowShelf (sampleRate, b.frequency, q, gain)
                 : b.shape == (int) BandShape::HighShelf ? BiquadCoefficients::highShelf (sampleRate, b.frequency, q, gain)
                                                         : BiquadCoefficients::peak (sampleRate, b.frequency, q, gain);
    return sectionDecibels (c.b0, c.b1, c.b2, c.a1, c.a2, omega);
}

// Does no bounds check, so `band` must lie in 0..numBands-1; float coefficients are widened so
// `powerGain` handles a single type.
PreciseCoefficients CascadeResponse::sectionFor (int band, float gain) const noexcept
{
    const auto& b = bands[(size_t) band];
    const double q = EqBand::defaultQ;

    if (b.precise)
        return PreciseCoefficients::lowShelf (FilterAngle::of (sampleRate, b.frequency), q, gain);

    const auto c = b.shape == (int) BandShape::LowShelf    ? BiquadCoefficients::lowShelf (sampleRate, b.frequency, q, gain)
                 : b.shape == (int) BandShape::HighShelf ? BiquadCoefficients::highShelf (sampleRate, b.frequency, q, gain)
                                                         : BiquadCoefficients::peak (sampleRate, b.frequency, q, gain);
    return { c.b0, c.b1, c.b2, c.a1, c.a2 };
}

int CascadeResponse::activeSections (const std::array<float, numBands>& gains,
                                     std::array<PreciseCoefficients, numBands>& sections) const noexcept
{
    int numSections = 0;

    // Sections are packed in band order; entries past the returned count are left as they were.
    for (int k = 0; k < numBands; ++k)
        if (gains[(size_t) k] != 1.0f && bands[(size_t) k].representable)
            sections[(size_t) numSections++] = sectionFor (k, gains[(size_t) k]);

    return numSections;
}

double CascadeResponse::powerGain (const PreciseCoefficients* sections, int numSections, double omega) noexcept
{
    const double c1 = std::cos (omega), c2 = std::cos (2.0 * omega);
    // Starting at 1 makes zero sections unity power.
    double power = 1.0;

    for (int k = 0; k < numSections; ++k)
    {
        const auto& c = sections[k];
        const double numerator = c.b0 * c.b0 + c.b1 * c.b1 + c.b2 * c.b2 + 2.0 * (c.b0 * c.b1 + c.b1 * c.b2) * c1 + 2.0 * c.b0 * c.b2 * c2;
        const double denominator = 1.0 + c.a1 * c.a1 + c.a2 * c.a2 + 2.0 * (c.a1 + c.a1 * c.a2) * c1 + 2.0 * c.a2 * c2;
        // Each section is floored separately, as in `sectionDecibels`, before the product.
        power *= std::max (numerator, 1.0e-300) / std::max (denominator, 1.0e-300);
    }

    return power;
}

void CascadeResponse::linearMagnitudes (const std::array<float, numBands>& gains, int numPoints, double* out) const noexcept
{
    std::array<PreciseCoefficients, numBands> sections {};
    const int numSections = activeSections (gains, sections);
    // Dividing pi by numPoints - 1 puts the last point exactly on half the rate; with one point
    // the max keeps the divisor at 1 and the point sits at 0, and zero points writes nothing.
    const double step = juce::MathConstants<double>::pi / std::max (1, numPoints - 1);

    for (int i = 0; i < numPoints; ++i)
        out[i] = numSections == 0 ? 1.0 : std::sqrt (powerGain (sections.data(), numSections, step * i));
}

double CascadeResponse::pinkPowerGainDecibels (const std::array<float, numBands>& gains, double lowHz, double highHz,
                                               int pointsPerThirdOctave) const noexcept
{
    // Clamping just under half the rate keeps every sampled frequency below Nyquist.
    highHz = std::min (highHz, 0.4999 * sampleRate);

    // Written as a negation so NaN bounds also return 0 dB.
    if (! (highHz > lowHz && lowHz > 0.0))
        return 0.0;

    std::array<PreciseCoefficients, numBands> sections {};
    const int numSections = activeSections (gains, sections);

    if (numSections == 0)
        return 0.0;

    const double thirdOctaves = 3.0 * std::log2 (highHz / lowHz);
    // For 20..20000 Hz: log2(1000) is about 9.97 octaves, 29.9 third octaves, times 8 is 239.2,
    // rounded up to 240 points.
    const int numPoints = std::max (1, (int) std::ceil (thirdOctaves * std::max (1, pointsPerThirdOctave)));
    const double logStep = std::log (highHz / lowHz) / numPoints;
    double sum = 0.0;

    for (int i = 0; i < numPoints; ++i)
    {
        // Each point sits at the middle of its equal slice of the logarithmic axis.
        const double frequency = lowHz * std::exp ((i + 0.5) * logStep);
        const double omega = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
        sum += powerGain (sections.data(), numSections, omega);
    }

    return 10.0 * std::log10 (std::max (sum / numPoints, 1.0e-300));
}

std::vector<double> CascadeResponse::decibels (const std::array<float, numBands>& gains, const std::vector<double>& frequencies) const
{
    std::vector<double> result (frequencies.size(), 0.0);

    // Series bands add in dB, so unity bands are skipped outright.
    for (int k = 0; k < numBands; ++k)
        if (gains[(size_t) k] != 1.0f)
            for (size_t i = 0; i < frequencies.size(); ++i)
                result[i] += bandDecibels (k, gains[(size_t) k], frequencies[i]);

    return result;
}
} // namespace pelmoria
