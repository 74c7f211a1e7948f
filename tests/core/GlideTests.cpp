// Gain changes glide: a jump of a band's gain, from any source, reaches its new
// response without a click, and lands on exactly the response the gain prescribes.

#include "ProcessorTestUtils.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
constexpr double rate = ClickProbe::sampleRate;

// Factory programs: a flat one, and one that cuts everything above the low mids hard.
constexpr int flatProgram = 265;
constexpr int lowPassProgram = 270;

void setLevels (Processor& p, int firstBand, int lastBand, float db)
{
    for (int b = firstBand; b <= lastBand; ++b)
        setParameter (p, ids::bandLevel (b), db);
}

void expectPrescribedCoefficients (Processor& p)
{
    for (size_t b = 0; b < (size_t) Processor::numBands; ++b)
    {
        const auto& band = p.getFilterBank().getBand ((int) b);
        const auto expected = band.makeCoefficients (p.getFilterBank().getTargetGain ((int) b));
        EXPECT_FALSE (band.isGliding()) << "band index " << b;
        EXPECT_TRUE (band.getCoefficients() == expected) << "band index " << b;

        for (int c = 0; c < band.getNumFilters(); ++c)
            EXPECT_TRUE (band.getFilter (c).getCoefficients() == expected) << "band index " << b;
    }
}

void process (Processor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Plays noise through the processor in blocks for about `seconds`.
void play (Processor& p, double seconds, int blockSize = 512, int seed = 1)
{
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int done = 0; done < (int) (seconds * rate); done += blockSize)
    {
        fillNoise (buffer, seed++);
        process (p, buffer);
    }
}

struct JumpCase
{
    const char* name;
    std::function<void (Processor&)> before, jump;
    bool clicksAtOnce = true; // back to flat at once, the filters ring out from their states and soften the jump
};

const std::vector<JumpCase>& jumps()
{
    static const std::vector<JumpCase> cases {
        { "SixteenBandsToTheFloor", [] (Processor&) {}, [] (Processor& p) { setLevels (p, 0, 15, -16.0f); } },
        { "SixteenBandsBackToFlat", [] (Processor& p) { setLevels (p, 0, 15, -16.0f); },
                                    [] (Processor& p) { setLevels (p, 0, 15, 0.0f); }, false },
        { "MidsDialAcrossItsRange", [] (Processor& p) { setParameter (p, "mids", 6.0f); },
                                    [] (Processor& p) { setParameter (p, "mids", -6.0f); } },
        { "FlatToLowPassProgram",   [] (Processor& p) { p.setCurrentProgram (flatProgram); },
                                    [] (Processor& p) { p.setCurrentProgram (lowPassProgram); } },
        { "RestoredState",          [] (Processor&) {},
                                    [] (Processor& p)
                                    {
                                        Processor source;
                                        setLevels (source, 8, 20, -12.0f);
                                        juce::MemoryBlock saved;
                                        source.getStateInformation (saved);
                                        p.setStateInformation (saved.getData(), (int) saved.getSize());
                                    } },
    };
    return cases;
}

struct GlideSetting
{
    const char* name;
    double seconds;
    bool clickFree;
};

class Jumps : public testing::TestWithParam<std::tuple<JumpCase, GlideSetting>> {};
} // namespace

// With the glide, the largest second difference stays within twice the sine's own;
// switched at once (the glide at its shortest), the same jumps click.
TEST_P (Jumps, ClickOnlyWithoutTheGlide)
{
    const auto& [jump, glide] = GetParam();
    auto p = makePrepared (rate);
    p->setGlideTime (glide.seconds);
    jump.before (*p);
    play (*p, 0.3);

    // Long enough to take in the moment a band back at unity leaves the cascade.
    const auto r = ClickProbe::run ([&] (auto& b) { process (*p, b); }, [&] { jump.jump (*p); }, 32);

    EXPECT_GT (std::abs (r.levelChangeDb), 3.0) << "the jump must be heard";

    if (glide.clickFree)
    {
        EXPECT_LE (r.clickRatio, 2.0);
    }
    else if (jump.clicksAtOnce)
    {
        EXPECT_GT (r.clickRatio, 4.0);
    }

    expectPrescribedCoefficients (*p);
}

INSTANTIATE_TEST_SUITE_P (Glide, Jumps, testing::Combine (
    testing::ValuesIn (jumps()),
    testing::Values (GlideSetting { "Gliding", Processor::glideSeconds, true },
                     GlideSetting { "AtOnce", 0.0, false })),
    [] (const auto& testInfo) { return std::string (std::get<0> (testInfo.param).name) + std::get<1> (testInfo.param).name; });

