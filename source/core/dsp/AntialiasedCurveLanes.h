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

// The curve's step at each knee: the outer piece starts at 0.7, the middle one ends below it.
constexpr float stepHeight = 0.7f - 0.7f * (0.49f + 27.0f) / (4.41f + 27.0f);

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

// The steps over a vector of lines from u0 to u1, p the sample before u0: their first
// moment over the line (the integral of t s(u(t)) for t from 0 to 1, s the steps as a
// function of u), and what timing a crossing on the parabola through p, u0 and u1 (at
// t = -1, 0, 1) instead of on the line changes in their mean.
//
// A line crosses a knee when one end lies beyond it and the other does not; it is worked
// mirrored to that knee's side, v = +-u. With w = 0.7 - v0 and d = v1 - v0 the line meets
// the knee at w / d; the parabola is the line plus c t (t - 1), c = (v1 + q) / 2 - v0, and
// one Newton step from the line's crossing moves it by c (w / d) (d - w) / D, where
// D = d^2 + c (2 w - d) is the parabola's slope there times d. Where the parabola turns
// before the knee (D <= 0), or the step would move the crossing by half a sample or more,
// the line's crossing is kept. A line from beyond one knee to beyond the other (only ever
// at the host's rate, or for the loudest highs) keeps the line's timing.
template <typename Lanes>
CURVE_INLINE void stepsOver (Lanes p, Lanes u0, Lanes u1, Lanes& moment, Lanes& meanChange) noexcept
{
    const Lanes zero {}, one = splat<Lanes> (1.0f), jump = splat<Lanes> (stepHeight);
    const Lanes m0 = u0 < 0.0f ? -u0 : u0, m1 = u1 < 0.0f ? -u1 : u1;
    const auto beyond0 = m0 > knee, beyond1 = m1 > knee;
    const Lanes s1 = beyond1 ? (u1 < 0.0f ? -jump : jump) : zero;
    const auto crossing = beyond0 != beyond1;
    moment = 0.5f * s1;
    meanChange = zero;

    if (! any (crossing | (beyond0 & beyond1)))
        return;

    if (any (crossing))
    {
        // Mirrored so that the knee crossed is +0.7 and the step there is +stepHeight.
        const Lanes side = (beyond1 ? u1 : u0) < 0.0f ? -one : one;
        const Lanes v0 = side * u0, d = side * u1 - v0, w = knee - v0;
        const Lanes straight = w / (crossing ? d : one);
        const Lanes c = 0.5f * (side * (u1 + p)) - v0;
        const Lanes slope = d * d + c * (2.0f * w - d);
        const Lanes shift = c * straight * (d - w) / (slope > 0.0f ? slope : one);
        const auto kept = (slope > 0.0f) & (shift < 0.5f) & (shift > -0.5f);
        Lanes t = straight + (kept ? shift : zero);
        t = t < 0.0f ? zero : t;
        t = t > 1.0f ? one : t;
        const Lanes t2 = t * t;
        const Lanes j0 = beyond0 ? jump : zero, j1 = beyond1 ? jump : zero;
        moment = crossing ? side * (0.5f * (j0 * t2 + j1 * (1.0f - t2))) : moment;
        meanChange = crossing ? side * ((j0 - j1) * (t - straight)) : zero;
    }

    const auto flipped = beyond0 & beyond1 & ((u0 < 0.0f) != (u1 < 0.0f));

    if (any (flipped))
    {
        // From beyond one knee over both to beyond the other.
        const Lanes du = flipped ? u1 - u0 : one;
        const Lanes first = ((u0 < 0.0f ? -knee : knee) - u0) / du;
        const Lanes second = ((u1 < 0.0f ? -knee : knee) - u0) / du;
        const Lanes s0 = u0 < 0.0f ? -jump : jump;
        moment = flipped ? 0.5f * (s0 * first * first + s1 * (1.0f - second * second)) : moment;
    }
}

template <int width> struct LanesOf;
template <> struct LanesOf<4> { typedef float type __attribute__ ((vector_size (16))); };
template <> struct LanesOf<8> { typedef float type __attribute__ ((vector_size (32))); };

