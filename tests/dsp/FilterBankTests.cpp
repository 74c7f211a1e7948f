// The band stage on its own, without the processor or its parameters: what the processor
// builds on. Gains are set as the processor sets them, as linear target gains per band.

#include "core/dsp/FilterBank.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace pelmoria;

// The responses are those of single-precision coefficients: near 0 Hz a section's gain
// carries their rounding (about 0.02 dB for the 20 Hz shelf at 48 kHz), so the edge
// probes allow for it.
namespace
{
// Default rate for makeBank and measure; BandBackAtUnityStopsFilteringOnceRungOut also turns
// ringOutSeconds into samples with it, so that test assumes its bank runs at this rate.
constexpr double rate = 48000.0;

// Decibels to linear amplitude: +6 dB gives about 1.995, -6 dB about 0.501, and 0 dB exactly 1,
// the unity gain.
float linear (float db) { return std::pow (10.0f, db / 20.0f); }

/** A bank prepared for a rate and channel count, with band levels (index, dB) in place
    from the first block. */
std::unique_ptr<FilterBank> makeBank (std::initializer_list<std::pair<int, float>> levels = {}, double sampleRate = rate,
                                      int channels = 2)
{
    auto bank = std::make_unique<FilterBank>();
    bank->prepare (sampleRate, channels);

    for (const auto& [band, db] : levels)
        bank->setTargetGain (band, linear (db));

    // Lets the targets just set hold from the first processed block instead of gliding in, as a
    // target set while playing does.
    bank->startOnNextBlock();
    return bank;
}

// dc and nyquist fill the input through fillEdge and ignore the frequency, which their cases pass
// as 0; sine fills a tone at that frequency.
enum class Probe { dc, nyquist, sine };

double measure (FilterBank& bank, Probe probe, double hz, double sampleRate = rate)
{
    juce::AudioBuffer<float> input (2, (int) sampleRate); // one second

    if (probe == Probe::sine)
        test::fillSine (input, hz, sampleRate);
    else
        test::fillEdge (input, probe == Probe::nyquist);

    // The same bank runs every buffer the lambda is given, so its filter state carries over from
    // one call to the next.
    return test::measureGainDb (input, 512, [&] (auto& b) { bank.process (b); });
}

// Compares raw bytes, so only bit-identical samples pass, and 0.0 against -0.0 would fail. Buffers
// of different lengths fail before any bytes are read.
bool sameSamples (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
{
    return a.getNumSamples() == b.getNumSamples()
        && std::memcmp (a.getReadPointer (channelA), b.getReadPointer (channelB), sizeof (float) * (size_t) a.getNumSamples()) == 0;
}

struct ResponseCase
{
    const char* name;
    int band;
    float db;
    Probe probe;
    double hz;
    double expectedDb;
    double toleranceDb;
};

class FilterBankResponse : public testing::TestWithParam<ResponseCase> {};
} // namespace

TEST_P (FilterBankResponse, Measured)
{
    const auto& c = GetParam();
    auto bank = makeBank ({ { c.band, c.db } });
    EXPECT_NEAR (measure (*bank, c.probe, c.hz), c.expectedDb, c.toleranceDb);
}

// Shelves reach their level at the edge they face and stay near 0 dB on the far side; the bell
// reaches its level at band 12's centre, 734.93 Hz, and stays within 0.005 dB of unity at both
// edges.
INSTANTIATE_TEST_SUITE_P (Bands, FilterBankResponse, testing::Values (
    ResponseCase { "LowShelfLiftsTowardsDc",      0,  6.0f,  Probe::dc,      0.0,    6.0, 0.05 },
    ResponseCase { "LowShelfLeavesTop",           0,  6.0f,  Probe::sine,    5000.0, 0.0, 0.05 },
    ResponseCase { "HighShelfCutsTowardsNyquist", 23, -6.0f, Probe::nyquist, 0.0,   -6.0, 0.01 },
    ResponseCase { "HighShelfLeavesBottom",       23, -6.0f, Probe::sine,    100.0,  0.0, 0.05 },
    ResponseCase { "BellPeaksAtItsCentre",        12, 6.0f,  Probe::sine,    734.93, 6.0, 0.02 },
    ResponseCase { "BellLittleFarBelow",          12, 6.0f,  Probe::sine,    60.0,   0.0, 0.15 },
    ResponseCase { "BellLittleFarAbove",          12, 6.0f,  Probe::sine,    9000.0, 0.0, 0.15 },
    ResponseCase { "BellAtDcIsUnity",             12, 6.0f,  Probe::dc,      0.0,    0.0, 0.005 },
    ResponseCase { "BellAtNyquistIsUnity",        12, 6.0f,  Probe::nyquist, 0.0,    0.0, 0.005 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A cut and two boosts in different bands, each probed at its own centre from frequencyBands; the
// failure message numbers bands from 1.
TEST (FilterBank, ABandsTargetGainIsItsGainAtItsCentre)
{
    struct Case { int band; float db; };

    for (const auto& c : { Case { 12, 6.0f }, Case { 5, -9.0f }, Case { 20, 12.0f } })
    {
        auto bank = makeBank ({ { c.band, c.db } });
        EXPECT_TRUE (bank->isBandActive (c.band));
        EXPECT_NEAR (measure (*bank, Probe::sine, ts::dsp::frequencyBands[(size_t) c.band]), c.db, 0.05) << "band " << c.band + 1;
    }
}

// No levels are set, so every band is at unity, and even the odd length of 777 samples has to pass
// bit for bit.
TEST (FilterBank, AtUnityTheAudioPassesBitForBit)
{
    auto bank = makeBank();
    juce::AudioBuffer<float> buffer (2, 777), original;
    test::fillNoise (buffer);
    original.makeCopyOf (buffer);
    bank->process (buffer);

    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameSamples (buffer, c, original, c)) << "channel " << c;
}

// Each 480-sample block is half the 960-sample glide. Silence runs first so the bank is already
// playing; after one block the band still glides, and after two it has stopped exactly on 2.0,
// checked with == rather than near.
TEST (FilterBank, ATargetSetWhilePlayingGlidesThere)
{
    auto bank = makeBank();
    EXPECT_EQ (bank->getGlideLength(), 960); // 20 ms at 48 kHz

    juce::AudioBuffer<float> buffer (2, 480);
    buffer.clear();
    bank->process (buffer);
    bank->setTargetGain (12, 2.0f);
    bank->process (buffer);
    EXPECT_TRUE (bank->getBand (12).isGliding()) << "half-way after 10 ms";
    bank->process (buffer);
    EXPECT_FALSE (bank->getBand (12).isGliding());
    EXPECT_EQ (bank->getBand (12).getLastGain(), 2.0f);
}

TEST (FilterBank, BandBackAtUnityStopsFilteringOnceRungOut)
{
    auto bank = makeBank();
    juce::AudioBuffer<float> buffer (2, 256);
    test::fillNoise (buffer);

    bank->setTargetGain (6, linear (6.0f));
    EXPECT_TRUE (bank->isBandActive (6));
    bank->process (buffer);

    bank->setTargetGain (6, 1.0f);
    // isBandActive turns false as soon as the target is unity, before the band has glided back or
    // rung out.
    EXPECT_FALSE (bank->isBandActive (6));

    // The band glides back to unity first and rings out, then leaves the cascade.
    for (int done = 0; done < bank->getGlideLength() + (int) (FilterBank::ringOutSeconds * rate); done += 256)
    {
        // Runs 960 samples plus ringOutSeconds times 48000, rounded up to whole 256-sample blocks,
        // with fillNoise given each block's start.
        test::fillNoise (buffer, done);
        bank->process (buffer);
    }

    juce::AudioBuffer<float> original;
    test::fillNoise (buffer, 3);
    original.makeCopyOf (buffer);
    bank->process (buffer);

    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameSamples (buffer, c, original, c)) << "channel " << c;
}

// Preparing starts every band afresh at unity; whoever owns the bank hands it the
// targets again (the processor does so from its parameters).
TEST (FilterBank, ANewSampleRateGivesTheSameResponseAtTheNewRate)
{
    // 734.93 Hz stays band 12's centre whatever the rate, so the same +6 dB peak must appear at
    // 44.1 kHz and at 96 kHz.
    auto bank = makeBank ({ { 12, 6.0f } }, 44100.0);
    EXPECT_NEAR (measure (*bank, Probe::sine, 734.93, 44100.0), 6.0, 0.02);

    bank->prepare (96000.0, 2);
    bank->setTargetGain (12, linear (6.0f));
    bank->startOnNextBlock();
    EXPECT_NEAR (measure (*bank, Probe::sine, 734.93, 96000.0), 6.0, 0.02);
    EXPECT_EQ (bank->getBand (12).getSampleRate(), 96000.0);
}

TEST (FilterBank, OneFilterPerChannel)
{
    for (int channels : { 1, 2 })
    {
        auto bank = makeBank ({}, rate, channels);

        for (int b = 0; b < FilterBank::numBands; ++b)
            EXPECT_EQ (bank->getBand (b).getNumFilters(), channels);
    }
}

TEST (FilterBank, MonoMatchesEachStereoChannel)
{
    std::vector<std::pair<int, float>> levels;

    // Bands 0, 3, ... 21 get (b % 7) - 3 dB: -3, 0, 3, -1, 2, -2, 1 and -3, so band 3 is left at
    // unity.
    for (int b = 0; b < 24; b += 3)
        levels.emplace_back (b, (float) (b % 7) - 3.0f);

    auto mono = makeBank ({}, rate, 1);
    auto stereo = makeBank ({}, rate, 2);

    for (auto* bank : { mono.get(), stereo.get() })
    {
        for (const auto& [band, db] : levels)
            bank->setTargetGain (band, linear (db));

        bank->startOnNextBlock();
    }

    juce::AudioBuffer<float> m (1, 1000), s (2, 1000);
    test::fillNoise (m, 11);
    s.copyFrom (0, 0, m, 0, 0, 1000);
    s.copyFrom (1, 0, m, 0, 0, 1000);
    mono->process (m);
    stereo->process (s);

    // Each stereo channel must equal the mono output bit for bit, since both were fed the same
    // noise.
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameSamples (m, 0, s, c)) << "channel " << c;
}

TEST (FilterBank, BandFrequenciesAndShapes)
{
    EXPECT_FLOAT_EQ (ts::dsp::frequencyBands.front(), 20.0f);
    EXPECT_NEAR (ts::dsp::frequencyBands[12], 734.93f, 0.01f);
    EXPECT_NEAR (ts::dsp::frequencyBands.back(), 20000.0f, 0.01f);

    // Shapes are checked on a bank that was never prepared, so they are in place before any
    // prepare.
    FilterBank bank;
    EXPECT_EQ (bank.getBand (0).shape, BandShape::LowShelf);
    EXPECT_EQ (bank.getBand (23).shape, BandShape::HighShelf);

    for (int b = 1; b < 23; ++b)
        EXPECT_EQ (bank.getBand (b).shape, BandShape::Peak);
}

// A fresh bank per bad value. One NaN or infinity per channel goes into a first block whose output
// is not checked; then clean noise must come out finite everywhere, so the bad value does not stay
// in the filter states.
TEST (FilterBank, NonFiniteInputDoesNotLatch)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto bank = makeBank ({ { 4, 9.0f }, { 19, -4.0f } });
        juce::AudioBuffer<float> buffer (2, 512);

        test::fillNoise (buffer);
        buffer.setSample (0, 100, bad);
        buffer.setSample (1, 300, bad);
        bank->process (buffer);

        test::fillNoise (buffer, 9);
        bank->process (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "channel " << c << " sample " << i;
    }
}

// At 32 kHz half the rate is 16 kHz: band 23 stays inactive at a target of 4.0, about +12 dB,
// while band 22 at the same target is active.
TEST (FilterBank, BandsAboveHalfTheRateStayOut)
{
    FilterBank bank;
    bank.prepare (32000.0, 1);
    bank.setTargetGain (23, 4.0f);
    EXPECT_FALSE (bank.isBandActive (23));
    bank.setTargetGain (22, 4.0f);
    EXPECT_TRUE (bank.isBandActive (22));
}
