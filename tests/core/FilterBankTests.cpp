/*
 * Measures the equaliser's response through processBlock and checks how its bands are built. A
 * parameterised table sets parameters, plays a one-second probe signal in 512-sample blocks, and
 * compares the gain over the second half with an expected dB value. Further tests check several
 * more things. The range dials must reach only their own bands, and unity settings must pass audio
 * bit-exact. A band returned to zero must leave the cascade once it has glided and rung out.
 * Sample rate and channel count must be handled, coefficients must equal the framework's formulas,
 * and non-finite input must not persist.
 */
#include "ProcessorTestUtils.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

// The responses are those of single-precision coefficients: near 0 Hz a section's
// gain carries their rounding (about 0.02 dB for the 20 Hz shelf at 48 kHz), so the
// edge probes allow for it.
namespace
{
constexpr double rate = 48000.0;

enum class Probe { dc, nyquist, sine };

// One response check: parameter ids with plain values, the probe, the sine frequency (unused for
// dc and nyquist), the expected gain, and how far the measurement may stray from it.
struct ResponseCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    Probe probe;
    double hz;
    double expectedDb;
    double toleranceDb;
};

double measure (Processor& p, Probe probe, double hz, double sampleRate = rate)
{
    // One second of samples; measureGainDb lets the first half settle and measures the second.
    juce::AudioBuffer<float> input (2, (int) sampleRate); // one second

    // Sine probes use the case's frequency; dc and nyquist use fillEdge's constant and alternating
    // signals at 0.25.
    if (probe == Probe::sine)
        fillSine (input, hz, sampleRate);
    else
        fillEdge (input, probe == Probe::nyquist);

    juce::MidiBuffer midi;
    return measureGainDb (input, 512, [&] (auto& b) { p.processBlock (b, midi); });
}

class BandResponse : public testing::TestWithParam<ResponseCase> {};
} // namespace

TEST_P (BandResponse, MeasuredThroughProcessBlock)
{
    const auto& c = GetParam();
    auto p = makePrepared (rate);

    // Values are plain units, such as dB for the band levels and dials.
    for (const auto& [id, value] : c.settings)
        setParameter (*p, id, value);

    EXPECT_NEAR (measure (*p, c.probe, c.hz), c.expectedDb, c.toleranceDb);
}

