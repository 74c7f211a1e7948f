#pragma once

#include "Biquad.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace pelmoria
{
enum class BandShape
{
    HighShelf = 0,
    LowShelf = 1,
    Peak = 2
};

/** One band of the equaliser: a fixed shape, frequency and Q, a variable linear gain,
    and one filter per input channel.

    `gain` is the target, handed over from any thread. The audio thread glides the
    band's coefficients towards it along a straight line in log gain, and lands on
    exactly the coefficients the target prescribes. */
class EqBand
{
public:
    static constexpr float defaultQ = 0.70710677f;

    EqBand (BandShape shape, float frequency) noexcept;

    /** Coefficients of this band at linear gain `g` for its current sample rate. */
    BiquadCoefficients makeCoefficients (float g) const noexcept;

    /** Rebuilds the filters (one per channel, at least one) for a new sample rate,
        at unity gain with cleared states. Not for the audio thread. */
    void prepare (double newSampleRate, int numChannels);

    /** Recomputes the coefficients for gain `g`, sets them into every filter and
        remembers `g` as the gain they were made for. */
    void applyGain (float g) noexcept;

    /** Clears the state of every filter. */
    void resetFilters() noexcept;

    /** Sets channel `destination`'s filter state to `weightA` times channel `a`'s plus
        `weightB` times channel `b`'s (the state a filter would have if its input had
        been that mix all along: the sections are linear). Holds the filters' locks.
        Channels outside the band's filters are left alone. */
    void mixStates (int destination, int a, float weightA, int b, float weightB) noexcept;

    //==============================================================================
    /** Audio thread: heads for a new target gain over `lengthInSamples` (at least 1),
        starting from wherever the band stands, mid-glide or not. */
    void startGlide (float newTarget, int lengthInSamples) noexcept;

    /** Audio thread: moves the glide on by `numSamples` (no further than its end) and
        returns the coefficients for the point reached: those of the target itself
        once the glide is over. */
    BiquadCoefficients advanceGlide (int numSamples) noexcept;

    /** Ends any glide at once on the gain in `gain`, with its exact coefficients. */
    void landOnTarget() noexcept;

    bool isGliding() const noexcept { return glideRemaining > 0; }

    /** Whether the band's frequency lies below half the sample rate it was prepared
        for. A band that cannot be represented at the current rate leaves the sound as
        it is: it never filters and does not count as active. */
    bool isRepresentable() const noexcept { return representable.load (std::memory_order_relaxed); }

    /** Whether the band filters in double precision, outside the single-precision cascade:
        a low shelf whose corner lies this low against the sample rate (20 Hz from about
        200 kHz on), where single-precision coefficients would move it. */
    bool isPrecise() const noexcept { return precise; }
    static constexpr double preciseBelowRelativeFrequency = 1.0e-4;

    /** Audio thread: filters every channel of a precise band in place over the block,
        gliding as the cascade does (straight lines between exact points every
        `segment` samples). Returns false if a state stopped being finite (it is
        cleared). */
    bool processPrecisely (float* const* channels, int numChannels, int numSamples, int segment) noexcept;

    /** Whether every channel's double-precision state is below `level`. */
    bool preciseStatesBelow (float level) const noexcept;

    /** Whether a band of this frequency can be represented at a sample rate. */
    static bool isRepresentableAt (float frequency, double sampleRate) noexcept
    {
        return (double) frequency < 0.5 * sampleRate;
    }

    /** Log gain at the glide's current point. */
    float currentLogGain() const noexcept;

    const BandShape shape;
    BiquadCoefficients coefficients;
    std::vector<std::unique_ptr<Biquad>> filters;
    std::atomic<float> gain { 1.0f };
    float lastGain = 1.0f;
    double sampleRate = 44100.0;
    const float frequency;
    const float q = defaultQ;

    // Glide state, touched only by the audio thread (and by prepare): the target the
    // band heads for, the log gains the glide runs between, its length and the
    // samples left. `filtering` says whether the band is in the cascade at all: off
    // unity, gliding, or still ringing out after landing on unity, which it does for
    // at most `ringOutRemaining` more samples.
    float target = 1.0f;
    float glideFromLog = 0.0f, glideToLog = 0.0f;
    int glideLength = 1, glideRemaining = 0, ringOutRemaining = 0;
    bool filtering = false;

private:
    std::atomic<bool> representable { true };

    // The double-precision section of a precise band: its coefficients now, and one state
    // pair per channel (sized by prepare).
    bool precise = false;
    PreciseCoefficients preciseCoefficients;
    std::vector<std::array<double, 2>> preciseStates;
    PreciseCoefficients makePreciseCoefficients (float g) const noexcept;

    BiquadCoefficients makeGlideCoefficients (float g) const noexcept;

    FilterAngle angle;
};
} // namespace pelmoria