TEST (Glide, LastsTheGlideTimeAndLandsOnThePrescribedResponse)
{
    auto p = makePrepared (rate);
    const int length = p->getGlideLength();
    EXPECT_EQ (length, (int) std::lround (Processor::glideSeconds * rate));
    play (*p, 0.05);

    setParameter (*p, "band-level-13", 6.0f);
    setParameter (*p, "band-level-24", -9.0f);
    setParameter (*p, "lows", -4.5f);

    // In blocks that do not line up with the glide's segments.
    juce::AudioBuffer<float> buffer (2, length - 1);
    fillNoise (buffer);
    process (*p, buffer);
    EXPECT_TRUE (p->getFilterBank().getBand (12).isGliding());
    EXPECT_FALSE (p->getFilterBank().getBand (12).getCoefficients() == p->getFilterBank().getBand (12).makeCoefficients (p->getFilterBank().getTargetGain (12)));

    buffer.setSize (2, 1, false, false, true);
    process (*p, buffer);
    expectPrescribedCoefficients (*p);

    // The response is the one a processor that never glided has.
    auto landed = makePrepared (rate);
    setParameter (*landed, "band-level-13", 6.0f);
    setParameter (*landed, "band-level-24", -9.0f);
    setParameter (*landed, "lows", -4.5f);
    landed->prepareToPlay (rate, 512);

    for (double hz : { 30.0, 734.93, 15000.0 })
    {
        juce::AudioBuffer<float> sine (2, (int) rate);
        fillSine (sine, hz, rate);
        const auto db = measureGainDb (sine, 512, [&] (auto& b) { process (*p, b); });
        const auto expected = measureGainDb (sine, 512, [&] (auto& b) { process (*landed, b); });
        EXPECT_NEAR (db, expected, 1e-3) << hz << " Hz";
    }
}

TEST (Glide, InterruptedHalfwayContinuesAndLandsOnTheNewest)
{
    auto p = makePrepared (rate);
    ASSERT_NEAR (ClickProbe::blockSize, p->getGlideLength() / 2, 32) << "one block is half a glide";
    int block = 0;

    const auto r = ClickProbe::run ([&] (auto& b)
    {
        // One block into the glide down, the bands are sent up instead.
        if (block++ == ClickProbe::blocksBefore + 1)
            setLevels (*p, 10, 16, 12.0f);

        process (*p, b);
    },
    [&] { setLevels (*p, 10, 16, -16.0f); });

    EXPECT_LE (r.clickRatio, 2.0);
    EXPECT_GT (r.levelChangeDb, 3.0) << "ends on the boost, not the cut";
    expectPrescribedCoefficients (*p);
}

// Between prepareToPlay and the first block no audio has gone through the filters, so
// there is nothing to glide from: a host that prepares, then restores a state or sets
// parameters, starts on the response it set.
TEST (Glide, SettingsMadeBeforeTheFirstBlockApplyAtOnce)
{
    auto p = makePrepared (rate);
    setParameter (*p, "band-level-13", 6.0f);
    p->setCurrentProgram (lowPassProgram);

    juce::AudioBuffer<float> empty (2, 0), one (2, 1);
    process (*p, empty);
    process (*p, one);
    expectPrescribedCoefficients (*p);

    // From then on, changes glide.
    setParameter (*p, "band-level-13", -6.0f);
    process (*p, one);
    EXPECT_TRUE (p->getFilterBank().getBand (12).isGliding());
}

TEST (Glide, NewSampleRateLandsAtOnce)
{
    auto p = makePrepared (44100.0);
    setParameter (*p, "band-level-05", 8.0f);
    setParameter (*p, "highs", -3.0f);
    p->prepareToPlay (96000.0, 512);

    expectPrescribedCoefficients (*p);
    EXPECT_EQ (p->getGlideLength(), (int) std::lround (Processor::glideSeconds * 96000.0));
}

// Once a band has glided back to 0 dB and its filters have rung out, it is out of the
// cascade: the audio passes bit for bit again, after silence or loud noise alike.
TEST (Glide, BandsBackAtUnityPassAudioBitExactOnceRungOut)
{
    struct Case { int band; float level; float signalLevel; };

    for (const auto& c : std::vector<Case> { { 0, 16.0f, 0.5f }, { 6, 6.0f, 0.5f }, { 12, -16.0f, 0.5f },
                                             { 23, 16.0f, 0.5f }, { 0, -16.0f, 0.0f },
                                             { 0, 16.0f, 4.0f }, { 1, 16.0f, 2.0f } })
    {
        auto p = makePrepared (rate);
        setParameter (*p, ids::bandLevel (c.band), c.level);
        play (*p, 0.2);
        setParameter (*p, ids::bandLevel (c.band), 0.0f);

        juce::AudioBuffer<float> buffer (2, 256), original;
        int firstExact = -1;

        for (int k = 0; k < 200 && firstExact < 0; ++k)
        {
            fillNoise (buffer, k);
            buffer.applyGain (2.0f * c.signalLevel);
            original.makeCopyOf (buffer);
            process (*p, buffer);

            if (std::memcmp (buffer.getReadPointer (0), original.getReadPointer (0), sizeof (float) * 256) == 0
                && std::memcmp (buffer.getReadPointer (1), original.getReadPointer (1), sizeof (float) * 256) == 0)
                firstExact = k * 256;
        }

        const auto where = "band index " + std::to_string (c.band) + ", signal " + std::to_string (c.signalLevel);
        ASSERT_GE (firstExact, 0) << where;
        EXPECT_GE (firstExact, p->getGlideLength()) << where;
        EXPECT_LE (firstExact, p->getGlideLength() + (Processor::ringOutSeconds * rate) + 256) << where;
        EXPECT_FALSE (p->getFilterBank().getBand (c.band).isFiltering()) << where;
    }
}
