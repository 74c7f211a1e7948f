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
        b.precise = k == 0 && b.frequency / sampleRate < EqBand::preciseBelowRelativeFrequency;
    }
}

double CascadeResponse::sectionDecibels (double b0, double b1, double b2, double a1, double a2, double omega) noexcept
{
    // |b0 + b1 z^-1 + b2 z^-2|^2 on the unit circle, over the same for 1 + a1 z^-1 + a2 z^-2.
    const double c1 = std::cos (omega), c2 = std::cos (2.0 * omega);
    const double numerator = b0 * b0 + b1 * b1 + b2 * b2 + 2.0 * (b0 * b1 + b1 * b2) * c1 + 2.0 * b0 * b2 * c2;
    const double denominator = 1.0 + a1 * a1 + a2 * a2 + 2.0 * (a1 + a1 * a2) * c1 + 2.0 * a2 * c2;
    return 10.0 * std::log10 (std::max (numerator, 1.0e-300) / std::max (denominator, 1.0e-300));
}

double CascadeResponse::bandDecibels (int band, float gain, double frequency) const noexcept
{
    if (band < 0 || band >= numBands || gain == 1.0f)
        return 0.0;

    const auto& b = bands[(size_t) band];

    if (! b.representable)
        return 0.0;

    const double omega = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    const double q = EqBand::defaultQ;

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

std::vector<double> CascadeResponse::decibels (const std::array<float, numBands>& gains, const std::vector<double>& frequencies) const
{
    std::vector<double> result (frequencies.size(), 0.0);

    for (int k = 0; k < numBands; ++k)
        if (gains[(size_t) k] != 1.0f)
            for (size_t i = 0; i < frequencies.size(); ++i)
                result[i] += bandDecibels (k, gains[(size_t) k], frequencies[i]);

    return result;
}
} // namespace pelmoria
