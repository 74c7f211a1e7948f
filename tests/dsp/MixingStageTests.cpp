// The mixing stage around the bands with a path that simply doubles what it is given, the
// pink-noise power gain of the band stage, and the level feed.

#include "core/dsp/CascadeResponse.h"
#include "core/dsp/LevelMeter.h"
#include "core/dsp/MixingStage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelmoria;

namespace
{
// Doubles every channel it is given; remembers how many channels it was last given.
struct Doubling : MixingStage::Path
{
    void process (juce::AudioBuffer<float>& channels) noexcept override
    {
        lastChannels = channels.getNumChannels();

        for (int c = 0; c < channels.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (channels.getWritePointer (c), 2.0f, channels.getNumSamples());
    }

    void mixChannelStates (int, int, float, int, float) noexcept override { ++stateMixes; }

    int lastChannels = 0, stateMixes = 0;
};

juce::AudioBuffer<float> leftOnly (int n)
{
    juce::AudioBuffer<float> b (2, n);
    b.clear();

    for (int i = 0; i < n; ++i)
        b.setSample (0, i, std::sin (0.01f * (float) i));

    return b;
}
} // namespace

// L only through each mode, with a path that doubles: the mode's part is doubled and the
// rest is left, rebuilt into left and right. Modes other than stereo run one channel.
struct RoutingCase
{
    StereoMode mode;
    float left, right; // output per unit of input on the left
    int pathChannels;
};

class MixingStageRouting : public testing::TestWithParam<RoutingCase> {};

TEST_P (MixingStageRouting, DoublesTheModesPartOnly)
{
    const auto& c = GetParam();
    MixingStage stage;
    stage.prepare (48000.0, 2, 256);
    Doubling path;
    MixingStage::Settings settings;
    settings.mode = c.mode;

    auto buffer = leftOnly (1000); // more than the stage's scratch holds at once
    const auto input = buffer;
    stage.process (buffer, settings, path);

    EXPECT_EQ (path.lastChannels, c.pathChannels);

    for (int i = 0; i < 1000; i += 37)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), c.left * input.getSample (0, i)) << i;
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), c.right * input.getSample (0, i)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, MixingStageRouting, testing::Values (
    RoutingCase { StereoMode::stereo, 2.0f, 0.0f, 2 },
    RoutingCase { StereoMode::mid, 1.5f, 0.5f, 1 },
    RoutingCase { StereoMode::side, 1.5f, -0.5f, 1 },
    RoutingCase { StereoMode::left, 2.0f, 0.0f, 1 },
    RoutingCase { StereoMode::right, 1.0f, 0.0f, 1 }));

// A mode change runs both modes for the fade (and hands the filter states over twice: to
// the new mode's channels at the start, down to the first channels at the end).
TEST (MixingStage, ModeChangeRunsBothModesForTheFade)
{
    MixingStage stage;
    stage.prepare (48000.0, 2, 512);
    Doubling path;
    MixingStage::Settings settings;
    auto buffer = leftOnly (512);
    stage.process (buffer, settings, path);
    EXPECT_EQ (path.lastChannels, 2);

    settings.mode = StereoMode::mid;
    buffer = leftOnly (512);
    stage.process (buffer, settings, path);
    EXPECT_EQ (path.lastChannels, 3) << "stereo and mid side by side";
    EXPECT_EQ (path.stateMixes, 1);

    // The fade is 960 samples at 48 kHz: over within the second block.
    buffer = leftOnly (512);
    stage.process (buffer, settings, path);
    EXPECT_EQ (path.stateMixes, 2);

    buffer = leftOnly (512);
    const auto input = buffer;
    stage.process (buffer, settings, path);
    EXPECT_EQ (path.lastChannels, 1);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 300), 0.5f * input.getSample (0, 300));
}

// A mono bus goes through as it is, whatever the mode.
TEST (MixingStage, MonoIgnoresTheMode)
{
    MixingStage stage;
    stage.prepare (48000.0, 1, 512);
    Doubling path;
    MixingStage::Settings settings;
    settings.mode = StereoMode::side;
    juce::AudioBuffer<float> buffer (1, 512);
    buffer.clear();
    buffer.setSample (0, 7, 0.25f);
    stage.process (buffer, settings, path);
    EXPECT_EQ (path.lastChannels, 1);
    EXPECT_EQ (buffer.getSample (0, 7), 0.5f);
}

