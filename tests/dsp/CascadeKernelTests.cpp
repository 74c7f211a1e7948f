/*
 * Checks the pipelined cascade kernels against their plain scalar versions. processCascade and
 * processCascadeRamp must leave the same output samples and the same per-section states s1 and s2,
 * and for the ramp also the same coefficients, all bit for bit. Sections get real EqBand
 * coefficients with random gains and small random states, so each comparison starts mid-signal.
 * Further tests show that state carries across a block split, that one buffer given for both lanes
 * filters as a single channel, that zero sections leave audio alone, and that a ramp moves the
 * coefficients one step per sample.
 */
#include "core/dsp/CascadeKernel.h"
#include "core/dsp/EqBand.h"
#include "core/dsp/FrequencyBands.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace pelmoria;

namespace
{
// Sections as the equaliser makes them, with varied gains and running states.
std::vector<CascadeSection> makeSections (int count, juce::Random& random)
{
    std::vector<CascadeSection> sections ((size_t) count);

    for (int j = 0; j < count; ++j)
    {
        // Stepping through the 24 bands by sevens gives neighbouring sections different bands, for
        // example j = 0, 1, 2, 3 gives bands 0, 7, 14, 21; past 24 sections the bands repeat. Band
        // 0 becomes the low shelf and band 23 the high shelf.
        const int b = (j * 7) % 24;
        EqBand band (b == 0 ? BandShape::LowShelf : b == 23 ? BandShape::HighShelf : BandShape::Peak,
                     ts::dsp::frequencyBands[(size_t) b]);
        band.prepare (48000.0, 1);
        auto& s = sections[(size_t) j];
        // The gain is drawn evenly between -22 and +22 dB and turned into a linear factor.
        s.c = band.makeCoefficients (std::pow (10.0f, (random.nextFloat() * 44.0f - 22.0f) / 20.0f));

        for (int ch = 0; ch < 2; ++ch)
        {
            // The states lie within ±0.005 on each lane, so the kernels start as if audio had
            // already passed through them.
            s.s1[ch] = random.nextFloat() * 0.01f - 0.005f;
            s.s2[ch] = random.nextFloat() * 0.01f - 0.005f;
        }
    }

    return sections;
}

// The samples lie in [-0.5, 0.5).
std::vector<float> noise (int n, juce::Random& random)
{
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = random.nextFloat() - 0.5f;
    return v;
}

// Compares only the running states of both lanes; the two vectors must be the same size.
void expectSame (const std::vector<CascadeSection>& a, const std::vector<CascadeSection>& b)
{
    for (size_t j = 0; j < a.size(); ++j)
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (a[j].s1[ch], b[j].s1[ch]) << "section " << j;
            EXPECT_EQ (a[j].s2[ch], b[j].s2[ch]) << "section " << j;
        }
}
} // namespace

// The pipelined kernel must give exactly the plain per-section result for every
// section count and block length, including blocks shorter than the pipeline, for two
// channels and for one (which has a pipeline of its own).
TEST (CascadeKernel, MatchesThePlainLoopBitForBit)
{
    // The fixed seed makes every failing case repeat exactly.
    juce::Random random (42);

    // The lengths sit on both sides of 24 and 48, with 1 to 3 covering blocks too short to fill
    // the pipeline.
    for (int sections = 1; sections <= maxCascadeSections; ++sections)
        for (int n : { 1, 2, 3, 11, 23, 24, 25, 47, 48, 64, 511, 512 })
            for (bool mono : { false, true })
            {
                auto fast = makeSections (sections, random);
                auto plain = fast;
                // With one channel, in1 is just a copy of in0 and is never read, because both
                // lanes point at the first buffer.
                const auto in0 = noise (n, random), in1 = mono ? in0 : noise (n, random);
                auto f0 = in0, f1 = in1, p0 = in0, p1 = in1;
                // Giving the same buffer as both lanes is how the kernel is asked for one channel;
                // the second output is then the first.
                float* f1Out = mono ? f0.data() : f1.data();
                float* p1Out = mono ? p0.data() : p1.data();

                // Input and output pointers are the same, so both kernels filter in place.
                processCascade (fast.data(), sections, f0.data(), f1Out, f0.data(), f1Out, n);
                processCascadeScalar (plain.data(), sections, p0.data(), p1Out, p0.data(), p1Out, n);

                const auto where = std::to_string (sections) + " sections, " + std::to_string (n) + " samples" + (mono ? ", one channel" : "");
                // memcmp compares bit patterns, which is stricter than ==. ASSERT stops at the
                // first mismatch instead of failing every later case as well.
                ASSERT_EQ (0, std::memcmp (f0.data(), p0.data(), sizeof (float) * (size_t) n)) << where;
                ASSERT_EQ (0, std::memcmp (f1Out, p1Out, sizeof (float) * (size_t) n)) << where;
                expectSame (fast, plain);
            }
}

