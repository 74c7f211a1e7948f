// The pieces of turbo's band-limited clipper: the half-band filters, the oversampler's
// choice of factor, and the antiderivative-averaged curve run at the higher rate.

#include "core/dsp/AntialiasedCurve.h"
#include "core/dsp/HalfBandFilter.h"
#include "core/dsp/Oversampler.h"
#include "core/dsp/TurboState.h"

#include "AliasingMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace pelmoria;

namespace
{
// The curve's mean over [u0, u1] by the midpoint rule on a fine grid, in double precision.
double numericMean (double u0, double u1)
{
    const int steps = 20000;
    double sum = 0.0;

    for (int i = 0; i < steps; ++i)
        sum += TurboState::shape ((float) (u0 + (u1 - u0) * (i + 0.5) / steps));

    return sum / steps;
}

// Amplitude of the `hz` component (a fraction of the rate) of x, Blackman-windowed.
double amplitudeAt (const std::vector<float>& x, double hz)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const auto n = x.size();

    for (size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * M_PI * (double) i / (double) (n - 1);
        const double w = 0.42 - 0.5 * std::cos (t) + 0.08 * std::cos (2.0 * t);
        re += w * x[i] * std::cos (2.0 * M_PI * hz * (double) i);
        im += w * x[i] * std::sin (2.0 * M_PI * hz * (double) i);
        windowSum += w;
    }

    return 2.0 * std::hypot (re, im) / windowSum;
}
} // namespace

TEST (HalfBandFilter, DesignRejectsTheMirrorImage)
{
    // Passband (fraction of the lower rate) and what the stage must reject.
    for (double passband : { 0.4535, 20000.0 / 48000.0, 20000.0 / 96000.0, 0.25, 0.125 })
    {
        HalfBandFilter f;
        f.design (passband, 90.0);
        EXPECT_NEAR (f.magnitudeAt (passband / 2.0), 1.0, 1.0e-4) << passband;
        EXPECT_NEAR (f.magnitudeAt (0.0), 1.0, 1.0e-6) << passband;

        for (double stop = 0.5 - passband / 2.0; stop <= 0.5; stop += 0.005)
            EXPECT_LT (20.0 * std::log10 (f.magnitudeAt (stop)), -90.0) << passband << " at " << stop;
    }
}

TEST (HalfBandFilter, UpAndDownFilterAsDesigned)
{
    // A sine at 0.3 of the lower rate, raised: it keeps its level and its image at 0.35 of
    // the higher rate is gone; brought down again, it keeps its level.
    HalfBandFilter up, down;
    up.design (20000.0 / 48000.0, 90.0);
    down.design (20000.0 / 48000.0, 90.0);
    // The second channel of the pair carries a sine of its own at 0.1, which must not leak
    // into the first.
    const int n = 8192;
    std::vector<float> x ((size_t) n), x1 ((size_t) n), high ((size_t) (2 * n)), high1 ((size_t) (2 * n)),
        back ((size_t) n), back1 ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        x[(size_t) i] = (float) std::sin (2.0 * M_PI * 0.3 * i);
        x1[(size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * 0.1 * i));
    }

    up.upsample (x.data(), x1.data(), high.data(), high1.data(), n);
    down.downsample (high.data(), high1.data(), back.data(), back1.data(), n);

    const std::vector<float> settledHigh (high.begin() + n, high.end());
    EXPECT_NEAR (amplitudeAt (settledHigh, 0.15), 1.0, 1.0e-3);
    EXPECT_LT (amplitudeAt (settledHigh, 0.35), 1.0e-4);
    EXPECT_LT (amplitudeAt (settledHigh, 0.05), 1.0e-4);
    EXPECT_NEAR (amplitudeAt ({ back.begin() + n / 2, back.end() }, 0.3), 1.0, 1.0e-3);
    EXPECT_NEAR (amplitudeAt ({ back1.begin() + n / 2, back1.end() }, 0.1), 0.5, 1.0e-3);
}