// Replaces each of the `n` samples by the curve's mean since the sample before, its steps
// taken through the two-sample kernel, `width` samples at a time: first the ends' values
// of a chunk and the steps over its lines, then the means. Sample i's output is its line's
// mean, with the steps' share changed to their parabola timing, plus the steps' first
// moment over the line before it, less the moment over its own line (the triangular
// kernel's rising half over the line before and falling half over its own).
template <int width>
CURVE_INLINE void processLanes (float* samples, int n, AntialiasedCurve::History& history) noexcept
{
    using Lanes = typename LanesOf<width>::type;
    constexpr int chunk = 64;
    constexpr size_t slots = chunk + width;
    alignas (32) float samplesAndEarlier[slots + 1], a[slots], h[slots], e[slots], moment[slots], meanChange[slots];
    float* const u = samplesAndEarlier + 1; // u[-1] is the sample before the previous one

    for (int start = 0; start < n; start += chunk)
    {
        const int m = chunk < n - start ? chunk : n - start;
        const int padded = (m + width - 1) / width * width;
        float* x = samples + start;

        // Slot 0 is the sample before; slots 1..m the chunk (padded with its last sample).
        u[-1] = history.earlier;
        u[0] = history.previous.u;
        a[0] = history.previous.a;
        h[0] = history.previous.h;
        e[0] = history.previous.e;
        moment[0] = history.stepMoment;

        for (int i = 0; i < padded; ++i)
            u[i + 1] = x[i < m - 1 ? i : m - 1];

        for (int i = 0; i < padded; i += width)
        {
            Lanes v, va, vh = splat<Lanes> (ln2), ve = splat<Lanes> (1.0f), p, v0;
            std::memcpy (&v, u + i + 1, sizeof (v));
            std::memcpy (&v0, u + i, sizeof (v0));
            std::memcpy (&p, u + i - 1, sizeof (p));
            const Lanes magnitude = v < 0.0f ? -v : v;
            va = 3.0f * (magnitude - knee);

            // Within the knees the outer piece's values are not needed.
            if (any (va > 0.0f))
                pointsAt (v, va, vh, ve);

            Lanes vm, vc;
            stepsOver (p, v0, v, vm, vc);

            std::memcpy (a + i + 1, &va, sizeof (va));
            std::memcpy (h + i + 1, &vh, sizeof (vh));
            std::memcpy (e + i + 1, &ve, sizeof (ve));
            std::memcpy (moment + i + 1, &vm, sizeof (vm));
            std::memcpy (meanChange + i + 1, &vc, sizeof (vc));
        }

        for (int i = 0; i < padded; i += width)
        {
            Lanes u0, u1, a0, a1, h0, h1, e0, e1, r0, r1, c1;
            std::memcpy (&u0, u + i, sizeof (u0));
            std::memcpy (&u1, u + i + 1, sizeof (u1));
            std::memcpy (&a0, a + i, sizeof (a0));
            std::memcpy (&a1, a + i + 1, sizeof (a1));
            std::memcpy (&h0, h + i, sizeof (h0));
            std::memcpy (&h1, h + i + 1, sizeof (h1));
            std::memcpy (&e0, e + i, sizeof (e0));
            std::memcpy (&e1, e + i + 1, sizeof (e1));
            std::memcpy (&r0, moment + i, sizeof (r0));
            std::memcpy (&r1, moment + i + 1, sizeof (r1));
            std::memcpy (&c1, meanChange + i + 1, sizeof (c1));
            const Lanes y = meansOf (u0, a0, h0, e0, u1, a1, h1, e1) + (c1 + (r0 - r1));
            std::memcpy (x + i, &y, sizeof (float) * (size_t) (width < m - i ? width : m - i));
        }

        history.previous = { u[m], a[m], h[m], e[m] };
        history.earlier = u[m - 1];
        history.stepMoment = moment[m];
    }
}
} // namespace
} // namespace pelmoria
