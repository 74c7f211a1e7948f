#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace pelmoria
{
/** Cosine and sine of a filter's centre or corner frequency as an angle per sample:
    the part of its coefficients that does not depend on the gain. */
struct FilterAngle
{
    double cosine = 1.0, sine = 0.0;

    static FilterAngle of (double sampleRate, double frequency) noexcept;
};

/** Normalised second-order section coefficients: b0, b1, b2 over a0 = 1, a1, a2. */
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    /** Audio-EQ-cookbook shelves and bell, computed in double precision exactly as
        the framework's IIR coefficient factories do, and stored as floats. */
    static BiquadCoefficients lowShelf (double sampleRate, double frequency, double q, float gain) noexcept;
    static BiquadCoefficients highShelf (double sampleRate, double frequency, double q, float gain) noexcept;
    static BiquadCoefficients peak (double sampleRate, double frequency, double q, float gain) noexcept;

    /** The same formulas with the angle worked out beforehand; the results are the
        same to the bit, without the trigonometry. */
    static BiquadCoefficients lowShelf (const FilterAngle& angle, double q, float gain) noexcept;
    static BiquadCoefficients highShelf (const FilterAngle& angle, double q, float gain) noexcept;
    static BiquadCoefficients peak (const FilterAngle& angle, double q, float gain) noexcept;

    bool operator== (const BiquadCoefficients& o) const noexcept
    {
        return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && a1 == o.a1 && a2 == o.a2;
    }

    bool operator!= (const BiquadCoefficients& o) const noexcept { return ! operator== (o); }
};

/** The same coefficients in double precision, for a section whose corner lies so low
    against the sample rate that single precision would move it (the 20 Hz shelf at
    384 kHz). */
struct PreciseCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    static PreciseCoefficients lowShelf (const FilterAngle& angle, double q, float gain) noexcept;
};

/** One channel's transposed-direct-form-II section: its coefficients and state, guarded
    by a spin lock of its own.

    `setCoefficients` and `reset` take the lock. The band stage filters many sections at
    once: it holds their locks itself (`ScopedLockType` on `getLock()`) for the block and
    reads and writes them through the `Held` accessors, which expect the lock held. */
class Biquad
{
public:
    using ScopedLockType = juce::SpinLock::ScopedLockType;

    /** The two state values of the transposed direct form. */
    struct State
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    Biquad() = default;

    /** A copy with the same coefficients and a cleared state. */
    Biquad (const Biquad& other) noexcept;
    Biquad& operator= (const Biquad&) = delete;

    /** Sets the coefficients. */
    void setCoefficients (const BiquadCoefficients& newCoefficients) noexcept;

    /** Clears the state. */
    void reset() noexcept;

    juce::SpinLock& getLock() const noexcept { return lock; }

    /** The coefficients, read under the lock. */
    BiquadCoefficients getCoefficients() const noexcept
    {
        const ScopedLockType sl (lock);
        return coefficients;
    }

    /** The coefficients and the state, with the lock held by the caller. */
    const BiquadCoefficients& getCoefficientsHeld() const noexcept { return coefficients; }
    void setCoefficientsHeld (const BiquadCoefficients& newCoefficients) noexcept { coefficients = newCoefficients; }
    State getStateHeld() const noexcept { return { s1, s2 }; }
    void setStateHeld (State newState) noexcept { s1 = newState.s1; s2 = newState.s2; }

    /** With the lock held, after a block: flushes tiny state values to zero and clears a
        state that is no longer finite, so one bad input sample cannot latch the filter.
        Returns false when the state had to be cleared for not being finite. */
    bool settleState() noexcept;

    /** With the lock held: whether both state values are at most `level` in magnitude. */
    bool stateBelow (float level) const noexcept { return std::abs (s1) <= level && std::abs (s2) <= level; }

private:
    mutable juce::SpinLock lock;
    BiquadCoefficients coefficients;
    float s1 = 0.0f, s2 = 0.0f;
};
} // namespace pelmoria
