/*
 * Computes shelf and peak biquad coefficients from an angle, a Q and a linear gain, and manages a
 * filter's locked coefficients and state. Each shape builds its unnormalised numerator and
 * denominator terms. `normalise` then divides them by d0 and rounds them to float, while the
 * precise low shelf keeps the same terms in double. A `FilterAngle` computed once can feed several
 * designs. `Biquad` guards coefficient copies, updates and resets with its lock. `settleState`
 * flushes tiny or non-finite state values after processing.
 */
#include "Biquad.h"

#include <array>
#include <cmath>

namespace pelmoria
{
namespace
{
BiquadCoefficients normalise (double n0, double n1, double n2, double d0, double d1, double d2) noexcept
{
    // All five stored terms are divided by d0, so the filter runs with a leading denominator of 1.
    const auto a = 1.0 / d0;
    return { (float) (n0 * a), (float) (n1 * a), (float) (n2 * a), (float) (d1 * a), (float) (d2 * a) };
}

constexpr double twoPi = 6.283185307179586476925286766559;
} // namespace

FilterAngle FilterAngle::of (double sampleRate, double frequency) noexcept
{
    // The frequency is held at 2 Hz or more, so omega stays above zero. At 48000 Hz that floor
    // gives omega ≈ 2.6e-4.
    const auto omega = (twoPi * std::max (frequency, 2.0)) / sampleRate;
    return { std::cos (omega), std::sin (omega) };
}

BiquadCoefficients BiquadCoefficients::lowShelf (double sampleRate, double frequency, double q, float gain) noexcept
{
    return lowShelf (FilterAngle::of (sampleRate, frequency), q, gain);
}

BiquadCoefficients BiquadCoefficients::highShelf (double sampleRate, double frequency, double q, float gain) noexcept
{
    return highShelf (FilterAngle::of (sampleRate, frequency), q, gain);
}

BiquadCoefficients BiquadCoefficients::peak (double sampleRate, double frequency, double q, float gain) noexcept
{
    return peak (FilterAngle::of (sampleRate, frequency), q, gain);
}

namespace
{
// The low shelf's unnormalised terms: numerator n0..n2, denominator d0..d2.
std::array<double, 6> lowShelfTerms (const FilterAngle& angle, double q, float gain) noexcept
{
    // A = sqrt(gain), so the shelf's full gain is A² = gain. A negative gain gives a NaN root, and
    // std::max (0, NaN) returns 0, so A becomes 0.
    const auto A = std::max (0.0f, std::sqrt (gain));
    const auto aminus1 = A - 1.0;
    const auto aplus1 = A + 1.0;
    const auto coso = angle.cosine;
    // beta is the shelf's sqrt(A) · sin ω / q term. It appears with opposite signs in the first
    // and third terms of both polynomials.
    const auto beta = angle.sine * std::sqrt (A) / q;
    const auto aminus1TimesCoso = aminus1 * coso;

    return { A * (aplus1 - aminus1TimesCoso + beta),
             A * 2.0 * (aminus1 - aplus1 * coso),
             A * (aplus1 - aminus1TimesCoso - beta),
             aplus1 + aminus1TimesCoso + beta,
             -2.0 * (aminus1 + aplus1 * coso),
             aplus1 + aminus1TimesCoso - beta };
}
} // namespace

BiquadCoefficients BiquadCoefficients::lowShelf (const FilterAngle& angle, double q, float gain) noexcept
{
    const auto t = lowShelfTerms (angle, q, gain);
    return normalise (t[0], t[1], t[2], t[3], t[4], t[5]);
}

// These are the same terms as the float version, but normalised and kept in double precision.
PreciseCoefficients PreciseCoefficients::lowShelf (const FilterAngle& angle, double q, float gain) noexcept
{
    const auto t = lowShelfTerms (angle, q, gain);
    const auto a = 1.0 / t[3];
    return { t[0] * a, t[1] * a, t[2] * a, t[4] * a, t[5] * a };
}

BiquadCoefficients BiquadCoefficients::highShelf (const FilterAngle& angle, double q, float gain) noexcept
{
    // These are the low shelf's terms mirrored: the signs of the cos ω parts swap, so the gain A²
    // applies above the corner instead of below it.
    const auto A = std::max (0.0f, std::sqrt (gain));
    const auto aminus1 = A - 1.0;
    const auto aplus1 = A + 1.0;
    const auto coso = angle.cosine;
    const auto beta = angle.sine * std::sqrt (A) / q;
    const auto aminus1TimesCoso = aminus1 * coso;

    return normalise (A * (aplus1 + aminus1TimesCoso + beta),
                      A * -2.0 * (aminus1 + aplus1 * coso),
                      A * (aplus1 + aminus1TimesCoso - beta),
                      aplus1 - aminus1TimesCoso + beta,
                      2.0 * (aminus1 - aplus1 * coso),
                      aplus1 - aminus1TimesCoso - beta);
}

BiquadCoefficients BiquadCoefficients::peak (const FilterAngle& angle, double q, float gain) noexcept
{
    const auto A = std::max (0.0f, std::sqrt (gain));
    const auto alpha = 0.5 * angle.sine / q;
    const auto c2 = -2.0 * angle.cosine;
    const auto alphaTimesA = alpha * A;
    const auto alphaOverA = alpha / A;

    // The numerator and denominator share the middle term. At the centre frequency their ratio is
    // A², that is `gain`.
    return normalise (1.0 + alphaTimesA, c2, 1.0 - alphaTimesA, 1.0 + alphaOverA, c2, 1.0 - alphaOverA);
}

Biquad::Biquad (const Biquad& other) noexcept
{
    // Only the coefficients are copied, under the other filter's lock. The state s1, s2 is not
    // taken from `other`.
    const ScopedLockType sl (other.lock);
    coefficients = other.coefficients;
}

void Biquad::setCoefficients (const BiquadCoefficients& newCoefficients) noexcept
{
    const ScopedLockType sl (lock);
    coefficients = newCoefficients;
}

void Biquad::reset() noexcept
{
    const ScopedLockType sl (lock);
    s1 = s2 = 0.0f;
}

bool Biquad::settleState() noexcept
{
    // The return value reports whether the state was finite before settling. A NaN already fails
    // both comparisons in `settle` and is zeroed. Any magnitude within 1e-8 is also set to zero.
    const bool finite = std::isfinite (s1) && std::isfinite (s2);

    const auto settle = [] (float& v)
    {
        if (! (v < -1.0e-8f || v > 1.0e-8f) || ! std::isfinite (v))
            v = 0.0f;
    };

    settle (s1);
    settle (s2);
    return finite;
}
} // namespace pelmoria
