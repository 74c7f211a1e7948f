#pragma once

#include "Biquad.h"

#include <algorithm>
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

    /** Publishes the target gain. Any thread. */
    void setGain (float g) noexcept { gain.store (g); }
    float getGain() const noexcept { return gain.load(); }

    /** The gain the current coefficients were made for, and those coefficients. */
    float getLastGain() const noexcept { return lastGain; }
    const BiquadCoefficients& getCoefficients() const noexcept { return coefficients; }

    double getSampleRate() const noexcept { return sampleRate; }

    /** The filters, one per channel the band was prepared for. */
    int getNumFilters() const noexcept { return (int) filters.size(); }
    Biquad& getFilter (int channel) noexcept { return *filters[(size_t) channel]; }
    const Biquad& getFilter (int channel) const noexcept { return *filters[(size_t) channel]; }

    /** Sets channel `destination`'s filter state to `weightA` times channel `a`'s plus
        `weightB` times channel `b`'s (the state a filter would have if its input had
        been that mix all along: the sections are linear). Holds the filters' locks.
        Channels outside the band's filters are left alone. */
    void mixStates (int destination, int a, float weightA, int b, float weightB) noexcept;

    //==============================================================================
    /** Audio thread, at the start of a block: a target that has changed since the last
        block starts a glide over `lengthInSamples` samples (at least 1), from wherever the
        band stands, after which the band rings out for up to `ringOutLength` more. */
    void takeUpTarget (int lengthInSamples, int ringOutLength) noexcept
    {
        const float g = gain.load (std::memory_order_relaxed);

        if (g != target)
        {
            startGlide (g, lengthInSamples);
            ringOutRemaining = glideLength + ringOutLength;
        }
    }

    /** Whether the band is in the cascade at all: off unity, gliding, or still ringing
        out after landing on unity. */
    bool isFiltering() const noexcept { return filtering; }

    /** Audio thread: a block of `numSamples` of the ring-out has passed. */
    void countDownRingOut (int numSamples) noexcept { ringOutRemaining = std::max (0, ringOutRemaining - numSamples); }

    /** Audio thread, after a block: a band resting on unity whose filters have rung out
        (`statesRungOut`, or its ring-out time is over) clears them and leaves the cascade. */
    void leaveCascadeIfRungOut (bool statesRungOut) noexcept;

    /** Audio thread: moves the glide on by `numSamples` (no further than its end) and
        returns the coefficients for the point reached: those of the target itself
        once the glide is over. */
    BiquadCoefficients advanceGlide (int numSamples) noexcept;

    /** Audio thread: the coefficients the band runs with from now on, the point its glide
        has reached (the band's filters take them up as the band stage hands them over). */
    void setCurrentCoefficients (const BiquadCoefficients& reached) noexcept { coefficients = reached; }

    /** Ends any glide at once on the published gain, with its exact coefficients. */
    void landOnTarget() noexcept;

    bool isGliding() const noexcept { return glideRemaining > 0; }

    /** Samples left in the glide under way. */
    int getGlideRemaining() const noexcept { return glideRemaining; }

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
        holding its filters' locks, gliding as the cascade does (straight lines between
        exact points every `segment` samples). Returns false if a state stopped being
        finite (it is cleared). */
    bool processPrecisely (float* const* channels, int numChannels, int numSamples, int segment) noexcept;

    /** Whether every channel's double-precision state is below `level`. */
    bool preciseStatesBelow (float level) const noexcept;

    /** Whether a band of this frequency can be represented at a sample rate. */
    static bool isRepresentableAt (float frequency, double sampleRate) noexcept
    {
        return (double) frequency < 0.5 * sampleRate;
    }

    const BandShape shape;
    const float frequency;
    const float q = defaultQ;

private:
    void applyGain (float g) noexcept;
    void resetFilters() noexcept;
    void startGlide (float newTarget, int lengthInSamples) noexcept;
    float currentLogGain() const noexcept;
    PreciseCoefficients makePreciseCoefficients (float g) const noexcept;
    BiquadCoefficients makeGlideCoefficients (float g) const noexcept;

    BiquadCoefficients coefficients;
    std::vector<std::unique_ptr<Biquad>> filters;
    std::atomic<float> gain { 1.0f };
    float lastGain = 1.0f;
    double sampleRate = 44100.0;

    // Glide state, touched only by the audio thread (and by prepare): the target the
    // band heads for, the log gains the glide runs between, its length and the
    // samples left. `filtering` says whether the band is in the cascade at all: off
    // unity, gliding, or still ringing out after landing on unity, which it does for
    // at most `ringOutRemaining` more samples.
    float target = 1.0f;
    float glideFromLog = 0.0f, glideToLog = 0.0f;
    int glideLength = 1, glideRemaining = 0, ringOutRemaining = 0;
    bool filtering = false;

    std::atomic<bool> representable { true };

    // The double-precision section of a precise band: its coefficients now, and one state
    // pair per channel (sized by prepare).
    bool precise = false;
    PreciseCoefficients preciseCoefficients;
    std::vector<std::array<double, 2>> preciseStates;

    FilterAngle angle;
};
} // namespace pelmoria
