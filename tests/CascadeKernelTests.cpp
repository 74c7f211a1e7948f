/*
 * Checks processCascade against processCascadeScalar bit for bit, with two lanes processed in
 * place, and checks that the filter state carries from one call to the next. Each test builds
 * sections with random gains and small random running states, and copies them so both runs start
 * the same. Outputs are compared with memcmp and states exactly.
 */
#include "core/CascadeKernel.h"
#include "core/EqBand.h"
#include "core/FrequencyBands.h"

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
    // Band index (j * 7) % 24 visits all 24 bands, since 7 and 24 share no factor; index 0 is a
    // low shelf, 23 a high shelf, and the rest are peaks.
    std::vector<CascadeSection> sections ((size_t) count);

    for (int j = 0; j < count; ++j)
    {
        const int b = (j * 7) % 24;
        EqBand band (b == 0 ? BandShape::LowShelf : b == 23 ? BandShape::HighShelf : BandShape::Peak,
                     ts::dsp::frequencyBands[(size_t) b]);
        band.sampleRate = 48000.0;
        auto& s = sections[(size_t) j];
        // The gain lies between -22 and +22 dB and is turned into a linear factor: a random value
        // of 0.5 gives 0 dB, a factor of 1.
        s.c = band.makeCoefficients (std::pow (10.0f, (random.nextFloat() * 44.0f - 22.0f) / 20.0f));

        for (int ch = 0; ch < 2; ++ch)
        {
            // Small non-zero states stand for a filter that is already running, so the state path
            // is exercised.
            s.s1[ch] = random.nextFloat() * 0.01f - 0.005f;
            s.s2[ch] = random.nextFloat() * 0.01f - 0.005f;
        }
    }

    return sections;
}

std::vector<float> noise (int n, juce::Random& random)
{
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = random.nextFloat() - 0.5f;
    return v;
}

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
// section count and block length, including blocks shorter than the pipeline.
TEST (CascadeKernel, MatchesThePlainLoopBitForBit)
{
    juce::Random random (42);

    for (int sections = 1; sections <= maxCascadeSections; ++sections)
        for (int n : { 1, 2, 3, 11, 23, 24, 25, 47, 48, 64, 511, 512 })
        {
            auto fast = makeSections (sections, random);
            // Copied before processing, so both kernels start from the same coefficients and
            // states.
            auto plain = fast;
            const auto in0 = noise (n, random), in1 = noise (n, random);
            auto f0 = in0, f1 = in1, p0 = in0, p1 = in1;

            processCascade (fast.data(), sections, f0.data(), f1.data(), f0.data(), f1.data(), n);
            processCascadeScalar (plain.data(), sections, p0.data(), p1.data(), p0.data(), p1.data(), n);

            // memcmp is used rather than a float comparison, so even a differing sign of zero
            // fails.
            ASSERT_EQ (0, std::memcmp (f0.data(), p0.data(), sizeof (float) * (size_t) n)) << sections << " sections, " << n << " samples";
            ASSERT_EQ (0, std::memcmp (f1.data(), p1.data(), sizeof (float) * (size_t) n)) << sections << " sections, " << n << " samples";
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

    processCascade (split.data(), 24, a0.data(), a1.data(), a0.data(), a1.data(), 300);
    // The second call starts 300 samples in, from the state the first call left; its output must
    // equal one 1000-sample call.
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

    // The same buffer serves both lanes, in and out: the result must equal one lane of a stereo
    // run on the same input.
    processCascade (mono.data(), 13, m.data(), m.data(), m.data(), m.data(), 200);
    processCascade (stereo.data(), 13, s0.data(), s1.data(), s0.data(), s1.data(), 200);

    EXPECT_EQ (0, std::memcmp (m.data(), s0.data(), sizeof (float) * 200));

    for (size_t j = 0; j < 13; ++j)
        EXPECT_EQ (mono[j].s1[0], stereo[j].s1[0]);
}

TEST (CascadeKernel, NothingToDoLeavesAudioAlone)
{
    std::vector<float> a { 1.0f, 2.0f, 3.0f }, b { 4.0f, 5.0f, 6.0f };
    // Null sections with a count of zero must be accepted and leave both buffers unchanged.
    processCascade (nullptr, 0, a.data(), b.data(), a.data(), b.data(), 3);
    EXPECT_EQ (a, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
    EXPECT_EQ (b, (std::vector<float> { 4.0f, 5.0f, 6.0f }));
}
