#pragma once

#include "AntialiasedCurve.h"
#include "Oversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace pelmoria
{
/** The turbo saturation stage: a drive-dependent pre-gain into a fixed soft clipper,
    with drive changes ramped linearly over 50 ms.

    The clipper runs band-limited: the pre-gained signal is raised to 176.4 kHz or more
    (`Oversampler`), clipped there with antiderivative anti-aliasing (`AntialiasedCurve`)
    and brought back down, so that the curve's harmonics beyond the host's band are
    filtered out instead of folding back into it. The stage's output is a mix of its input
    (dry) and that (wet): wet alone once the stage is on at a drive of 1/11 or more, dry
    alone (and no work per sample) when it is off or at drive 0. Switching fades over
    20 ms and a drive ramp leaving or reaching 0 fades below 1/11, each along a smooth
    step, so that neither clicks.

    The drive target crosses threads through one atomic value: the parameter side
    stores it, and the audio thread starts the ramp towards it at its next block, so
    the ramp itself is only ever touched by the audio thread (and by `prepare`). */
class TurboState
{
public:
    static constexpr double rampSeconds = 0.05;

    /** Length of the fade when the stage is switched on or off. */
    static constexpr double switchFadeSeconds = 0.02;

    /** Below this drive the wet signal is faded with the drive towards 0. */
    static constexpr float fullWetDrive = 1.0f / 11.0f;

    /** The drive runs in whole steps from 0 to this. */
    static constexpr float maxDrive = 11.0f;

    /** The soft-clipping curve. */
    static float shape (float u) noexcept;

    /** Drive 0..1 for a `turbo-drive` value 0..11. */
    static float driveForParameterValue (float value) noexcept;

    /** Called from any thread when `turbo-drive` changes. */
    void setDriveFromParameter (float parameterValue) noexcept;

    /** Sets the ramp length for the sample rate and lands the ramp on the drive
        target, with no ramp in progress; sizes the oversampler for blocks of up to
        `maximumBlockSize` samples (larger ones are taken in pieces) and `numChannels`
        channels. The first block after it takes the switch as it finds it, without a
        fade. Allocates; not concurrent with `process`. */
    void prepare (double sampleRate, int maximumBlockSize = 512, int numChannels = 2);

    /** Advances the drive ramp over the block and, when enabled, saturates it in place. */
    void process (juce::AudioBuffer<float>& buffer, bool enabled) noexcept;

    /** The drive the stage will ramp to. */
    float getDriveTarget() const noexcept { return driveTarget.load (std::memory_order_relaxed); }

    /** The drive applied to the most recent sample, 0..1. */
    float getDrive() const noexcept { return drive; }

    /** Where the drive ramp stands, and whether it is still moving towards its target. */
    float getRampedDrive() const noexcept { return driveRamp.getCurrentValue(); }
    bool isRamping() const noexcept { return driveRamp.isSmoothing(); }

private:
    float drive = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveRamp;

    void processMixed (juce::AudioBuffer<float>& buffer, int start, int n, float switchTarget) noexcept;
    void startWet() noexcept;

    std::atomic<float> driveTarget { 0.0f };

    Oversampler oversampler;
    std::vector<AntialiasedCurve> curves;
    std::vector<float> gains, weights, wet, spare;
    std::vector<float*> wetChannels; // one block of `wet` per prepared channel

    float switchFade = 0.0f, switchStep = 1.0f;
    bool switchKnown = false; // false until the first block after `prepare`
    bool wetRunning = false;  // the oversampler's and curves' memory is of the signal just before
};
} // namespace pelmoria
