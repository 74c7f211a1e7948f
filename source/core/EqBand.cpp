#include "EqBand.h"

namespace pelmoria
{
EqBand::EqBand (BandShape s, float f) noexcept
    : shape (s), frequency (f)
{
}

BiquadCoefficients EqBand::makeCoefficients (float g) const noexcept
{
    switch (shape)
    {
        case BandShape::LowShelf:  return BiquadCoefficients::lowShelf (sampleRate, frequency, q, g);
        case BandShape::HighShelf: return BiquadCoefficients::highShelf (sampleRate, frequency, q, g);
        case BandShape::Peak:      break;
    }

    return BiquadCoefficients::peak (sampleRate, frequency, q, g);
}

void EqBand::prepare (double newSampleRate, int numChannels)
{
    filters.clear();
    filters.push_back (std::make_unique<Biquad>());

    sampleRate = newSampleRate;
    gain.exchange (1.0f);
    applyGain (1.0f);

    while ((int) filters.size() < numChannels)
        filters.push_back (std::make_unique<Biquad> (*filters.front()));

    resetFilters();
}

void EqBand::applyGain (float g) noexcept
{
    coefficients = makeCoefficients (g);

    for (auto& f : filters)
        f->setCoefficients (coefficients);

    lastGain = g;
}

void EqBand::resetFilters() noexcept
{
    for (auto& f : filters)
        f->reset();
}
} // namespace pelmoria
