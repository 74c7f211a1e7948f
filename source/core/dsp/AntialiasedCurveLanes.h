#pragma once

// The arithmetic of AntialiasedCurve, for a vector of any width: AntialiasedCurve.cpp
// instantiates it four lanes wide, AntialiasedCurveWide.cpp eight lanes wide in a file
// built for AVX2. Everything here has internal linkage and is inlined into its caller, so
// no code built for one instruction set is shared with the other.

#include "AntialiasedCurve.h"

#include <cstring>

#define CURVE_INLINE [[gnu::always_inline]] inline

namespace pelmoria
{
namespace
{

constexpr float knee = 0.7f;
constexpr float ln2 = 0.693147181f;

// Past this the outer piece's difference quotient would lose more to rounding than the
// mean of its ends misses the mean over the line (both well below 1e-5 there).
constexpr float outerQuotientFrom = 4.0e-3f;

template <typename T>
CURVE_INLINE T splat (float v) noexcept { return T {} + v; }

// e^(-x) for x >= 0: x = k ln 2 - r, |r| <= ln 2 / 2, e^(-x) = 2^(-k) e^r, the power of two
// set in the exponent bits.
template <typename Lanes>
CURVE_INLINE Lanes expNegative (Lanes x) noexcept
{
    using IntLanes = decltype (x < x);
    x = x < 87.0f ? x : splat<Lanes> (87.0f);
    const IntLanes k = __builtin_convertvector (x * 1.44269504f + 0.5f, IntLanes);
    const Lanes kf = __builtin_convertvector (k, Lanes);
    const Lanes r = (kf * 0.693145752f - x) + kf * 1.42860677e-6f;
    const Lanes p = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f
                  + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
    const IntLanes bits = (127 - k) << 23;
    Lanes scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}

// ln (1 + e) for 0 <= e <= 1: 2 atanh (t) with t = e / (2 + e) <= 1/3.
template <typename Lanes>
CURVE_INLINE Lanes log1pUnit (Lanes e) noexcept
{
    const Lanes t = e / (2.0f + e);
    const Lanes t2 = t * t;
    return 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f
         + t2 * (1.0f / 11.0f))))));
}

// ln (1 + z) / z for |z| <= 0.17 (the middle piece keeps z within -0.141..0.164), to 4e-7;
// z is small for short lines, where it matters.
template <typename T>
CURVE_INLINE T log1pOverZ (T z) noexcept
{
    return 1.0f + z * (-1.0f / 2.0f + z * (1.0f / 3.0f + z * (-1.0f / 4.0f + z * (1.0f / 5.0f
         + z * (-1.0f / 6.0f + z * (1.0f / 7.0f))))));
}

// The middle piece's mean over [u0, u1], both within the knees:
// (F(u1) - F(u0)) / (u1 - u0) = s / 18 + 4/3 ln (1 + z) / (u1 - u0), with s = u0 + u1 and
// z = (u1^2 - u0^2) / (3 + u0^2) = (u1 - u0) s / (3 + u0^2): the difference of the
// logarithms is taken as one logarithm of a ratio, and the division cancels exactly.
template <typename T>
CURVE_INLINE T middleMean (T u0, T u1) noexcept
{
    const T s = u0 + u1;
    const T r = s / (3.0f + u0 * u0);
    return s * (1.0f / 18.0f) + (4.0f / 3.0f) * r * log1pOverZ ((u1 - u0) * r);
}

// The outer curve 0.7 + 0.3 tanh (a) from e = e^(-2a).
template <typename Lanes>
CURVE_INLINE Lanes outerValue (Lanes e) noexcept
{
    return 1.0f - 0.6f * e / (1.0f + e);
}

typedef int FourMask __attribute__ ((vector_size (16)));

CURVE_INLINE bool any (FourMask m) noexcept
{
    return (m[0] | m[1] | m[2] | m[3]) != 0;
}

// Eight lanes fold their halves together first.
CURVE_INLINE bool any (int __attribute__ ((vector_size (32))) m) noexcept
{
    FourMask low, high;
    std::memcpy (&low, &m, sizeof (FourMask));
    std::memcpy (&high, reinterpret_cast<const char*> (&m) + sizeof (FourMask), sizeof (FourMask));
    return any (low | high);
}

// The outer piece's mean over [a0, a1] (a = 3 (|u| - 0.7) >= 0): 1 + 0.3 (h1 - h0) / (a1 - a0);
// close together, the mean of the ends' values (from e = e^(-2a)).
template <typename Lanes>
CURVE_INLINE Lanes outerMean (Lanes a0, Lanes h0, Lanes e0, Lanes a1, Lanes h1, Lanes e1) noexcept
{
    const Lanes da = a1 - a0;
    const auto near = (da < 0.0f ? -da : da) < outerQuotientFrom;
    const Lanes quotient = 1.0f + 0.3f * (h1 - h0) / (near ? splat<Lanes> (1.0f) : da);

    if (! any (near))
        return quotient;

    return near ? 0.5f * (outerValue (e0) + outerValue (e1)) : quotient;
}

// The ends' values for a vector of samples.
template <typename Lanes>
CURVE_INLINE void pointsAt (Lanes u, Lanes& a, Lanes& h, Lanes& e) noexcept
{
    const Lanes magnitude = u < 0.0f ? -u : u;
    a = 3.0f * (magnitude - knee);
    e = expNegative (2.0f * (a > 0.0f ? a : splat<Lanes> (0.0f)));
    h = log1pUnit (e);
}

