#include "FilterBank.h"

#include <cmath>

namespace pelmoria
{
namespace
{
BandShape shapeOfBand (int index) noexcept
{
    return index == 0 ? BandShape::LowShelf
         : index == FilterBank::numBands - 1 ? BandShape::HighShelf
                                             : BandShape::Peak;
}
} // namespace

FilterBank::FilterBank()
    : bands ([]
      {
          std::array<std::unique_ptr<EqBand>, numBands> b;
          for (int i = 0; i < numBands; ++i)
              b[(size_t) i] = std::make_unique<EqBand> (shapeOfBand (i), ts::dsp::frequencyBands[(size_t) i]);
          return b;
      }())
{
    for (auto& g : bandGains)
        g.store (1.0f);

    for (auto& a : activeBands)
        a.store (false);
}

float FilterBank::gainForLevel (float decibels) noexcept
{
    if (! (decibels > -100.0f))
        return gainFloor;

    const float g = std::pow (10.0f, decibels * 0.05f);
    return std::abs (g - 1.0f) < unityTolerance ? 1.0f : std::max (g, gainFloor);
}

void FilterBank::prepare (double sampleRate, int numChannels)
{
    for (auto& band : bands)
        band->prepare (sampleRate, numChannels);

    glideLength.store (std::max (1, (int) std::lround (glideTime * sampleRate)));
    ringOutLength = (int) std::lround (ringOutSeconds * sampleRate);
}

void FilterBank::startOnNextBlock() noexcept
{
    landGlides();
    landOnFirstBlock = true;
}

void FilterBank::setTargetGain (int bandIndex, float g) noexcept
{
    if (! juce::isPositiveAndBelow (bandIndex, numBands))
        return;

    const bool unity = g == 1.0f;
    bandGains[(size_t) bandIndex].store (g);
    activeBands[(size_t) bandIndex].store (! unity && bands[(size_t) bandIndex]->isRepresentable());
    bands[(size_t) bandIndex]->gain.exchange (g);
}

void FilterBank::mixChannelStates (int destination, int a, float weightA, int b, float weightB) noexcept
{
    for (auto& band : bands)
        if (band->filtering)
            band->mixStates (destination, a, weightA, b, weightB);
}

void FilterBank::setGlideTime (double seconds)
{
    glideTime = std::max (0.0, seconds);
    glideLength.store (std::max (1, (int) std::lround (glideTime * bands[0]->sampleRate)));
    landGlides();
}

void FilterBank::landGlides() noexcept
{
    for (auto& band : bands)
        band->landOnTarget();
}

namespace
{
// Whether a filter's state is small enough to drop unheard.
bool hasRungOut (const Biquad& f) noexcept
{
    return std::abs (f.s1) <= FilterBank::ringOutLevel && std::abs (f.s2) <= FilterBank::ringOutLevel;
}

BiquadCoefficients stepBetween (const BiquadCoefficients& from, const BiquadCoefficients& to, int numSamples) noexcept
{
    const auto n = (float) numSamples;
    return { (to.b0 - from.b0) / n, (to.b1 - from.b1) / n, (to.b2 - from.b2) / n,
             (to.a1 - from.a1) / n, (to.a2 - from.a2) / n };
}
} // namespace

void FilterBank::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // Take up new target gains, and list the bands to filter, in band order: those off
    // unity, those gliding, and those still ringing out after landing on unity. With
    // every band at rest on unity, the audio passes untouched.
    const int length = glideLength.load (std::memory_order_relaxed);
    const int numSamples = buffer.getNumSamples();
    int numActive = 0;
    bool gliding = false;
    EqBand* preciseBand = nullptr;

    if (landOnFirstBlock && numSamples > 0)
    {
        landOnFirstBlock = false;
        landGlides();
    }

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = *bands[(size_t) b];

        // Above half the sample rate a band has nothing to act on.
        if (! band.isRepresentable())
            continue;

        const float g = band.gain.load (std::memory_order_relaxed);

        if (g != band.target)
        {
            band.startGlide (g, length);
            band.ringOutRemaining = length + ringOutLength;
        }

