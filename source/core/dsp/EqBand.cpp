/*
 * Implements one equaliser band: it builds biquad coefficients for its shape at a linear gain,
 * keeps one filter per channel, and glides the gain along a straight line in log gain. `prepare`
 * must run first, because it fixes the sample rate, the cached angle, the precise flag and the
 * sizes of the filter and state arrays. On the audio thread, `startGlide` sets up a glide,
 * `advanceGlide` steps it and returns coefficients, and `landOnTarget` jumps to the published
 * gain. A low shelf marked precise is filtered in double precision by `processPrecisely`, which
 * then copies the reached single-precision coefficients into its filters.
 */
#include "EqBand.h"

#include <algorithm>
#include <cmath>

namespace pelmoria
{
EqBand::EqBand (BandShape s, float f) noexcept
    : shape (s), frequency (f)
{
}

// Peak breaks out to the shared return below, so a shape matched by no case also gets a peak.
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

// Intermediate glide points are built from the cached angle; the glide's final point goes through
// makeCoefficients instead, so the band lands on exactly the target's coefficients.
BiquadCoefficients EqBand::makeGlideCoefficients (float g) const noexcept
{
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
    // Even with numChannels zero or negative, one filter and one precise state pair exist.
    filters.clear();
    filters.push_back (std::make_unique<Biquad>());

    sampleRate = newSampleRate;
    representable.store (isRepresentableAt (frequency, sampleRate));
    // 20 Hz at 250 kHz gives 8e-5, so that band is precise; at 200 kHz the ratio is exactly 1e-4
    // and it is not.
    precise = shape == BandShape::LowShelf && frequency / sampleRate < preciseBelowRelativeFrequency;
    preciseStates.assign ((size_t) std::max (1, numChannels), { 0.0, 0.0 });
    angle = FilterAngle::of (sampleRate, frequency);
    // Unity coefficients are set on the first filter before the copies below are made, so every
    // copy starts with them.
    gain.exchange (1.0f);
    applyGain (1.0f);

    while ((int) filters.size() < numChannels)
        filters.push_back (std::make_unique<Biquad> (*filters.front()));

    resetFilters();

    target = 1.0f;
    glideFromLog = glideToLog = 0.0f;
    glideRemaining = ringOutRemaining = 0;
    filtering = false;
}

PreciseCoefficients EqBand::makePreciseCoefficients (float g) const noexcept
{
    return PreciseCoefficients::lowShelf (angle, q, g);
}

void EqBand::applyGain (float g) noexcept
{
    coefficients = makeCoefficients (g);

    if (precise)
        preciseCoefficients = makePreciseCoefficients (g);

    for (auto& f : filters)
        f->setCoefficients (coefficients);

    lastGain = g;
}

void EqBand::resetFilters() noexcept
{
    for (auto& f : filters)
        f->reset();

    for (auto& state : preciseStates)
        state = { 0.0, 0.0 };
}

void EqBand::mixStates (int destination, int a, float weightA, int b, float weightB) noexcept
{
    const int numFilters = (int) filters.size();

    // All three indices must name filters, otherwise nothing is changed.
    if (! juce::isPositiveAndBelow (destination, numFilters) || ! juce::isPositiveAndBelow (a, numFilters)
        || ! juce::isPositiveAndBelow (b, numFilters))
        return;

    Biquad::State mixed;

    {
        auto& fa = *filters[(size_t) a];
        auto& fb = *filters[(size_t) b];
        const Biquad::ScopedLockType lockA (fa.getLock());
        const auto sa = fa.getStateHeld();
        mixed = { weightA * sa.s1, weightA * sa.s2 };

        // When b equals a, a's lock is already held, so it is not entered a second time.
        if (b != a)
        {
            const Biquad::ScopedLockType lockB (fb.getLock());
            const auto sb = fb.getStateHeld();
            mixed.s1 += weightB * sb.s1;
            mixed.s2 += weightB * sb.s2;
        }
        else
        {
            mixed.s1 += weightB * sa.s1;
            mixed.s2 += weightB * sa.s2;
        }
    }

    {
        auto& fd = *filters[(size_t) destination];
        const Biquad::ScopedLockType lockD (fd.getLock());
        fd.setStateHeld (mixed);
    }

    // With weights 0.5 and 0.5, the destination gets the average of the two channels' states.
    if (juce::isPositiveAndBelow (destination, (int) preciseStates.size()) && juce::isPositiveAndBelow (a, (int) preciseStates.size())
        && juce::isPositiveAndBelow (b, (int) preciseStates.size()))
    {
        const auto sa = preciseStates[(size_t) a], sb = preciseStates[(size_t) b];
        preciseStates[(size_t) destination] = { weightA * sa[0] + weightB * sb[0], weightA * sa[1] + weightB * sb[1] };
    }
}

bool EqBand::processPrecisely (float* const* channels, int numChannels, int numSamples, int segment) noexcept
{
    // Only filters that exist are locked, and only states that exist are processed, so the two
    // counts can differ.
    const int numLocked = std::min (numChannels, (int) filters.size());

    for (int c = 0; c < numLocked; ++c)
        filters[(size_t) c]->getLock().enter();

    numChannels = std::min (numChannels, (int) preciseStates.size());

    for (int pos = 0; pos < numSamples;)
    {
        // A glide ending mid-segment shortens it: with segment 64 and 40 samples left in the
        // glide, length is 40.
        int length = std::min (segment, numSamples - pos);
        auto from = preciseCoefficients;
        auto to = preciseCoefficients;

        if (isGliding())
        {
            length = std::min (length, glideRemaining);
            coefficients = advanceGlide (length);
            to = makePreciseCoefficients (lastGain); // the target's own once the glide is over
        }

        const auto n = (double) length;
        // The step is added before each sample, so the last sample of a segment runs on exactly
        // `to`; with length 4, sample i uses from plus (i+1)/4 of the difference.
        const PreciseCoefficients step { (to.b0 - from.b0) / n, (to.b1 - from.b1) / n, (to.b2 - from.b2) / n,
                                         (to.a1 - from.a1) / n, (to.a2 - from.a2) / n };

        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = channels[c] + pos;
            auto [s1, s2] = preciseStates[(size_t) c];
            auto k = from;

            for (int i = 0; i < length; ++i)
            {
                k.b0 += step.b0; k.b1 += step.b1; k.b2 += step.b2; k.a1 += step.a1; k.a2 += step.a2;
                const double in = x[i];
                // Transposed direct form II, carried in double precision throughout.
                const double out = k.b0 * in + s1;
                s1 = k.b1 * in - k.a1 * out + s2;
                s2 = k.b2 * in - k.a2 * out;
                x[i] = (float) out;
            }

            preciseStates[(size_t) c] = { s1, s2 };
        }

        // The next segment starts where this one ended.
        preciseCoefficients = to;
        pos += length;
    }

