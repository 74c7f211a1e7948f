// Listening to one band: the band-pass over its region, the fades in and out without a
// click, and nothing done while no one listens.

#include "core/dsp/BandListen.h"
#include "core/dsp/FrequencyBands.h"

#include "../support/ListenMeasure.h"
#include "../support/SignalTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
constexpr double rate = 48000.0;
// Band numbers here start at 0, as the stage takes them; failure messages print band + 1.
constexpr int bandNear1kHz = 13; // 985 Hz

// Pink noise played twice through the stage listening to `band`: the second pass.
juce::AudioBuffer<float> listenToPinkNoise (int band)
{
    juce::AudioBuffer<float> noise (2, aliasingPoints);
    fillPinkNoise (noise, rate);
    BandListen stage;
    stage.prepare (rate, 2);
    // playTwice feeds the noise in 512-sample blocks twice and returns the second pass, so the
    // stage has had a whole pass to settle and fade in before anything is measured.
    return playTwice (noise, 512, [&] (juce::AudioBuffer<float>& block) { stage.process (block, band); });
}
} // namespace

class BandListenRegion : public testing::TestWithParam<int> {};

TEST_P (BandListenRegion, PinkNoiseComesOutWithinTheBandsRegion)
{
    const int band = GetParam();
    const auto out = listenToPinkNoise (band);

    // Each channel must keep over 90% of its power inside the band's region.
    for (int c = 0; c < 2; ++c)
        EXPECT_GT (bandRegionShare (out.getReadPointer (c), out.getNumSamples(), rate, band), 0.9) << "band " << band + 1;
}

// The lowest two bands, the top three and a few in between, so both ends of the range are covered.
INSTANTIATE_TEST_SUITE_P (Bands, BandListenRegion, testing::Values (0, 1, 6, bandNear1kHz, 21, 22, 23));

TEST (BandListen, ABellPassesItsCentreAndIsHalfPowerAtItsEdges)
{
    // The ratio between neighbouring centres when 23 equal log steps span a factor of 1000: about
    // 1.350. Its square root, about 1.162, puts hz / sqrt (spacing) half a step below the centre.
    const double spacing = std::pow (1000.0, 1.0 / 23.0);

    for (int band : { 1, 6, bandNear1kHz, 20 })
    {
        const double hz = ts::dsp::frequencyBands[(size_t) band];
        // design and powerGain are static, so the bell is checked at 96 kHz without preparing a
        // stage.
        const auto d = BandListen::design (band, 96000.0);
        EXPECT_NEAR (BandListen::powerGain (d, hz, 96000.0), 1.0, 1.0e-6) << band;
        // The power gain is 1 at the centre and 0.5 (within 0.03) half a band step below it, where
        // the bell ends.
        EXPECT_NEAR (BandListen::powerGain (d, hz / std::sqrt (spacing), 96000.0), 0.5, 0.03) << band;
    }
}

// Starting, stopping and moving to another band fade: a 1 kHz sine never clicks.
struct ListenChange
{
    const char* name;
    // -1 means no band is listened to.
    int before, after;
};

class BandListenFades : public testing::TestWithParam<ListenChange> {};

TEST_P (BandListenFades, NoClick)
{
    const auto& c = GetParam();
    BandListen stage;
    // The stage runs at ClickProbe's own rate, not at the file's 48 kHz.
    stage.prepare (ClickProbe::sampleRate, 2);
    int requested = c.before;
    // The first lambda filters each block with whatever band is requested at that moment; the
    // second is what the probe calls to make the change.
    const auto result = ClickProbe::run ([&] (juce::AudioBuffer<float>& b) { stage.process (b, requested); },
                                         [&] { requested = c.after; });
    // A click ratio under 2 counts as no click, and getBand must end on the new request, so the
    // change was actually made.
    EXPECT_LT (result.clickRatio, 2.0) << c.name;
    EXPECT_EQ (stage.getBand(), c.after) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Changes, BandListenFades,
                          testing::Values (ListenChange { "start", -1, bandNear1kHz },
                                           ListenChange { "stop", bandNear1kHz, -1 },
                                           ListenChange { "move", bandNear1kHz, bandNear1kHz - 1 }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (BandListen, LeavesTheSoundAloneWhenNoOneListensAndOnceFadedOut)
{
    BandListen stage;
    stage.prepare (rate, 2);
    juce::AudioBuffer<float> input (2, 512);
    fillNoise (input);

    // Each call copies the same input, processes it with no band requested, and reports whether
    // every sample came back exactly the same.
    const auto passesUnchanged = [&]
    {
        juce::AudioBuffer<float> block (input);
        stage.process (block, -1);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (block.getSample (c, i) != input.getSample (c, i))
                    return false;

        return true;
    };

    // Before any band has been heard, nothing at all is done to the audio.
    EXPECT_TRUE (passesUnchanged());

    juce::AudioBuffer<float> block (input);
    // One block listening to band 6 makes it the current band; every later call requests -1 and so
    // begins the fade out.
    stage.process (block, 6);
    EXPECT_EQ (stage.getBand(), 6);

    // The fade out takes 20 ms (960 samples): two blocks.
    EXPECT_FALSE (passesUnchanged());
    // The second fade block's result is not checked; only after both blocks (1024 samples, at
    // least 960) has the band gone.
    passesUnchanged();
    EXPECT_EQ (stage.getBand(), -1);
    // Once faded out, the stage again passes audio untouched.
    EXPECT_TRUE (passesUnchanged());
}