        if (band.filtering)
        {
            if (band.isPrecise())
            {
                preciseBand = &band;
            }
            else
            {
                cascadeBands[(size_t) numActive++] = b;
                gliding = gliding || band.isGliding();
            }

            band.ringOutRemaining = std::max (0, band.ringOutRemaining - numSamples);
        }
    }

    // A band in double precision is the lowest one, the first in the series: it filters
    // the whole block before the rest of the cascade does.
    if (preciseBand != nullptr && numSamples > 0)
        processPreciseBand (*preciseBand, buffer);

    if (numActive == 0 || numSamples == 0)
        return;

    if (gliding)
    {
        processGlides (buffer, numActive);
        return;
    }

    // Every band has the same number of filters; a host that sends more channels than
    // it prepared for gets the extra channels passed through rather than a crash.
    const int numChannels = std::min (buffer.getNumChannels(), (int) bands[0]->filters.size());
    auto* const* channels = buffer.getArrayOfWritePointers();
    std::array<bool, numBands> rungOut {};
    rungOut.fill (true);
    bool statesFinite = true;

    for (int c0 = 0; c0 < numChannels; c0 += 2)
    {
        const int c1 = std::min (c0 + 1, numChannels - 1);

        for (int j = 0; j < numActive; ++j)
        {
            auto& band = *bands[(size_t) cascadeBands[(size_t) j]];
            auto& f0 = *band.filters[(size_t) c0];
            auto& f1 = *band.filters[(size_t) c1];
            f0.lock.enter();
            if (c1 != c0) f1.lock.enter();

            auto& section = cascade[(size_t) j];
            section.c = band.coefficients;
            section.s1[0] = f0.s1; section.s2[0] = f0.s2;
            section.s1[1] = f1.s1; section.s2[1] = f1.s2;
        }

        processCascade (cascade.data(), numActive, channels[c0], channels[c1],
                        channels[c0], channels[c1], numSamples);

        for (int j = 0; j < numActive; ++j)
        {
            auto& band = *bands[(size_t) cascadeBands[(size_t) j]];
            auto& f0 = *band.filters[(size_t) c0];
            auto& f1 = *band.filters[(size_t) c1];
            const auto& section = cascade[(size_t) j];

            f0.s1 = section.s1[0]; f0.s2 = section.s2[0];
            statesFinite = f0.settleState() && statesFinite;
            rungOut[(size_t) j] = rungOut[(size_t) j] && hasRungOut (f0);

            if (c1 != c0)
            {
                f1.s1 = section.s1[1]; f1.s2 = section.s2[1];
                statesFinite = f1.settleState() && statesFinite;
                rungOut[(size_t) j] = rungOut[(size_t) j] && hasRungOut (f1);
                f1.lock.exit();
            }

            f0.lock.exit();
        }
    }

    for (int j = 0; j < numActive; ++j)
        leaveCascadeIfRungOut (*bands[(size_t) cascadeBands[(size_t) j]], rungOut[(size_t) j]);

    if (! statesFinite)
        silenceNonFinite (buffer, numChannels);
}

void FilterBank::processPreciseBand (EqBand& band, juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), (int) band.filters.size());

    for (int c = 0; c < numChannels; ++c)
        band.filters[(size_t) c]->lock.enter();

    const bool finite = band.processPrecisely (buffer.getArrayOfWritePointers(), numChannels,
                                               buffer.getNumSamples(), glideSegment);

    for (int c = 0; c < numChannels; ++c)
        band.filters[(size_t) c]->lock.exit();

    leaveCascadeIfRungOut (band, band.preciseStatesBelow (ringOutLevel));

    if (! finite)
        silenceNonFinite (buffer, numChannels);
}

