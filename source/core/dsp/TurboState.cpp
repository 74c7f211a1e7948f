#include "TurboState.h"

#include <algorithm>
#include <cmath>

namespace pelmoria
{
float TurboState::shape (float u) noexcept
{
    if (u > 0.7f)
        return 0.7f + 0.3f * std::tanh (3.0f * (u - 0.7f));

    if (u < -0.7f)
        return -0.7f + 0.3f * std::tanh (3.0f * (u + 0.7f));

    const auto u2 = u * u;
    return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
}

float TurboState::driveForParameterValue (float value) noexcept
{
    return std::min (std::max (10.0f * value, 0.0f), 110.0f) / 110.0f;
}

void TurboState::setDriveFromParameter (float parameterValue) noexcept
{
    driveTarget.store (driveForParameterValue (parameterValue), std::memory_order_relaxed);
}

namespace
{
// 0 to 1 with level ends: fades start and land without a kink.
inline float smoothStep (float t) noexcept
{
    return t * t * (3.0f - 2.0f * t);
}

// The wet signal's share: the switch's fade times the fade below drive 1/11.
inline float wetShare (float switchFade, float drive) noexcept
{
    return smoothStep (switchFade) * smoothStep (std::min (1.0f, drive / TurboState::fullWetDrive));
}

// The pre-gained input is held to this: the curve is flat far below it, and the filters
// and the clipper stay finite for any finite input.
constexpr float inputLimit = 1.0e5f;

inline float limited (float u) noexcept
{
    return u == u ? std::min (std::max (u, -inputLimit), inputLimit) : 0.0f;
}
} // namespace

void TurboState::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    driveRamp.reset (sampleRate, rampSeconds);
    driveRamp.setCurrentAndTargetValue (getDriveTarget());
    drive = driveRamp.getCurrentValue();

    const int block = std::max (1, maximumBlockSize);
    oversampler.prepare (sampleRate, block, std::max (0, numChannels));
    curves.assign ((size_t) std::max (0, numChannels), AntialiasedCurve());
    gains.assign ((size_t) block, 0.0f);
    weights.assign ((size_t) block, 0.0f);
    spare.assign ((size_t) block, 0.0f);
    wet.assign ((size_t) (block * std::max (0, numChannels)), 0.0f);
    wetChannels.clear();

    for (int c = 0; c < numChannels; ++c)
        wetChannels.push_back (wet.data() + (size_t) (c * block));

    switchStep = 1.0f / (float) std::max (1, (int) std::floor (switchFadeSeconds * sampleRate));
    switchKnown = false;
    wetRunning = false;
}

void TurboState::startWet() noexcept
{
    oversampler.reset();

    for (auto& curve : curves)
        curve.reset();

    wetRunning = true;
}

void TurboState::process (juce::AudioBuffer<float>& buffer, bool enabled) noexcept
{
    driveRamp.setTargetValue (getDriveTarget());

    const int numSamples = buffer.getNumSamples();
    const float switchTarget = enabled ? 1.0f : 0.0f;

    if (! switchKnown)
    {
        switchFade = switchTarget;
        switchKnown = true;
    }

    const bool switching = switchFade != switchTarget;

    if (! switching && ! enabled)
    {
        // Off: the audio passes untouched, and a running ramp still moves on by the block.
        drive = driveRamp.isSmoothing() ? driveRamp.skip (numSamples) : driveRamp.getCurrentValue();
        wetRunning = false;
        return;
    }

    if (! switching && ! driveRamp.isSmoothing() && driveRamp.getCurrentValue() == 0.0f)
    {
        drive = 0.0f;
        wetRunning = false;
        return;
    }

    if (gains.empty())
    {
        // Not prepared: nothing to work with; the audio passes and the ramp moves on.
        drive = driveRamp.skip (numSamples);
        return;
    }

    // Larger blocks than prepared for go in pieces.
    const int piece = std::max (1, oversampler.getMaxBlockSize());

    for (int start = 0; start < numSamples; start += piece)
        processMixed (buffer, start, std::min (piece, numSamples - start), switchTarget);
}

void TurboState::processMixed (juce::AudioBuffer<float>& buffer, int start, int n, float switchTarget) noexcept
{
    // Per sample: the drive's pre-gain and the wet share (switch fade × drive fade).
    bool allWet = true, allDry = true;

    if (! driveRamp.isSmoothing() && switchFade == switchTarget)
    {
        // At rest (as it is nearly always): one gain and one share for the whole piece.
        drive = driveRamp.getCurrentValue();
        const float w = wetShare (switchFade, drive);
        std::fill (gains.begin(), gains.begin() + n, 2.0f * drive + 1.0f);
        std::fill (weights.begin(), weights.begin() + n, w);
        allWet = w == 1.0f;
        allDry = w == 0.0f;
    }
    else
    {
        for (int s = 0; s < n; ++s)
        {
            drive = driveRamp.getNextValue();

            if (switchFade != switchTarget)
                switchFade = switchTarget > switchFade ? std::min (switchTarget, switchFade + switchStep)
                                                       : std::max (switchTarget, switchFade - switchStep);

            const float w = wetShare (switchFade, drive);
            gains[(size_t) s] = 2.0f * drive + 1.0f;
            weights[(size_t) s] = w;
            allWet = allWet && w == 1.0f;
            allDry = allDry && w == 0.0f;
        }
    }

    if (allDry)
    {
        wetRunning = false;
        return;
    }

    if (! wetRunning)
        startWet();

    // The pre-gained input of every prepared channel (silence for one the block lacks),
    // band-limited clipped in place, then mixed into the block.
    const int prepared = oversampler.getNumChannels();
    const int numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int c = 0; c < prepared; ++c)
    {
        float* y = wetChannels[(size_t) c];

        if (c < numChannels)
            for (int s = 0; s < n; ++s)
                y[s] = limited (gains[(size_t) s] * channels[c][start + s]);
        else
            std::fill (y, y + n, 0.0f);
    }

    oversampler.up (wetChannels.data(), n);

    for (int c = 0; c < prepared; ++c)
        curves[(size_t) c].process (oversampler.getHighRateChannel (c), n * oversampler.getFactor());

    oversampler.down (wetChannels.data(), n);

    for (int c = 0; c < numChannels; ++c)
    {
        float* x = channels[c] + start;
        float* y = c < prepared ? wetChannels[(size_t) c] : spare.data();

        if (c >= prepared)
        {
            // A channel beyond the prepared ones: the curve at the host's rate.
            for (int s = 0; s < n; ++s)
                y[s] = shape (limited (gains[(size_t) s] * x[s]));
        }

        if (allWet)
        {
            std::copy (y, y + n, x);
            continue;
        }

        for (int s = 0; s < n; ++s)
        {
            const float w = weights[(size_t) s];
            x[s] = w == 0.0f ? x[s] : w == 1.0f ? y[s] : x[s] + w * (y[s] - x[s]);
        }
    }
}
} // namespace pelmoria