// The means over a vector of lines from (u0, a0, h0, e0) to (u1, a1, h1, e1). A line on one side
// beyond a knee takes that outer piece's mean; any other (within the knees, or crossing
// one or both) takes the pieces' means weighted by the lengths they cover.
template <typename Lanes>
CURVE_INLINE Lanes meansOf (Lanes u0, Lanes a0, Lanes h0, Lanes e0, Lanes u1, Lanes a1, Lanes h1, Lanes e1) noexcept
{
    const Lanes k = splat<Lanes> (knee), zero {};
    const auto sameOuter = ((u0 > k) & (u1 > k)) | ((u0 < -k) & (u1 < -k));
    Lanes outer {}, pieces {};

    if (any (sameOuter))
    {
        const Lanes m = outerMean (a0, h0, e0, a1, h1, e1);
        outer = u1 < 0.0f ? -m : m;
    }

    if (! any (~sameOuter))
        return outer;

    const auto ordered = u0 <= u1;
    const Lanes lo = ordered ? u0 : u1, hi = ordered ? u1 : u0;
    const Lanes m0 = lo < -k ? -k : lo, m1 = hi > k ? k : hi;
    const Lanes middle = middleMean (m0, m1 < m0 ? m0 : m1);

    if (! any (((lo < -k) | (hi > k)) & ~sameOuter))
        return sameOuter ? outer : middle;

    // Crossings: the outer stretches start at the knee (a = 0, h = ln 2, e = 1).
    const Lanes aLo = ordered ? a0 : a1, hLo = ordered ? h0 : h1, eLo = ordered ? e0 : e1;
    const Lanes aHi = ordered ? a1 : a0, hHi = ordered ? h1 : h0, eHi = ordered ? e1 : e0;
    const Lanes lengthBelow = lo < -k ? -k - lo : zero;
    const Lanes lengthAbove = hi > k ? hi - k : zero;
    const Lanes lengthMiddle = m1 > m0 ? m1 - m0 : zero;
    const Lanes atKnee = splat<Lanes> (0.0f), lnTwo = splat<Lanes> (ln2), eAtKnee = splat<Lanes> (1.0f);
    const Lanes below = any (lo < -k) ? -outerMean (atKnee, lnTwo, eAtKnee, aLo, hLo, eLo) : zero;
    const Lanes above = any (hi > k) ? outerMean (atKnee, lnTwo, eAtKnee, aHi, hHi, eHi) : zero;
    const Lanes length = lengthBelow + lengthMiddle + lengthAbove;
    pieces = (lengthBelow * below + lengthMiddle * middle + lengthAbove * above) / (length > 0.0f ? length : splat<Lanes> (1.0f));
    pieces = (lo < -k) | (hi > k) ? pieces : middle;
    return sameOuter ? outer : pieces;
}

template <int width> struct LanesOf;
template <> struct LanesOf<4> { typedef float type __attribute__ ((vector_size (16))); };
template <> struct LanesOf<8> { typedef float type __attribute__ ((vector_size (32))); };

// Replaces each of the `n` samples by the curve's mean since the sample before, `width`
// samples at a time: first the ends' values of a chunk, then the means.
template <int width>
CURVE_INLINE void processLanes (float* samples, int n, AntialiasedCurve::Point& previous) noexcept
{
    using Lanes = typename LanesOf<width>::type;
    constexpr int chunk = 64;
    constexpr size_t slots = chunk + width;
    alignas (32) float u[slots], a[slots], h[slots], e[slots];

    for (int start = 0; start < n; start += chunk)
    {
        const int m = chunk < n - start ? chunk : n - start;
        const int padded = (m + width - 1) / width * width;
        float* x = samples + start;

        // Slot 0 is the sample before; slots 1..m the chunk (padded with its last sample).
        u[0] = previous.u;
        a[0] = previous.a;
        h[0] = previous.h;
        e[0] = previous.e;

        for (int i = 0; i < padded; ++i)
            u[i + 1] = x[i < m - 1 ? i : m - 1];

        for (int i = 0; i < padded; i += width)
        {
            Lanes v, va, vh = splat<Lanes> (ln2), ve = splat<Lanes> (1.0f);
            std::memcpy (&v, u + i + 1, sizeof (v));
            const Lanes magnitude = v < 0.0f ? -v : v;
            va = 3.0f * (magnitude - knee);

            // Within the knees the outer piece's values are not needed.
            if (any (va > 0.0f))
                pointsAt (v, va, vh, ve);

            std::memcpy (a + i + 1, &va, sizeof (va));
            std::memcpy (h + i + 1, &vh, sizeof (vh));
            std::memcpy (e + i + 1, &ve, sizeof (ve));
        }

        for (int i = 0; i < padded; i += width)
        {
            Lanes u0, u1, a0, a1, h0, h1, e0, e1;
            std::memcpy (&u0, u + i, sizeof (u0));
            std::memcpy (&u1, u + i + 1, sizeof (u1));
            std::memcpy (&a0, a + i, sizeof (a0));
            std::memcpy (&a1, a + i + 1, sizeof (a1));
            std::memcpy (&h0, h + i, sizeof (h0));
            std::memcpy (&h1, h + i + 1, sizeof (h1));
            std::memcpy (&e0, e + i, sizeof (e0));
            std::memcpy (&e1, e + i + 1, sizeof (e1));
            const Lanes y = meansOf (u0, a0, h0, e0, u1, a1, h1, e1);
            std::memcpy (x + i, &y, sizeof (float) * (size_t) (width < m - i ? width : m - i));
        }

        previous = { u[m], a[m], h[m], e[m] };
    }
}
} // namespace
} // namespace pelmoria
