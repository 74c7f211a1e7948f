#include "TurboState.h"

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

void TurboState::prepare (double sampleRate) noexcept
{
    driveRamp.reset (sampleRate, rampSeconds);
    driveRamp.setCurrentAndTargetValue (getDriveTarget());
    drive = driveRamp.getCurrentValue();
}

void TurboState::process (juce::AudioBuffer<float>& buffer, bool enabled) noexcept
{
    driveRamp.setTargetValue (getDriveTarget());

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    if (driveRamp.isSmoothing() && ! enabled)
    {
        // Off: the audio passes untouched, and the ramp still moves on by the block.
        drive = driveRamp.skip (numSamples);
        return;
    }

    if (driveRamp.isSmoothing())
    {
        for (int s = 0; s < numSamples; ++s)
        {
            drive = driveRamp.getNextValue();

            if (drive != 0.0f)
            {
                const auto preGain = 2.0f * drive + 1.0f;

                for (int c = 0; c < numChannels; ++c)
                    channels[c][s] = shape (preGain * channels[c][s]);
            }
        }

        return;
    }

    drive = driveRamp.getCurrentValue();

    if (! enabled || drive == 0.0f)
        return;

    const auto preGain = 2.0f * drive + 1.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = channels[c];

        for (int s = 0; s < numSamples; ++s)
            x[s] = shape (preGain * x[s]);
    }
}
} // namespace pelmoria
