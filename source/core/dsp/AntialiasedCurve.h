#pragma once

namespace pelmoria
{
/** The turbo stage's soft-clipping curve with first-order antiderivative anti-aliasing:
    each output sample is the curve's mean over the straight line from the previous input
    sample to the current one, (F(u1) - F(u0)) / (u1 - u0) with F the curve's
    antiderivative. The mean of the piecewise curve is the length-weighted sum of its
    pieces' means, each worked out in a form that stays accurate in single precision
    when u1 is close to u0; a constant input gives the curve's value.

    The curve, for u >= 0 (it is odd):
        0 <= u <= 0.7:  u (u^2 + 27) / (9 u^2 + 27),  F = u^2 / 18 + 4/3 ln (1 + u^2 / 3)
        u > 0.7:        0.7 + 0.3 tanh (a), a = 3 (u - 0.7),
                        F = (u - 0.7) + 0.1 ln (1 + e^(-2a)) + constant
    (the outer F is 0.7 (u - 0.7) + 0.1 ln cosh (a) up to a constant). The exponential and
    the logarithms are polynomials good to a few units in the last place of a float; the
    samples are worked four or eight at a time. One instance keeps the previous sample of one
    channel. */
class AntialiasedCurve
{
public:
    /** Forgets the previous sample: the next one is taken as a step from 0. */
    void reset() noexcept;

    /** Replaces each of the `n` samples by the curve's mean since the sample before,
        as many samples at a time as the processor's vectors hold. */
    void process (float* samples, int n) noexcept;

    /** The same, `lanes` (4 or 8) samples at a time where the processor can; the result
        is the same to the bit either way. */
    void process (float* samples, int n, int lanes) noexcept;

    /** Whether `process` can work `lanes` samples at a time here (4 always; 8 with AVX2). */
    static bool hasWidth (int lanes) noexcept;

    /** The curve's mean over [u0, u1] (its value at u0 when they are equal). */
    static float mean (float u0, float u1) noexcept;

    /** What the mean needs of one end. */
    struct Point
    {
        float u = 0.0f;
        float a = 0.0f; // 3 (|u| - 0.7), past the knee
        float h = 0.0f; // ln (1 + e^(-2a)), past the knee
        float e = 1.0f; // e^(-2a), past the knee
    };

private:
    static Point pointAt (float u) noexcept;
    static float meanBetween (const Point& p0, const Point& p1) noexcept;

    Point previous;
};
} // namespace pelmoria
