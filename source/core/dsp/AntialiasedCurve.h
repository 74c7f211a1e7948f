#pragma once

namespace pelmoria
{
/** The turbo stage's soft-clipping curve with antiderivative anti-aliasing.

    The curve is continuous but for a step at each knee (|u| = 0.7), and the two parts are
    band-limited apart:
    - the whole curve: each output sample is its mean over the straight line from the
      previous input sample to the current one, (F(u1) - F(u0)) / (u1 - u0) with F the
      curve's antiderivative. The mean of the piecewise curve is the length-weighted sum of
      its pieces' means, each worked out in a form that stays accurate in single precision
      when u1 is close to u0; a constant input gives the curve's value.
    - the steps: their share of that mean is taken out again and put back through a
      triangular kernel two samples wide, with each crossing of a knee timed on the
      parabola through the last three samples rather than on the straight line. A step's
      harmonics fall off slowly, and both its straight-line timing (the signal curves near
      its peaks, where it meets the knees) and the one-sample mean leave images of them in
      the audible band; this takes them some 20 dB further down. Lines that cross no knee,
      after one that crossed none either, are left as the mean gives them.

    The curve, for u >= 0 (it is odd):
        0 <= u <= 0.7:  u (u^2 + 27) / (9 u^2 + 27),  F = u^2 / 18 + 4/3 ln (1 + u^2 / 3)
        u > 0.7:        0.7 + 0.3 tanh (a), a = 3 (u - 0.7),
                        F = (u - 0.7) + 0.1 ln (1 + e^(-2a)) + constant
    (the outer F is 0.7 (u - 0.7) + 0.1 ln cosh (a) up to a constant). The exponential and
    the logarithms are polynomials good to a few units in the last place of a float; the
    samples are worked four or eight at a time. One instance keeps the recent samples of
    one channel. */
class AntialiasedCurve
{
public:
    /** Forgets the recent samples: the next one is taken as a step from silence. */
    void reset() noexcept;

    /** Replaces each of the `n` samples by the band-limited curve: its mean since the
        sample before, with the steps spread and timed as above; as many samples at a time
        as the processor's vectors hold. */
    void process (float* samples, int n) noexcept;

    /** The same, `lanes` (4 or 8) samples at a time where the processor can; the result
        is the same to the bit either way. */
    void process (float* samples, int n, int lanes) noexcept;

    /** Whether `process` can work `lanes` samples at a time here (4 always; 8 with AVX2). */
    static bool hasWidth (int lanes) noexcept;

    /** How this build holds the eight-lane code: not at all (not x86-64), or compiled for
        AVX2 as it must be to be worth choosing; `withoutAvx2` is a build fault (its
        compile options lost -mavx2), which gives the same samples, only slower. */
    enum class EightLaneBuild
    {
        none,
        avx2,
        withoutAvx2
    };

    static EightLaneBuild eightLaneBuild() noexcept;

    /** The curve's mean over [u0, u1] (its value at u0 when they are equal), the steps
        included as they fall on the line. */
    static float mean (float u0, float u1) noexcept;

    /** What the mean needs of one end. */
    struct Point
    {
        float u = 0.0f;
        float a = 0.0f; // 3 (|u| - 0.7), past the knee
        float h = 0.0f; // ln (1 + e^(-2a)), past the knee
        float e = 1.0f; // e^(-2a), past the knee
    };

    /** What a channel carries from one block to the next. */
    struct History
    {
        Point previous;               // the last sample
        float earlier = 0.0f;         // the one before it
        float stepMoment = 0.0f;      // the steps' first moment over the last line
    };

private:
    static Point pointAt (float u) noexcept;
    static float meanBetween (const Point& p0, const Point& p1) noexcept;

    History history;
};
} // namespace pelmoria