TEST (CascadeKernel, StateCarriesAcrossBlocks)
{
    juce::Random random (5);
    auto split = makeSections (24, random);
    auto whole = split;
    const auto in = noise (1000, random);
    auto a0 = in, a1 = in, b0 = in, b1 = in;

    // 300 + 700 samples in two calls must equal 1000 in one call, which holds only if the sections
    // keep their states between calls.
    processCascade (split.data(), 24, a0.data(), a1.data(), a0.data(), a1.data(), 300);
    processCascade (split.data(), 24, a0.data() + 300, a1.data() + 300, a0.data() + 300, a1.data() + 300, 700);
    processCascade (whole.data(), 24, b0.data(), b1.data(), b0.data(), b1.data(), 1000);

    EXPECT_EQ (0, std::memcmp (a0.data(), b0.data(), sizeof (float) * 1000));
    expectSame (split, whole);
}

TEST (CascadeKernel, OneChannelSharedBetweenBothLanes)
{
    juce::Random random (9);
    auto mono = makeSections (13, random);
    auto stereo = mono;
    const auto in = noise (200, random);
    auto m = in, s0 = in, s1 = in;

    // All four pointers are the same buffer: one channel, filtered in place.
    processCascade (mono.data(), 13, m.data(), m.data(), m.data(), m.data(), 200);
    processCascade (stereo.data(), 13, s0.data(), s1.data(), s0.data(), s1.data(), 200);

    // Only lane 0's state is compared, since in this case the one-channel run has only one lane to
    // carry.
    EXPECT_EQ (0, std::memcmp (m.data(), s0.data(), sizeof (float) * 200));

    for (size_t j = 0; j < 13; ++j)
        EXPECT_EQ (mono[j].s1[0], stereo[j].s1[0]);
}