TEST (Oversampler, FactorBringsTheRateTo176KilohertzOrMore)
{
    for (auto [rate, factor] : { std::pair { 8000.0, 8 }, { 22050.0, 8 }, { 32000.0, 8 }, { 44100.0, 4 },
                                 { 48000.0, 4 }, { 88200.0, 2 }, { 96000.0, 2 }, { 176400.0, 1 },
                                 { 192000.0, 1 }, { 384000.0, 1 } })
    {
        Oversampler o;
        o.prepare (rate, 64, 1);
        EXPECT_EQ (o.getFactor(), factor) << rate;
    }
}

TEST (AntialiasedCurve, MeanIsTheCurveForAConstantInput)
{
    for (float u : { 0.0f, 0.1182f, -0.5f, 0.69f, 0.7f, -0.7f, 0.70001f, 0.72f, -1.5f, 3.0f, 40.0f, -1.0e5f })
        EXPECT_NEAR (AntialiasedCurve::mean (u, u), TurboState::shape (u), 1.0e-6f) << u;
}

TEST (AntialiasedCurve, MeanMatchesTheIntegral)
{
    // Random lines within, across and beyond the knees, long and very short.
    std::mt19937 random (23);
    std::uniform_real_distribution<float> level (-2.5f, 2.5f), offset (-1.0f, 1.0f);

    for (int i = 0; i < 400; ++i)
    {
        const float u0 = level (random);
        const float span = i % 4 == 0 ? 1.0e-5f : i % 4 == 1 ? 1.0e-3f : i % 4 == 2 ? 0.05f : 2.0f;
        const float u1 = u0 + span * offset (random);
        EXPECT_NEAR (AntialiasedCurve::mean (u0, u1), numericMean (u0, u1), 2.0e-5) << u0 << " to " << u1;
    }

    // Over the step, from one side to the other and back.
    for (auto [u0, u1] : { std::pair { 0.699f, 0.701f }, { -0.75f, 0.75f }, { 0.2f, -3.0f } })
    {
        EXPECT_NEAR (AntialiasedCurve::mean (u0, u1), numericMean (u0, u1), 2.0e-5) << u0 << " to " << u1;
        EXPECT_FLOAT_EQ (AntialiasedCurve::mean (u0, u1), AntialiasedCurve::mean (u1, u0));
    }

    // From the knee one step of a float up: the line lies past the knee (too short for the
    // numeric integral).
    EXPECT_NEAR (AntialiasedCurve::mean (0.7f, std::nextafter (0.7f, 1.0f)), 0.7f, 1.0e-6f);
}

TEST (AntialiasedCurve, OddLikeTheCurve)
{
    for (auto [u0, u1] : { std::pair { 0.1f, 0.3f }, { 0.6f, 0.9f }, { 1.2f, 1.25f }, { -0.2f, 2.0f } })
        EXPECT_FLOAT_EQ (AntialiasedCurve::mean (-u0, -u1), -AntialiasedCurve::mean (u0, u1));
}

// Sines at the clipper's own rate (4 x 44.1 or 48 kHz), as the oversampler hands them over:
// what folds back below 20 kHz stays far below the harmonics, also where the peaks just
// reach past a knee (there the signal curves as it meets the step, and timing the step on
// the straight line between samples left images 58 dB down at 176.4 kHz) and where the
// curve is driven hard.
TEST (AntialiasedCurve, SinesAtTheHighRateKeepTheirImagesOutOfTheBand)
{
    struct Case
    {
        double rate, hz, amplitude, limitDb;
    };

    for (const auto& c : { Case { 192000.0, 9000.0, 0.753, -77.0 }, Case { 176400.0, 9000.0, 0.753, -75.0 },
                           Case { 192000.0, 9000.0, 2.12, -74.0 }, Case { 192000.0, 4300.0, 0.74, -85.0 },
                           Case { 176400.0, 997.0, 1.6, -105.0 }, Case { 192000.0, 15000.0, 0.753, -63.0 } })
    {
        const int n = test::aliasingPoints + 256;
        std::vector<float> x ((size_t) n);

        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) (c.amplitude * std::sin (2.0 * M_PI * c.hz * i / c.rate));

        AntialiasedCurve curve;
        curve.reset();
        curve.process (x.data(), n);
        EXPECT_LE (test::aliasingDb (x.data(), n, c.hz, c.rate), c.limitDb)
            << c.hz << " Hz at " << c.amplitude << ", " << c.rate << " Hz";
    }
}

