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
    bands[(size_t) bandIndex]->setGain (g);
}

void FilterBank::mixChannelStates (int destination, int a, float weightA, int b, float weightB) noexcept
{
    for (auto& band : bands)
        if (band->isFiltering())
            band->mixStates (destination, a, weightA, b, weightB);
}

void FilterBank::setGlideTime (double seconds)
{
    glideTime = std::max (0.0, seconds);
    glideLength.store (std::max (1, (int) std::lround (glideTime * bands[0]->getSampleRate())));
    landGlides();
}

FilterBank::Gains FilterBank::getTargetGains() const noexcept
{
    Gains gains {};

    for (size_t k = 0; k < gains.size(); ++k)
        gains[k] = bandGains[k].load();

    return gains;
}

void FilterBank::landGlides() noexcept
{
    for (auto& band : bands)
        band->landOnTarget();
}

namespace
{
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

        band.takeUpTarget (length, ringOutLength);

        if (band.isFiltering())
        {
            if (band.isPrecise())
                preciseBand = &band;
            else
                cascadeBands[(size_t) numActive++] = b;

            band.countDownRingOut (numSamples);
        }
    }

    // A band in double precision is the lowest one, the first in the series: it filters
    // the whole block before the rest of the cascade does.
    if (preciseBand != nullptr && numSamples > 0)
        processPreciseBand (*preciseBand, buffer);

    if (numActive > 0 && numSamples > 0)
        processCascade (buffer, numActive);
}

void FilterBank::processPreciseBand (EqBand& band, juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), band.getNumFilters());
    const bool finite = band.processPrecisely (buffer.getArrayOfWritePointers(), numChannels,
                                               buffer.getNumSamples(), glideSegment);

    band.leaveCascadeIfRungOut (band.preciseStatesBelow (ringOutLevel));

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

EqBand& FilterBank::cascadeBand (int j) noexcept
{
    return *bands[(size_t) cascadeBands[(size_t) j]];
}

void FilterBank::loadSections (int numActive, int c0, int c1) noexcept
{
    for (int j = 0; j < numActive; ++j)
    {
        auto& band = cascadeBand (j);
        const auto s0 = band.getFilter (c0).getStateHeld();
        const auto s1 = band.getFilter (c1).getStateHeld();
        auto& section = cascade[(size_t) j];
        section.c = band.getCoefficients();
        section.s1[0] = s0.s1; section.s2[0] = s0.s2;
        section.s1[1] = s1.s1; section.s2[1] = s1.s2;
    }
}

void FilterBank::storeSections (int numActive, int c0, int c1) noexcept
{
    for (int j = 0; j < numActive; ++j)
    {
        auto& band = cascadeBand (j);
        const auto& section = cascade[(size_t) j];
        band.getFilter (c0).setStateHeld ({ section.s1[0], section.s2[0] });
        band.getFilter (c1).setStateHeld ({ section.s1[1], section.s2[1] });
    }
}

void FilterBank::processCascade (juce::AudioBuffer<float>& buffer, int numActive) noexcept
{
    const int numSamples = buffer.getNumSamples();

    // Every band has the same number of filters; a host that sends more channels than
    // it prepared for gets the extra channels passed through rather than a crash.
    const int numChannels = std::min (buffer.getNumChannels(), bands[0]->getNumFilters());
    auto* const* channels = buffer.getArrayOfWritePointers();

    // The filters of the cascade are held for the whole block.
    for (int j = 0; j < numActive; ++j)
        for (int c = 0; c < numChannels; ++c)
            cascadeBand (j).getFilter (c).getLock().enter();

    // Channels go through in pairs (the last one alone, as its own pair, when the count
    // is odd), each pair through every listed section.
    const auto runPairs = [&] (int pos, int n, bool ramp)
    {
        for (int c0 = 0; c0 < numChannels; c0 += 2)
        {
            const int c1 = std::min (c0 + 1, numChannels - 1);
            loadSections (numActive, c0, c1);

            if (ramp)
                processCascadeRamp (cascade.data(), cascadeSteps.data(), numActive, channels[c0] + pos,
                                    channels[c1] + pos, channels[c0] + pos, channels[c1] + pos, n);
            else
                pelmoria::processCascade (cascade.data(), numActive, channels[c0] + pos, channels[c1] + pos,
                                          channels[c0] + pos, channels[c1] + pos, n);

            storeSections (numActive, c0, c1);
        }
    };

    // Segments end every glideSegment samples and wherever a glide lands; across each,
    // a gliding band's coefficients move in a straight line to those of the point its
    // glide reaches at the segment's end. Once no band glides, the rest of the block runs
    // on fixed coefficients.
    for (int pos = 0; pos < numSamples;)
    {
        int length = std::min (glideSegment, numSamples - pos);
        bool anyGliding = false;

        for (int j = 0; j < numActive; ++j)
        {
            const auto& band = cascadeBand (j);

            if (band.isGliding())
            {
                length = std::min (length, band.getGlideRemaining());
                anyGliding = true;
            }
        }

        if (! anyGliding)
        {
            runPairs (pos, numSamples - pos, false);
            break;
        }

        for (int j = 0; j < numActive; ++j)
        {
            auto& band = cascadeBand (j);

            if (band.isGliding())
            {
                cascadeEnds[(size_t) j] = band.advanceGlide (length);
                cascadeSteps[(size_t) j] = stepBetween (band.getCoefficients(), cascadeEnds[(size_t) j], length);
            }
            else
            {
                cascadeEnds[(size_t) j] = band.getCoefficients();
                cascadeSteps[(size_t) j] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
            }
        }

        runPairs (pos, length, true);

        // The straight line ends exactly on the coefficients of the point reached.
        for (int j = 0; j < numActive; ++j)
            cascadeBand (j).setCurrentCoefficients (cascadeEnds[(size_t) j]);

        pos += length;
    }

    finishCascade (buffer, numActive, numChannels);
}

void FilterBank::finishCascade (juce::AudioBuffer<float>& buffer, int numActive, int numChannels) noexcept
{
    bool statesFinite = true;

    for (int j = 0; j < numActive; ++j)
    {
        auto& band = cascadeBand (j);
        const auto& coefficients = band.getCoefficients();
        bool rungOut = true;

        for (int c = 0; c < numChannels; ++c)
        {
            auto& f = band.getFilter (c);

            if (f.getCoefficientsHeld() != coefficients)
                f.setCoefficientsHeld (coefficients);

            statesFinite = f.settleState() && statesFinite;
            rungOut = rungOut && f.stateBelow (ringOutLevel);
            f.getLock().exit();
        }

        // Filters of channels this block did not use (a stereo mode's spare ones) carry the
        // band's coefficients all the same.
        for (int c = numChannels; c < band.getNumFilters(); ++c)
        {
            auto& f = band.getFilter (c);
            const Biquad::ScopedLockType lock (f.getLock());

            if (f.getCoefficientsHeld() != coefficients)
                f.setCoefficientsHeld (coefficients);
        }

        band.leaveCascadeIfRungOut (rungOut);
    }

    if (! statesFinite)
        silenceNonFinite (buffer, numChannels);
}
} // namespace pelmoria