// Band ids count from 01, so band-level-13 is band index 12, at about 734.93 Hz; each case's name
// becomes its test name. DialAddsToBand expects 4 + 2 = 6 dB, and OppositeDialCancelsBand expects
// 3 - 3 = 0.
INSTANTIATE_TEST_SUITE_P (Bands, BandResponse, testing::Values (
    ResponseCase { "LowShelfLiftsTowardsDc",       { { "band-level-01", 6.0f } },  Probe::dc,      0.0,    6.0, 0.05 },
    ResponseCase { "LowShelfLeavesTop",            { { "band-level-01", 6.0f } },  Probe::sine,    5000.0, 0.0, 0.05 },
    ResponseCase { "HighShelfCutsTowardsNyquist",  { { "band-level-24", -6.0f } }, Probe::nyquist, 0.0,   -6.0, 0.01 },
    ResponseCase { "HighShelfLeavesBottom",        { { "band-level-24", -6.0f } }, Probe::sine,    100.0,  0.0, 0.05 },
    ResponseCase { "BellPeaksAtItsCentre",         { { "band-level-13", 6.0f } },  Probe::sine,    734.93, 6.0, 0.02 },
    ResponseCase { "BellLittleFarBelow",           { { "band-level-13", 6.0f } },  Probe::sine,    60.0,   0.0, 0.15 },
    ResponseCase { "BellLittleFarAbove",           { { "band-level-13", 6.0f } },  Probe::sine,    9000.0, 0.0, 0.15 },
    ResponseCase { "BellAtDcIsUnity",              { { "band-level-13", 6.0f } },  Probe::dc,      0.0,    0.0, 0.005 },
    ResponseCase { "MidsDialLeavesDc",             { { "mids", 6.0f } },           Probe::dc,      0.0,    0.0, 0.005 },
    ResponseCase { "MidsDialLeavesNyquist",        { { "mids", 6.0f } },           Probe::nyquist, 0.0,    0.0, 0.005 },
    ResponseCase { "LowsDialMovesLowShelf",        { { "lows", -6.0f } },          Probe::dc,      0.0,   -6.0, 0.1 },
    ResponseCase { "DialAddsToBand",               { { "band-level-01", 4.0f }, { "lows", 2.0f } }, Probe::dc, 0.0, 6.0, 0.1 },
    ResponseCase { "OppositeDialCancelsBand",      { { "band-level-01", 3.0f }, { "lows", -3.0f } }, Probe::dc, 0.0, 0.0, 0.1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (FilterBank, RangeDialTiltsOnlyItsOwnBands)
{
    auto p = makePrepared();
    setParameter (*p, "mids", 6.0f);

    for (int b = 0; b < 24; ++b)
    {
        // The mids dial covers band indices 9 to 15; each gets 10^(6/20) = 10^0.3, about 1.995,
        // while every other band stays at 1 and inactive.
        const bool mid = b >= 9 && b <= 15;
        EXPECT_EQ (p->activeBands[(size_t) b].load(), mid) << "band index " << b;
        EXPECT_NEAR (p->bandGains[(size_t) b].load(), mid ? std::pow (10.0f, 0.3f) : 1.0f, 1e-5f) << "band index " << b;
    }

    // With the neighbouring bands lifted too, the centre of band index 12 rises above the 6 dB of
    // one band alone.
    EXPECT_GT (measure (*p, Probe::sine, 734.93), 6.0);
}

TEST (FilterBank, DefaultsPassAudioBitExact)
{
    auto p = makePrepared();
    // An odd length, compared with memcmp, so any filtering at all, even a rounding change, fails.
    juce::AudioBuffer<float> buffer (2, 777), original;
    fillNoise (buffer);
    original.makeCopyOf (buffer);
    juce::MidiBuffer midi;

    p->processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 777));
}

TEST (FilterBank, BandBackAtZeroStopsFilteringOnceLanded)
{
    auto p = makePrepared();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);
    fillNoise (buffer);

    setParameter (*p, "band-level-07", 6.0f);
    EXPECT_TRUE (p->activeBands[6].load());
    p->processBlock (buffer, midi);

    setParameter (*p, "band-level-07", 0.0f);
    // The band is marked inactive at once, even though it is still gliding.
    EXPECT_FALSE (p->activeBands[6].load());

    // The band glides back to unity first and rings out, then leaves the cascade.
    for (int done = 0; done < p->getGlideLength() + (int) (Processor::ringOutSeconds * 48000.0); done += 256)
    {
        // A new seed for each block keeps the cascade seeing fresh noise while it rings out.
        fillNoise (buffer, done);
        p->processBlock (buffer, midi);
    }

    juce::AudioBuffer<float> original;
    fillNoise (buffer, 3);
    original.makeCopyOf (buffer);
    p->processBlock (buffer, midi);

    // Bit-equal output shows that the band no longer filters at all.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 256));
}

TEST (FilterBank, NewSampleRateKeepsTheSetResponse)
{
    auto p = makePrepared (44100.0);
    setParameter (*p, "band-level-13", 6.0f);
    EXPECT_NEAR (measure (*p, Probe::sine, 734.93, 44100.0), 6.0, 0.02);

    // Preparing at a new rate must recompute the coefficients, so the bell still peaks at +6 dB.
    p->prepareToPlay (96000.0, 512);
    EXPECT_NEAR (measure (*p, Probe::sine, 734.93, 96000.0), 6.0, 0.02);
    EXPECT_EQ (p->bands[12]->sampleRate, 96000.0);
}

TEST (FilterBank, OneFilterPerChannel)
{
    for (int channels : { 1, 2 })
    {
        auto p = makePrepared (rate, channels);

        for (auto& band : p->bands)
            EXPECT_EQ ((int) band->filters.size(), channels);
    }
}