TEST (CascadeKernel, NothingToDoLeavesAudioAlone)
{
    std::vector<float> a { 1.0f, 2.0f, 3.0f }, b { 4.0f, 5.0f, 6.0f };
    // No sections and a null array: the samples, in place, must stay exactly as given.
    processCascade (nullptr, 0, a.data(), b.data(), a.data(), b.data(), 3);
    EXPECT_EQ (a, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
    EXPECT_EQ (b, (std::vector<float> { 4.0f, 5.0f, 6.0f }));
}

namespace
{
// Steps that carry each section a good way towards another gain over `n` samples,
// and a zero step for every third section.
std::vector<BiquadCoefficients> makeSteps (const std::vector<CascadeSection>& sections, int n, juce::Random& random)
{
    // The targets come from the same recipe as the sections, so every step heads towards
    // coefficients that a real band at another gain would have.
    const auto others = makeSections ((int) sections.size(), random);
    std::vector<BiquadCoefficients> steps (sections.size());

    for (size_t j = 0; j < sections.size(); ++j)
    {
        // Sections 2, 5, 8, and so on keep their value-initialised zero step.
        if (j % 3 == 2)
            continue;

        const auto& a = sections[j].c;
        const auto& b = others[j].c;
        // k = 1/n, so n steps carry a section to the other coefficients, within float rounding;
        // max guards against n = 0.
        const auto k = 1.0f / (float) std::max (n, 1);
        steps[j] = { (b.b0 - a.b0) * k, (b.b1 - a.b1) * k, (b.b2 - a.b2) * k, (b.a1 - a.a1) * k, (b.a2 - a.a2) * k };
    }

    return steps;
}

// Uses BiquadCoefficients' operator==, so equality is exact.
void expectSameCoefficients (const std::vector<CascadeSection>& a, const std::vector<CascadeSection>& b)
{
    for (size_t j = 0; j < a.size(); ++j)
        EXPECT_TRUE (a[j].c == b[j].c) << "section " << j;
}
} // namespace

// Coefficients moving sample by sample: the pipeline must still match the plain loop to
// the bit, in its fill and drain too, for both channels, and in place of one channel.
TEST (CascadeKernelRamp, MatchesThePlainLoopBitForBit)
{
    juce::Random random (77);

    for (int sections = 1; sections <= maxCascadeSections; ++sections)
        for (int n : { 1, 2, 7, 23, 24, 25, 32, 48, 64, 300 })
            for (bool mono : { false, true })
            {
                auto fast = makeSections (sections, random);
                auto plain = fast;
                const auto steps = makeSteps (fast, n, random);
                const auto in0 = noise (n, random), in1 = mono ? in0 : noise (n, random);
                auto f0 = in0, f1 = in1, p0 = in0, p1 = in1;
                float* f1Out = mono ? f0.data() : f1.data();
                float* p1Out = mono ? p0.data() : p1.data();

                processCascadeRamp (fast.data(), steps.data(), sections, f0.data(), f1Out, f0.data(), f1Out, n);
                processCascadeRampScalar (plain.data(), steps.data(), sections, p0.data(), p1Out, p0.data(), p1Out, n);

                const auto where = std::to_string (sections) + " sections, " + std::to_string (n) + " samples" + (mono ? ", one channel" : "");
                ASSERT_EQ (0, std::memcmp (f0.data(), p0.data(), sizeof (float) * (size_t) n)) << where;
                ASSERT_EQ (0, std::memcmp (f1Out, p1Out, sizeof (float) * (size_t) n)) << where;
                expectSame (fast, plain);
                // The ramp leaves each section at its stepped coefficients, so these must match
                // too.
                expectSameCoefficients (fast, plain);
            }
}

// The coefficients really move: sample i is filtered with the start plus i + 1 steps.
TEST (CascadeKernelRamp, EachSampleTakesOneStep)
{
    CascadeSection section;
    // With only b0 set and every other coefficient and state at zero, each output sample is the
    // current b0 times the input of 1.
    section.c = { 0.5f, 0.0f, 0.0f, 0.0f, 0.0f };
    const BiquadCoefficients step { 0.25f, 0.0f, 0.0f, 0.0f, 0.0f };
    std::vector<float> x (4, 1.0f), y = x;

    processCascadeRamp (&section, &step, 1, x.data(), y.data(), x.data(), y.data(), 4);

    // The coefficient moves before each sample is filtered: 0.5 + 0.25 = 0.75 for sample 0, up to
    // 0.5 + 4 × 0.25 = 1.5 for sample 3.
    EXPECT_EQ (x, (std::vector<float> { 0.75f, 1.0f, 1.25f, 1.5f }));
    EXPECT_EQ (y, x);
    // The last coefficient stays in the section, ready for the next block.
    EXPECT_EQ (section.c.b0, 1.5f);
}

TEST (CascadeKernelRamp, ZeroStepsFilterAsTheFixedCascade)
{
    juce::Random random (13);
    auto ramped = makeSections (17, random);
    auto fixed = ramped;
    // Zero steps must give exactly the fixed cascade: the same samples, the same states and
    // unchanged coefficients.
    const std::vector<BiquadCoefficients> steps (17, BiquadCoefficients { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    const auto in = noise (333, random);
    auto a0 = in, a1 = in, b0 = in, b1 = in;

    processCascadeRamp (ramped.data(), steps.data(), 17, a0.data(), a1.data(), a0.data(), a1.data(), 333);
    processCascade (fixed.data(), 17, b0.data(), b1.data(), b0.data(), b1.data(), 333);

    EXPECT_EQ (a0, b0);
    EXPECT_EQ (a1, b1);
    expectSame (ramped, fixed);
    expectSameCoefficients (ramped, fixed);
}