// Whatever the input (jumps over both knees, lines that barely touch one, turning points
// right at a knee, the largest values the stage lets through), every sample stays finite and
// within the curve's range, give or take the step the kernel spreads.
TEST (AntialiasedCurve, StaysBoundedForAnyInput)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> wide (-4.0f, 4.0f), near (-0.02f, 0.02f);
    std::vector<float> input (20000);

    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto kind = (i / 100) % 4;
        input[i] = kind == 0 ? wide (random)
                 : kind == 1 ? (i % 2 == 0 ? 0.7f : -0.7f) + near (random)
                 : kind == 2 ? 0.7f + std::abs (near (random)) * (i % 3 == 1 ? 1.0f : -1.0f)
                             : (i % 2 == 0 ? 1.0e5f : -1.0e5f);
    }

    for (int lanes : { 4, 8 })
    {
        if (! AntialiasedCurve::hasWidth (lanes))
            continue;

        AntialiasedCurve curve;
        curve.reset();
        auto y = input;
        curve.process (y.data(), (int) y.size(), lanes);

        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_TRUE (std::isfinite (y[i]) && std::abs (y[i]) <= 1.2f) << "sample " << i << ": " << y[i] << " (" << lanes << " lanes)";
    }
}

// The eight-lane curve is part of every x86-64 build (GCC or Clang), and compiled for AVX2
// in every tree, the sanitizer trees included: the options a build adds to its sources must
// not take the file's own -mavx2 away, or the path users run goes untested.
TEST (AntialiasedCurve, EightLanesAreBuiltForAvx2WhereverTheyAreBuilt)
{
    using Build = AntialiasedCurve::EightLaneBuild;
    const auto build = AntialiasedCurve::eightLaneBuild();
#if defined(__x86_64__) && defined(__GNUC__)
    EXPECT_TRUE (build == Build::avx2) << (build == Build::none ? "the eight-lane curve is not built"
                                                                 : "AntialiasedCurveWide.cpp was compiled without -mavx2");
#else
    EXPECT_TRUE (build != Build::withoutAvx2) << "AntialiasedCurveWide.cpp was compiled without -mavx2";
#endif
}

// Where the processor has the wider vectors, the curve gives the same samples to the bit
// eight at a time as four at a time: lines within the knees, across them and beyond,
// short and long, in blocks whose lengths are no multiple of either width.
TEST (AntialiasedCurve, EightLanesGiveTheSameSamplesAsFour)
{
    if (! AntialiasedCurve::hasWidth (8))
        GTEST_SKIP() << "this processor has no AVX2";

    std::mt19937 random (7);
    std::uniform_real_distribution<float> spread (-1.0f, 1.0f);
    std::vector<float> input (5003);

    for (size_t i = 0; i < input.size(); ++i)
    {
        const float slow = 3.0f * std::sin (0.002f * (float) i);
        input[i] = i % 1000 < 500 ? slow : slow * spread (random) + 0.7f * (i % 3 == 0 ? 1.0f : -1.0f);
    }

    AntialiasedCurve four, eight;
    four.reset();
    eight.reset();
    auto byFour = input, byEight = input;

    for (int start = 0, length = 1; start < (int) input.size(); start += length, length = 1 + (length * 7 + 3) % 97)
    {
        const int n = std::min (length, (int) input.size() - start);
        four.process (byFour.data() + start, n, 4);
        eight.process (byEight.data() + start, n, 8);
    }

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (byFour[i], byEight[i]) << "sample " << i << ", input " << input[i];
}
