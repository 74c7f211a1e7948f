/*
 * Builds each band's biquad coefficients from its shape and a linear gain, and keeps one filter
 * per channel, all sharing those coefficients. prepare makes the filters for a sample rate at
 * unity gain. startGlide sets up a ramp in the log domain from wherever the gain currently is to a
 * new target. advanceGlide steps that ramp once per block, and landOnTarget snaps to the atomic
 * gain and ends the glide.
 */
#include "EqBand.h"

#include <cmath>

namespace pelmoria
{
EqBand::EqBand (BandShape s, float f) noexcept
    : shape (s), frequency (f)
{
}

BiquadCoefficients EqBand::makeCoefficients (float g) const noexcept
{
    // Peak falls through to the return below the switch, so a shape value with no case also gets
    // peak coefficients.
    switch (shape)
    {
        case BandShape::LowShelf:  return BiquadCoefficients::lowShelf (sampleRate, frequency, q, g);
        case BandShape::HighShelf: return BiquadCoefficients::highShelf (sampleRate, frequency, q, g);
        case BandShape::Peak:      break;
    }

    return BiquadCoefficients::peak (sampleRate, frequency, q, g);
}

BiquadCoefficients EqBand::makeGlideCoefficients (float g) const noexcept
{
    // The glide forms take the angle worked out in prepare instead of the sample rate and
    // frequency.
    switch (shape)
    {
        case BandShape::LowShelf:  return BiquadCoefficients::lowShelf (angle, q, g);
        case BandShape::HighShelf: return BiquadCoefficients::highShelf (angle, q, g);
        case BandShape::Peak:      break;
    }

    return BiquadCoefficients::peak (angle, q, g);
}

void EqBand::prepare (double newSampleRate, int numChannels)
{
    filters.clear();
    // The first filter gets its coefficients from applyGain, and the copies below clone it with
    // them. There is always at least one filter, even when numChannels is zero or less.
    filters.push_back (std::make_unique<Biquad>());

    sampleRate = newSampleRate;
    representable.store (isRepresentableAt (frequency, sampleRate));
    angle = FilterAngle::of (sampleRate, frequency);
    gain.exchange (1.0f);
    applyGain (1.0f);

    while ((int) filters.size() < numChannels)
        filters.push_back (std::make_unique<Biquad> (*filters.front()));

    // Clears whatever state the copies carried over from the first filter.
    resetFilters();

    target = 1.0f;
    glideFromLog = glideToLog = 0.0f;
    glideRemaining = ringOutRemaining = 0;
    filtering = false;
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

float EqBand::currentLogGain() const noexcept
{
    if (glideRemaining <= 0)
        return glideToLog;

    // Interpolates linearly in the log domain, weighted by the share of the glide still to go. For
    // example, from log 1 = 0 to log 4 ≈ 1.386 with 50 of 100 samples left, this gives 0.693,
    // which exp turns into gain 2.
    return glideToLog + (glideFromLog - glideToLog) * ((float) glideRemaining / (float) glideLength);
}

void EqBand::startGlide (float newTarget, int lengthInSamples) noexcept
{
    // Starting from the current point means a new target set mid-glide carries on without a jump.
    glideFromLog = currentLogGain();
    glideToLog = std::log (newTarget);
    // Clamping to at least 1 keeps currentLogGain from dividing by zero, so a length of 0 makes a
    // one-sample glide.
    glideLength = std::max (1, lengthInSamples);
    glideRemaining = glideLength;
    target = newTarget;
    filtering = true;
}

BiquadCoefficients EqBand::advanceGlide (int numSamples) noexcept
{
    glideRemaining = std::max (0, glideRemaining - numSamples);

    // When the glide ends, the exact coefficients from the sample-rate form replace the
    // interpolated ones.
    if (glideRemaining == 0)
    {
        lastGain = target;
        return makeCoefficients (target);
    }

    lastGain = std::exp (currentLogGain());
    return makeGlideCoefficients (lastGain);
}

void EqBand::landOnTarget() noexcept
{
    // Lands on whatever the atomic gain holds now, which may differ from the last glide's target.
    target = gain.load();
    glideToLog = glideFromLog = std::log (target);
    glideRemaining = ringOutRemaining = 0;
    applyGain (target);
    // A band keeps filtering only while its gain is off unity.
    filtering = target != 1.0f;

    // Out of the cascade, a band waits with cleared filters for its next glide.
    if (! filtering)
        resetFilters();
}
} // namespace pelmoria
