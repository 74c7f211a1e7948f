// The band stage as the processor drives it: band levels and range dials mapped to band
// gains, the response heard through processBlock, and what prepareToPlay keeps. The band
// stage itself is tested on its own in tests/dsp.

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
    juce::AudioBuffer<float> input (2, (int) sampleRate); // one second

    if (probe == Probe::sine)
        fillSine (input, hz, sampleRate);
    else
        fillEdge (input, probe == Probe::nyquist);

    juce::MidiBuffer midi;
    return measureGainDb (input, 512, [&] (auto& b) { p.processBlock (b, midi); });
}

class ParameterResponse : public testing::TestWithParam<ResponseCase> {};
} // namespace

TEST_P (ParameterResponse, MeasuredThroughProcessBlock)
{
    const auto& c = GetParam();
    auto p = makePrepared (rate);

    for (const auto& [id, value] : c.settings)
        setParameter (*p, id, value);

    EXPECT_NEAR (measure (*p, c.probe, c.hz), c.expectedDb, c.toleranceDb);
}

INSTANTIATE_TEST_SUITE_P (Settings, ParameterResponse, testing::Values (
    ResponseCase { "BandLevelLiftsItsBell",        { { "band-level-13", 6.0f } },  Probe::sine,    734.93, 6.0, 0.02 },
    ResponseCase { "HighShelfLevelCutsNyquist",    { { "band-level-24", -6.0f } }, Probe::nyquist, 0.0,   -6.0, 0.01 },
    ResponseCase { "MidsDialLeavesDc",             { { "mids", 6.0f } },           Probe::dc,      0.0,    0.0, 0.005 },
    ResponseCase { "MidsDialLeavesNyquist",        { { "mids", 6.0f } },           Probe::nyquist, 0.0,    0.0, 0.005 },
    ResponseCase { "LowsDialMovesLowShelf",        { { "lows", -6.0f } },          Probe::dc,      0.0,   -6.0, 0.1 },
    ResponseCase { "DialAddsToBand",               { { "band-level-01", 4.0f }, { "lows", 2.0f } }, Probe::dc, 0.0, 6.0, 0.1 },
    ResponseCase { "OppositeDialCancelsBand",      { { "band-level-01", 3.0f }, { "lows", -3.0f } }, Probe::dc, 0.0, 0.0, 0.1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ProcessorBandStage, RangeDialTiltsOnlyItsOwnBands)
{
    auto p = makePrepared();
    setParameter (*p, "mids", 6.0f);

    for (int b = 0; b < 24; ++b)
    {
        const bool mid = b >= 9 && b <= 15;
        EXPECT_EQ (p->getFilterBank().isBandActive (b), mid) << "band index " << b;
        EXPECT_NEAR (p->getFilterBank().getTargetGain (b), mid ? std::pow (10.0f, 0.3f) : 1.0f, 1e-5f) << "band index " << b;
    }

    EXPECT_GT (measure (*p, Probe::sine, 734.93), 6.0);
}

TEST (ProcessorBandStage, DefaultsPassAudioBitExact)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer (2, 777), original;
    fillNoise (buffer);
    original.makeCopyOf (buffer);
    juce::MidiBuffer midi;

    p->processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 777));
}

TEST (ProcessorBandStage, NewSampleRateKeepsTheSetResponse)
{
    auto p = makePrepared (44100.0);
    setParameter (*p, "band-level-13", 6.0f);
    EXPECT_NEAR (measure (*p, Probe::sine, 734.93, 44100.0), 6.0, 0.02);

    p->prepareToPlay (96000.0, 512);
    EXPECT_NEAR (measure (*p, Probe::sine, 734.93, 96000.0), 6.0, 0.02);
    EXPECT_EQ (p->getFilterBank().getBand (12).getSampleRate(), 96000.0);
}