    bool finite = true;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& state = preciseStates[(size_t) c];

        // A non-finite state is zeroed so the next block starts afresh; the caller learns of it
        // through the return value.
        if (! std::isfinite (state[0]) || ! std::isfinite (state[1]))
        {
            state = { 0.0, 0.0 };
            finite = false;
        }
    }

    for (int c = 0; c < numLocked; ++c)
    {
        // The filters take the reached coefficients while still locked, keeping them in step with
        // the double-precision section.
        filters[(size_t) c]->setCoefficientsHeld (coefficients);
        filters[(size_t) c]->getLock().exit();
    }

    // Filters of channels this block did not use carry the band's coefficients all the same.
    for (size_t c = (size_t) numLocked; c < filters.size(); ++c)
        filters[c]->setCoefficients (coefficients);

    return finite;
}

bool EqBand::preciseStatesBelow (float level) const noexcept
{
    for (const auto& state : preciseStates)
        if (std::abs (state[0]) > level || std::abs (state[1]) > level)
            return false;

    return true;
}

float EqBand::currentLogGain() const noexcept
{
    if (glideRemaining <= 0)
        return glideToLog;

    // With glideLength 100 and 25 samples remaining, this returns a quarter of the way back from
    // the target towards the start.
    return glideToLog + (glideFromLog - glideToLog) * ((float) glideRemaining / (float) glideLength);
}

void EqBand::leaveCascadeIfRungOut (bool statesRungOut) noexcept
{
    // A band resting on unity whose filters have rung out costs nothing from now on.
    if (target == 1.0f && ! isGliding() && (statesRungOut || ringOutRemaining == 0))
    {
        resetFilters();
        filtering = false;
    }
}

void EqBand::startGlide (float newTarget, int lengthInSamples) noexcept
{
    // Starting from the current log gain lets a new target taken mid-glide continue without a
    // jump.
    glideFromLog = currentLogGain();
    glideToLog = std::log (newTarget);
    // A length of at least 1 keeps the division in currentLogGain from being by zero.
    glideLength = std::max (1, lengthInSamples);
    glideRemaining = glideLength;
    target = newTarget;
    filtering = true;
}

BiquadCoefficients EqBand::advanceGlide (int numSamples) noexcept
{
    // Overshooting the end clamps to zero; the band then takes the exact target gain rather than
    // an interpolated one.
    glideRemaining = std::max (0, glideRemaining - numSamples);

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
    target = gain.load();
    // With both ends equal, currentLogGain returns the target's log gain whatever glideLength
    // holds.
    glideToLog = glideFromLog = std::log (target);
    glideRemaining = ringOutRemaining = 0;
    applyGain (target);
    filtering = target != 1.0f;

    // Out of the cascade, a band waits with cleared filters for its next glide.
    if (! filtering)
        resetFilters();
}
} // namespace pelmoria