void FilterBank::silenceNonFinite (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    // A filter whose state stopped being finite has been cleared and starts afresh with
    // the next block; what it has already put out in this one never reaches the host.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

void FilterBank::leaveCascadeIfRungOut (EqBand& band, bool statesRungOut) noexcept
{
    // A band resting on unity whose filters have rung out costs nothing from now on.
    if (band.target == 1.0f && ! band.isGliding() && (statesRungOut || band.ringOutRemaining == 0))
    {
        band.resetFilters();
        band.filtering = false;
    }
}

void FilterBank::processGlides (juce::AudioBuffer<float>& buffer, int numActive) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), (int) bands[0]->filters.size());
    auto* const* channels = buffer.getArrayOfWritePointers();

    const auto bandAt = [this] (int j) -> EqBand& { return *bands[(size_t) cascadeBands[(size_t) j]]; };

    // The filters of the cascade are held for the whole block.
    for (int j = 0; j < numActive; ++j)
        for (int c = 0; c < numChannels; ++c)
            bandAt (j).filters[(size_t) c]->lock.enter();

    const auto loadSections = [&] (int c0, int c1)
    {
        for (int j = 0; j < numActive; ++j)
        {
            auto& band = bandAt (j);
            const auto& f0 = *band.filters[(size_t) c0];
            const auto& f1 = *band.filters[(size_t) c1];
            auto& section = cascade[(size_t) j];
            section.c = band.coefficients;
            section.s1[0] = f0.s1; section.s2[0] = f0.s2;
            section.s1[1] = f1.s1; section.s2[1] = f1.s2;
        }
    };

    const auto storeSections = [&] (int c0, int c1)
    {
        for (int j = 0; j < numActive; ++j)
        {
            auto& band = bandAt (j);
            auto& f0 = *band.filters[(size_t) c0];
            auto& f1 = *band.filters[(size_t) c1];
            const auto& section = cascade[(size_t) j];
            f0.s1 = section.s1[0]; f0.s2 = section.s2[0];
            f1.s1 = section.s1[1]; f1.s2 = section.s2[1];
        }
    };

    // Segments end every glideSegment samples and wherever a glide lands; across each,
    // a gliding band's coefficients move in a straight line to those of the point its
    // glide reaches at the segment's end.
    for (int pos = 0; pos < numSamples;)
    {
        int length = std::min (glideSegment, numSamples - pos);
        bool anyGliding = false;

        for (int j = 0; j < numActive; ++j)
        {
            const auto& band = bandAt (j);

            if (band.isGliding())
            {
                length = std::min (length, band.glideRemaining);
                anyGliding = true;
            }
        }

        if (! anyGliding)
        {
            // Every glide has landed: the rest of the block on fixed coefficients.
            for (int c0 = 0; c0 < numChannels; c0 += 2)
            {
                const int c1 = std::min (c0 + 1, numChannels - 1);
                loadSections (c0, c1);
                processCascade (cascade.data(), numActive, channels[c0] + pos, channels[c1] + pos,
                                channels[c0] + pos, channels[c1] + pos, numSamples - pos);
                storeSections (c0, c1);
            }

            break;
        }

        for (int j = 0; j < numActive; ++j)
        {
            auto& band = bandAt (j);

            if (band.isGliding())
            {
                cascadeEnds[(size_t) j] = band.advanceGlide (length);
                cascadeSteps[(size_t) j] = stepBetween (band.coefficients, cascadeEnds[(size_t) j], length);
            }
            else
            {
                cascadeEnds[(size_t) j] = band.coefficients;
                cascadeSteps[(size_t) j] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
            }
        }

        for (int c0 = 0; c0 < numChannels; c0 += 2)
        {
            const int c1 = std::min (c0 + 1, numChannels - 1);
            loadSections (c0, c1);
            processCascadeRamp (cascade.data(), cascadeSteps.data(), numActive,
                                channels[c0] + pos, channels[c1] + pos,
                                channels[c0] + pos, channels[c1] + pos, length);
            storeSections (c0, c1);
        }

        // The straight line ends exactly on the coefficients of the point reached.
        for (int j = 0; j < numActive; ++j)
            bandAt (j).coefficients = cascadeEnds[(size_t) j];

        pos += length;
    }

    bool statesFinite = true;

    for (int j = 0; j < numActive; ++j)
    {
        auto& band = bandAt (j);
        bool rungOut = true;

        for (int c = 0; c < numChannels; ++c)
        {
            auto& f = *band.filters[(size_t) c];
            f.coefficients = band.coefficients;
            statesFinite = f.settleState() && statesFinite;
            rungOut = rungOut && hasRungOut (f);
            f.lock.exit();
        }

        // Filters of channels this block did not use (a stereo mode's spare ones) carry the
        // band's coefficients all the same.
        for (size_t c = (size_t) numChannels; c < band.filters.size(); ++c)
        {
            auto& f = *band.filters[c];
            const Biquad::ScopedLockType lock (f.lock);
            f.coefficients = band.coefficients;
        }

        leaveCascadeIfRungOut (band, rungOut);
    }

    if (! statesFinite)
        silenceNonFinite (buffer, numChannels);
}
} // namespace pelmoria