// The output level lands exactly on its gain, also over blocks larger than the scratch.
TEST (MixingStage, OutputLevelLandsOnItsGain)
{
    MixingStage stage;
    stage.prepare (48000.0, 2, 64);
    Doubling path;
    MixingStage::Settings settings;
    settings.outputDecibels = -6.0f;
    juce::AudioBuffer<float> buffer (2, 3000);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, 3000);

    stage.process (buffer, settings, path); // the first block takes the level at once
    EXPECT_EQ (buffer.getSample (0, 0), 0.5f * std::pow (10.0f, -0.3f));
    EXPECT_EQ (buffer.getSample (1, 2999), 0.5f * std::pow (10.0f, -0.3f));
}

//==============================================================================
// The pink-noise power gain is the mean of the squared magnitude over a logarithmic
// frequency axis: worked out here from the response in dB on a far finer grid.
TEST (CascadeResponse, PinkPowerGainIsTheLogAxisMeanOfThePower)
{
    const CascadeResponse response (48000.0);
    std::array<float, CascadeResponse::numBands> gains {};
    gains.fill (1.0f);
    EXPECT_EQ (response.pinkPowerGainDecibels (gains), 0.0);

    juce::Random random (3);

    for (auto& g : gains)
        g = std::pow (10.0f, (random.nextFloat() * 32.0f - 16.0f) / 20.0f);

    std::vector<double> frequencies;
    const int points = 20000;

    for (int i = 0; i < points; ++i)
        frequencies.push_back (20.0 * std::pow (1000.0, (i + 0.5) / points));

    double sum = 0.0;

    for (const auto db : response.decibels (gains, frequencies))
        sum += std::pow (10.0, db / 10.0);

    EXPECT_NEAR (response.pinkPowerGainDecibels (gains), 10.0 * std::log10 (sum / points), 0.02);
}

//==============================================================================
// A reader polls about 20 times a second, and may run late. Whatever the rate and the
// block size, an over that comes a good while after a reading is still caught, and the
// feed stops measuring once nobody has read it for longer than its window.
TEST (LevelMeter, CatchesAnOverLongAfterAReadingAtAnyRateAndBlockSize)
{
    struct Case { double rate; int blockSize; };

    for (const auto c : { Case { 44100.0, 4096 }, Case { 48000.0, 32 }, Case { 192000.0, 32 }, Case { 384000.0, 16 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.blockSize) + "-sample blocks");
        LevelMeter meter;
        meter.prepare (c.rate);
        juce::AudioBuffer<float> silence (2, c.blockSize), over (2, c.blockSize);
        silence.clear();
        over.clear();
        over.setSample (0, c.blockSize / 2, 1.25f);

        meter.take();
        const auto blocksIn = [&] (double seconds) { return (int) std::ceil (seconds * c.rate / c.blockSize); };

        for (int k = blocksIn (0.2); --k >= 0;)
            meter.measure (silence, c.blockSize);

        meter.measure (over, c.blockSize);
        const auto late = meter.take();
        EXPECT_TRUE (late.over) << "an over 200 ms after a reading";
        EXPECT_EQ (late.peak, 1.25f);

        for (int k = blocksIn (LevelMeter::secondsPerReading) + 1; --k >= 0;)
            meter.measure (silence, c.blockSize);

        meter.measure (over, c.blockSize);
        EXPECT_FALSE (meter.take().over) << "unread for longer than the window: nothing is measured";
    }
}

TEST (LevelMeter, HoldsThePeakUntilTaken)
{
    LevelMeter meter;
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    block.setSample (1, 5, -0.75f);
    meter.measure (block, 64);
    EXPECT_EQ (meter.take().peak, 0.0f) << "unread, nothing is measured";

    meter.measure (block, 64);

    EXPECT_EQ (meter.take().peak, 0.75f) << "after a reading, the next blocks are";
    block.setSample (1, 5, -0.9f);
    meter.measure (block, 64);

    EXPECT_EQ (meter.take().peak, 0.9f);
    meter.take();

    meter.add (0.25f);
    meter.add (0.5f);
    meter.add (0.125f);

    auto r = meter.take();
    EXPECT_EQ (r.peak, 0.5f);
    EXPECT_FALSE (r.over);

    meter.add (1.0f);
    EXPECT_FALSE (meter.take().over) << "full scale is not over";

    meter.add (1.001f);
    meter.add (std::nanf (""));
    r = meter.take();
    EXPECT_TRUE (r.over);
    EXPECT_GE (r.peak, 1.001f);

    r = meter.take();
    EXPECT_EQ (r.peak, 0.0f);
    EXPECT_FALSE (r.over);
}
