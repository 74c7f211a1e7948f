#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace pelmoria
{
/** The turbo saturation stage: a drive-dependent pre-gain into a fixed soft clipper,
    with drive changes ramped linearly over 50 ms.

    The drive target crosses threads through one atomic value: the parameter side
    stores it, and the audio thread starts the ramp towards it at its next block, so
    the ramp itself is only ever touched by the audio thread (and by `prepare`). */
class TurboState
{
public:
    static constexpr double rampSeconds = 0.05;

    /** The drive runs in whole steps from 0 to this. */
    static constexpr float maxDrive = 11.0f;

    /** The soft-clipping curve. */
    static float shape (float u) noexcept;

    /** Drive 0..1 for a `turbo-drive` value 0..11. */
    static float driveForParameterValue (float value) noexcept;

    /** Called from any thread when `turbo-drive` changes. */
    void setDriveFromParameter (float parameterValue) noexcept;

    /** Sets the ramp length for the sample rate and lands the ramp on the drive
        target, with no ramp in progress. Not concurrent with `process`. */
    void prepare (double sampleRate) noexcept;

    /** Advances the drive ramp over the block and, when enabled, saturates it in place. */
    void process (juce::AudioBuffer<float>& buffer, bool enabled) noexcept;

    /** The drive the stage will ramp to. */
    float getDriveTarget() const noexcept { return driveTarget.load (std::memory_order_relaxed); }

    /** Drive applied to the most recent sample. */
    float drive = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveRamp;

private:
    std::atomic<float> driveTarget { 0.0f };
};
} // namespace pelmoria