TEST (FilterBank, MonoMatchesEachStereoChannel)
{
    auto mono = makePrepared (rate, 1);
    auto stereo = makePrepared (rate, 2);

    for (auto* p : { mono.get(), stereo.get() })
        for (int b = 0; b < 24; b += 3)
            setParameter (*p, ids::bandLevel (b), (float) (b % 7) - 3.0f);

    juce::AudioBuffer<float> m (1, 1000), s (2, 1000);
    fillNoise (m, 11);
    // Both stereo channels get the mono signal, so each must match the mono output exactly.
    s.copyFrom (0, 0, m, 0, 0, 1000);
    s.copyFrom (1, 0, m, 0, 0, 1000);
    juce::MidiBuffer midi;
    mono->processBlock (m, midi);
    stereo->processBlock (s, midi);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (m.getReadPointer (0), s.getReadPointer (c), sizeof (float) * 1000));
}

TEST (FilterBank, CoefficientsMatchTheFrameworkFormulas)
{
    const auto check = [] (const BiquadCoefficients& ours, const juce::IIRCoefficients& theirs)
    {
        // The framework's array holds b0, b1, b2, a1 and a2 in that order, and the comparison is
        // exact.
        EXPECT_EQ (ours.b0, theirs.coefficients[0]);
        EXPECT_EQ (ours.b1, theirs.coefficients[1]);
        EXPECT_EQ (ours.b2, theirs.coefficients[2]);
        EXPECT_EQ (ours.a1, theirs.coefficients[3]);
        EXPECT_EQ (ours.a2, theirs.coefficients[4]);
    };

    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (float g : { 1.58e-4f, 0.5f, 1.0f, 1.9953f, 12.59f })
        {
            const double q = EqBand::defaultQ;
            check (BiquadCoefficients::lowShelf (sr, 20.0, q, g), juce::IIRCoefficients::makeLowShelf (sr, 20.0, q, g));
            check (BiquadCoefficients::highShelf (sr, 20000.0, q, g), juce::IIRCoefficients::makeHighShelf (sr, 20000.0, q, g));
            check (BiquadCoefficients::peak (sr, 734.93, q, g), juce::IIRCoefficients::makePeakFilter (sr, 734.93, q, g));

            // With the angle worked out once beforehand, as gliding bands use them.
            check (BiquadCoefficients::lowShelf (FilterAngle::of (sr, 20.0), q, g), juce::IIRCoefficients::makeLowShelf (sr, 20.0, q, g));
            check (BiquadCoefficients::highShelf (FilterAngle::of (sr, 20000.0), q, g), juce::IIRCoefficients::makeHighShelf (sr, 20000.0, q, g));
            check (BiquadCoefficients::peak (FilterAngle::of (sr, 734.93), q, g), juce::IIRCoefficients::makePeakFilter (sr, 734.93, q, g));
        }
}

TEST (FilterBank, BandFrequenciesAndShapes)
{
    // The bands run from 20 Hz to 20 kHz; index 12 is the 734.93 Hz centre used by the response
    // tests.
    EXPECT_FLOAT_EQ (ts::dsp::frequencyBands.front(), 20.0f);
    EXPECT_NEAR (ts::dsp::frequencyBands[12], 734.93f, 0.01f);
    EXPECT_NEAR (ts::dsp::frequencyBands.back(), 20000.0f, 0.01f);

    Processor p;
    EXPECT_EQ (p.bands.front()->shape, BandShape::LowShelf);
    EXPECT_EQ (p.bands.back()->shape, BandShape::HighShelf);

    // Every band between the two ends is a bell.
    for (int b = 1; b < 23; ++b)
        EXPECT_EQ (p.bands[(size_t) b]->shape, BandShape::Peak);
}

TEST (FilterBank, NonFiniteInputDoesNotLatch)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto p = makePrepared();
        setParameter (*p, "band-level-05", 9.0f);
        setParameter (*p, "band-level-20", -4.0f);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 512);

        fillNoise (buffer);
        // One bad sample per channel, at different positions.
        buffer.setSample (0, 100, bad);
        buffer.setSample (1, 300, bad);
        p->processBlock (buffer, midi);

        fillNoise (buffer, 9);
        // A second, clean block must come out finite, which shows that the bad value has left the
        // filter state.
        p->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "channel " << c << " sample " << i;
    }
}
