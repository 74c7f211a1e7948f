// The stereo modes, the output level with auto gain, the bypass and the level lights'
// feed, through the processor as a host drives it.

#include "MessageLoop.h"
#include "ProcessorTestUtils.h"
#include "ProgramLevels.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Plays a whole signal through the processor in blocks; returns what came out. */
juce::AudioBuffer<float> play (Processor& p, const juce::AudioBuffer<float>& input, int block = blockSize)
{
    juce::AudioBuffer<float> output (input), chunk (input.getNumChannels(), block);
    juce::MidiBuffer midi;

    for (int pos = 0; pos < input.getNumSamples(); pos += block)
    {
        const int n = std::min (block, input.getNumSamples() - pos);
        chunk.setSize (input.getNumChannels(), n, false, false, true);

        for (int c = 0; c < input.getNumChannels(); ++c)
            chunk.copyFrom (c, 0, input, c, pos, n);

        p.processBlock (chunk, midi);

        for (int c = 0; c < input.getNumChannels(); ++c)
            output.copyFrom (c, pos, chunk, c, 0, n);
    }

    return output;
}

/** The level in dB of a's channel minus b's over [start, end), against b's RMS there
    (-300 when they are equal to the bit). */
double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int start, int end,
                     double reference = 0.0)
{
    double sum = 0.0;

    for (int i = start; i < end; ++i)
    {
        const double d = (double) a.getSample (channel, i) - b.getSample (channel, i);
        sum += d * d;
    }

    if (sum == 0.0)
        return -300.0;

    const double level = reference > 0.0 ? reference : rms (b, channel, start, end);
    return 20.0 * std::log10 (std::sqrt (sum / (end - start)) / level);
}

juce::AudioBuffer<float> noise (int channels, int samples, int seed = 5)
{
    juce::AudioBuffer<float> b (channels, samples);
    fillNoise (b, seed);
    return b;
}
} // namespace

//==============================================================================
// Which part of the signal the bands act on. An input in the left channel only, or the
// same in both, with band 13 at +12 dB: each mode changes what it acts on and passes
// the rest through to the bit.
struct ModeCase
{
    const char* name;
    const char* mode;
    bool sameInBoth;     // L = R, else L only (R silent)
    bool leftChanges, rightChanges;
};

class StereoModes : public testing::TestWithParam<ModeCase> {};

TEST_P (StereoModes, ActOnTheirPartAndPassTheRest)
{
    const auto& c = GetParam();
    auto p = makePrepared (rate);
    setParameter (*p, ids::bandLevel (12), 12.0f);
    setParameter (*p, ids::stereoMode, (float) juce::StringArray { "Stereo", "Mid", "Side", "Left", "Right" }.indexOf (c.mode));
    p->prepareToPlay (rate, blockSize); // the mode in place from the first sample

    auto input = noise (2, 16384);

    if (c.sameInBoth)
        input.copyFrom (1, 0, input, 0, 0, input.getNumSamples());
    else
        input.clear (1, 0, input.getNumSamples());

    const auto output = play (*p, input);
    const double reference = rms (input, 0, 0, input.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
    {
        const bool changes = ch == 0 ? c.leftChanges : c.rightChanges;
        const double d = differenceDb (output, input, ch, 0, input.getNumSamples(), reference);

        if (changes)
            EXPECT_GT (d, -20.0) << "channel " << ch;
        else
            EXPECT_EQ (d, -300.0) << "channel " << ch << " is untouched";
    }
}

INSTANTIATE_TEST_SUITE_P (Mixing, StereoModes, testing::Values (
    ModeCase { "StereoLeftOnly", "Stereo", false, true, false },
    ModeCase { "LeftLeftOnly", "Left", false, true, false },
    ModeCase { "RightLeftOnly", "Right", false, false, false },
    ModeCase { "MidLeftOnly", "Mid", false, true, true },
    ModeCase { "SideLeftOnly", "Side", false, true, true },
    ModeCase { "MidMono", "Mid", true, true, true },
    ModeCase { "SideMono", "Side", true, false, false },
    ModeCase { "LeftMono", "Left", true, true, false },
    ModeCase { "RightMono", "Right", true, false, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// What the bands make of each part is what they make of it alone: the mid of a
// mono-compatible input comes out as in stereo mode; the side of a signal comes out as
// the stereo mode's left minus right, halved.
TEST (Mixing, MidAndSideRebuildLeftAndRight)
{
    const auto input = noise (2, 16384, 9);
    juce::AudioBuffer<float> mono (input);
    mono.copyFrom (1, 0, input, 0, 0, input.getNumSamples());

    const auto run = [] (const char* mode, const juce::AudioBuffer<float>& in)
    {
        auto p = makePrepared (rate);
        setParameter (*p, ids::bandLevel (12), 12.0f);
        setParameter (*p, ids::bandLevel (3), -9.0f);
        setParameter (*p, ids::stereoMode, (float) juce::StringArray { "Stereo", "Mid", "Side" }.indexOf (mode));
        p->prepareToPlay (rate, blockSize);
        return play (*p, in);
    };

    const auto stereoMono = run ("Stereo", mono);
    const auto midMono = run ("Mid", mono);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (differenceDb (midMono, stereoMono, ch, 0, mono.getNumSamples()), -120.0) << ch;

    // Side of (L, R): the bands act on (L - R) / 2 alone, and the mid stays.
    juce::AudioBuffer<float> sideOnly (input);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float s = 0.5f * (input.getSample (0, i) - input.getSample (1, i));
        sideOnly.setSample (0, i, s);
        sideOnly.setSample (1, i, -s);
    }

    const auto side = run ("Side", input);
    const auto stereoSide = run ("Stereo", sideOnly);

    for (int ch = 0; ch < 2; ++ch)
    {
        juce::AudioBuffer<float> expected (input);
        for (int i = 0; i < input.getNumSamples(); ++i)
            expected.setSample (ch, i, input.getSample (ch, i) - sideOnly.getSample (ch, i) + stereoSide.getSample (ch, i));

        EXPECT_LT (differenceDb (side, expected, ch, 0, input.getNumSamples()), -120.0) << ch;
    }
}

// A mono bus has no sides: every mode filters its one channel.
TEST (Mixing, MonoBusIgnoresTheStereoMode)
{
    const auto input = noise (1, 8192);
    juce::AudioBuffer<float> outputs[2];

    for (int k = 0; k < 2; ++k)
    {
        auto p = makePrepared (rate, 1);
        setParameter (*p, ids::bandLevel (12), 12.0f);
        setParameter (*p, ids::stereoMode, k == 0 ? 0.0f : 2.0f); // Stereo, Side
        outputs[k] = play (*p, input);
    }

    EXPECT_EQ (differenceDb (outputs[1], outputs[0], 0, 0, input.getNumSamples()), -300.0);
    EXPECT_GT (differenceDb (outputs[0], input, 0, 0, input.getNumSamples()), -20.0);
}

//==============================================================================
// Changes under a 1 kHz sine (the same in both channels) with the mids cut hard: the
// output's second difference stays within twice the sine's own.
struct SwitchCase
{
    const char* name;
    const char* id;
    float from, to;
    double levelChangeAtLeast; // |dB| the switch makes in the left channel
};

class ClickFreeSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P (ClickFreeSwitches, StayWithinTheSinesOwnCurvature)
{
    const auto& c = GetParam();
    auto p = makePrepared (rate);

    for (int b = 9; b < 16; ++b)
        setParameter (*p, ids::bandLevel (b), -16.0f);

    setParameter (*p, c.id, c.from);
    p->prepareToPlay (rate, blockSize);
    juce::MidiBuffer midi;

    const auto r = ClickProbe::run ([&] (auto& b) { p->processBlock (b, midi); },
                                    [&] { setParameter (*p, c.id, c.to); });
    EXPECT_LE (r.clickRatio, 2.0);
    EXPECT_GE (std::abs (r.levelChangeDb), c.levelChangeAtLeast) << "the switch took effect";
}

INSTANTIATE_TEST_SUITE_P (Mixing, ClickFreeSwitches, testing::Values (
    SwitchCase { "BypassOn", "bypass", 0.0f, 1.0f, 20.0 },
    SwitchCase { "BypassOff", "bypass", 1.0f, 0.0f, 20.0 },
    SwitchCase { "StereoToSide", "stereo-mode", 0.0f, 2.0f, 20.0 },
    SwitchCase { "SideToMid", "stereo-mode", 2.0f, 1.0f, 20.0 },
    SwitchCase { "MidToLeft", "stereo-mode", 1.0f, 3.0f, 0.0 },
    SwitchCase { "LeftToRight", "stereo-mode", 3.0f, 4.0f, 20.0 },
    SwitchCase { "RightToStereo", "stereo-mode", 4.0f, 0.0f, 20.0 },
    SwitchCase { "OutputUp", "output-gain", -24.0f, 24.0f, 40.0 },
    SwitchCase { "OutputDown", "output-gain", 24.0f, -24.0f, 40.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A switch between modes that do the same to the signal is seamless: the new mode's
// filters start where the old mode's states put them.
TEST (Mixing, ModeSwitchWithTheSameResultIsSeamless)
{
    juce::AudioBuffer<float> input (2, 48000);
    fillNoise (input, 4);
    input.copyFrom (1, 0, input, 0, 0, input.getNumSamples());

    auto switched = makePrepared (rate), steady = makePrepared (rate);

    for (auto* p : { switched.get(), steady.get() })
        for (int b = 0; b < 24; ++b)
            setParameter (*p, ids::bandLevel (b), b % 2 == 0 ? 9.0f : -7.0f);

    juce::AudioBuffer<float> a (input), b (input);
    juce::MidiBuffer midi;

    for (int pos = 0, k = 0; pos < input.getNumSamples(); pos += blockSize, ++k)
    {
        if (k == 20)
            setParameter (*switched, ids::stereoMode, 1.0f); // Mid: the whole of an L = R signal

        const int n = std::min (blockSize, input.getNumSamples() - pos);
        juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, pos, n), blockB (b.getArrayOfWritePointers(), 2, pos, n);
        switched->processBlock (blockA, midi);
        steady->processBlock (blockB, midi);
    }

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (differenceDb (a, b, ch, 0, input.getNumSamples()), -120.0) << ch;
}

//==============================================================================
// The output level glides straight in dB over 20 ms and lands exactly on its gain.
TEST (Mixing, OutputLevelGlidesStraightInDecibels)
{
    auto p = makePrepared (rate);
    juce::AudioBuffer<float> input (2, 4096);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (input.getWritePointer (c), 0.25f, 4096);

    play (*p, input);
    setParameter (*p, ids::outputGain, -12.0f);
    const auto out = play (*p, input);
    const int length = (int) std::lround (MixingStage::fadeSeconds * rate);

    for (int i : { 0, length / 4, length / 2, length - 2 })
        EXPECT_NEAR (juce::Decibels::gainToDecibels (out.getSample (0, i) / 0.25f), -12.0 * (i + 1) / length, 0.01) << i;

    for (int i : { length - 1, length, 4095 })
        EXPECT_EQ (out.getSample (1, i), 0.25f * std::pow (10.0f, -12.0f * 0.05f)) << i;
}

// Bypass: after its fade the input comes out to the bit, while the bands keep running,
// so that coming back sounds exactly as if it had never been bypassed.
TEST (Mixing, BypassIsBitExactAndComesBackSeamlessly)
{
    auto bypassed = makePrepared (rate), steady = makePrepared (rate);

    for (auto* p : { bypassed.get(), steady.get() })
    {
        for (int b = 0; b < 24; ++b)
            setParameter (*p, ids::bandLevel (b), b % 3 == 0 ? 10.0f : -5.0f);

        setParameter (*p, ids::outputGain, -6.0f);
        setParameter (*p, ids::stereoMode, 1.0f);
    }

    const auto input = noise (2, 60 * blockSize, 8);
    juce::AudioBuffer<float> a (input), b (input);
    juce::MidiBuffer midi;

    for (int k = 0; k < 60; ++k)
    {
        if (k == 10)
            setParameter (*bypassed, ids::bypass, 1.0f);
        if (k == 30)
            setParameter (*bypassed, ids::bypass, 0.0f);

        juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, k * blockSize, blockSize);
        juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), 2, k * blockSize, blockSize);
        bypassed->processBlock (blockA, midi);
        steady->processBlock (blockB, midi);
    }

    const int fadeBlocks = 2; // 20 ms at 48 kHz is 960 samples

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (differenceDb (a, input, ch, (10 + fadeBlocks) * blockSize, 30 * blockSize), -300.0) << "bypassed, channel " << ch;
        EXPECT_EQ (differenceDb (a, b, ch, (30 + fadeBlocks) * blockSize, 60 * blockSize), -300.0) << "back, channel " << ch;
        EXPECT_GT (differenceDb (b, input, ch, 0, 60 * blockSize), -20.0) << "the settings do change the sound";
    }
}

//==============================================================================
// Auto gain keeps the level of pink noise (20 Hz to 20 kHz) where it was.
struct LoudnessCase
{
    const char* name;
    int program;      // -1: none
    float lows, highs; // range dials
    float allBands;    // every band level, unless 0
};

class AutoGainLoudness : public testing::TestWithParam<LoudnessCase> {};

TEST_P (AutoGainLoudness, KeepsPinkNoiseAtItsLevel)
{
    const auto& c = GetParam();
    auto p = makePrepared (rate);

    if (c.program >= 0)
        p->setCurrentProgram (c.program);

    setParameter (*p, "lows", c.lows);
    setParameter (*p, "highs", c.highs);

    if (c.allBands != 0.0f)
        for (int b = 0; b < 24; ++b)
            setParameter (*p, ids::bandLevel (b), c.allBands);

    setParameter (*p, ids::autoGain, 1.0f);

    constexpr int period = 1 << 15;
    juce::AudioBuffer<float> pink (2, period), twice (2, 2 * period);
    fillPinkNoise (pink, rate);

    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 2; ++k)
            twice.copyFrom (ch, k * period, pink, ch, 0, period);

    const auto out = play (*p, twice);
    const double before = rms (pink, 0, 0, period) + rms (pink, 1, 0, period);
    const double after = rms (out, 0, period, 2 * period) + rms (out, 1, period, 2 * period);
    EXPECT_NEAR (20.0 * std::log10 (after / before), 0.0, 0.5) << "auto gain " << p->getAutoGainDecibels() << " dB";
}

INSTANTIATE_TEST_SUITE_P (Mixing, AutoGainLoudness, testing::Values (
    LoudnessCase { "Flat", -1, 0.0f, 0.0f, 0.0f },
    LoudnessCase { "TiltUp", -1, -6.0f, 6.0f, 0.0f },
    LoudnessCase { "TiltDown", -1, 6.0f, -6.0f, 0.0f },
    LoudnessCase { "HighPassProgram", highPassProgram, 0.0f, 0.0f, 0.0f },
    LoudnessCase { "SmileProgramTilted", smileProgram, 3.0f, -2.0f, 0.0f },
    LoudnessCase { "AllBandsUp12", -1, 0.0f, 0.0f, 12.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The auto gain follows automation that arrives on the audio thread, worked out by the
// message thread's timer rather than there.
TEST (Mixing, AutoGainFollowsAutomationFromTheAudioThread)
{
    auto p = makePrepared (rate);
    setParameter (*p, ids::autoGain, 1.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    p->processBlock (buffer, midi); // this thread is now the audio thread
    EXPECT_EQ (p->getAutoGainDecibels(), 0.0f);

    setParameter (*p, ids::bandLevel (12), 12.0f);
    EXPECT_EQ (p->getAutoGainDecibels(), 0.0f) << "not worked out on the audio thread";

    for (int i = 0; i < 400 && p->getAutoGainDecibels() == 0.0f; ++i)
        runMessageLoop (5);

    EXPECT_LT (p->getAutoGainDecibels(), -1.0f);
}

//==============================================================================
// The level lights' feed: the peaks of what comes in and of what goes out after the
// output level, and whether a sample went over full scale, each taken once.
TEST (Mixing, LevelFeedHoldsPeaksAndOvers)
{
    auto p = makePrepared (rate);
    setParameter (*p, ids::outputGain, 12.0f);
    p->prepareToPlay (rate, blockSize);

    // Nobody has read the levels yet: nothing is measured.
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    buffer.setSample (1, 100, -0.5f);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->takeInputLevel().peak, 0.0f);
    EXPECT_EQ (p->takeOutputLevel().peak, 0.0f);

    // Once read, the feed runs.
    buffer.clear();
    buffer.setSample (1, 100, -0.5f);
    p->processBlock (buffer, midi);
    buffer.clear();
    p->processBlock (buffer, midi);

    const auto in = p->takeInputLevel();
    const auto out = p->takeOutputLevel();
    EXPECT_FLOAT_EQ (in.peak, 0.5f);
    EXPECT_FALSE (in.over);
    EXPECT_NEAR (out.peak, 0.5f * std::pow (10.0f, 0.6f), 1e-5f);
    EXPECT_TRUE (out.over);

    const auto again = p->takeOutputLevel();
    EXPECT_EQ (again.peak, 0.0f);
    EXPECT_FALSE (again.over);
}

//==============================================================================
// Programs are sounds: the level, the routing and the bypass stay the user's. Reset to
// Default, A/B slots and saved states carry them; a state from before them loads with
// them at their defaults.
TEST (Mixing, ProgramsLeaveTheFourAlone)
{
    auto p = makePrepared (rate);
    setParameter (*p, ids::outputGain, -3.5f);
    setParameter (*p, ids::autoGain, 1.0f);
    setParameter (*p, ids::stereoMode, 2.0f);
    setParameter (*p, ids::bypass, 1.0f);

    for (int program : { highPassProgram, sweepProgram, 600 })
    {
        p->setCurrentProgram (program);
        EXPECT_FLOAT_EQ (plainValue (*p, ids::outputGain), -3.5f) << program;
        EXPECT_FLOAT_EQ (plainValue (*p, ids::autoGain), 1.0f) << program;
        EXPECT_FLOAT_EQ (plainValue (*p, ids::stereoMode), 2.0f) << program;
        EXPECT_FLOAT_EQ (plainValue (*p, ids::bypass), 1.0f) << program;
    }
}

TEST (Mixing, CompareSlotsCarryTheFour)
{
    Processor p;
    setParameter (p, ids::outputGain, -3.0f);
    setParameter (p, ids::stereoMode, 3.0f);
    p.getCompareSlots().makeLive (1);
    setParameter (p, ids::outputGain, 5.0f);
    setParameter (p, ids::autoGain, 1.0f);

    p.getCompareSlots().makeLive (0);
    EXPECT_FLOAT_EQ (plainValue (p, ids::outputGain), -3.0f);
    EXPECT_FLOAT_EQ (plainValue (p, ids::autoGain), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (p, ids::stereoMode), 3.0f);

    p.getCompareSlots().makeLive (1);
    EXPECT_FLOAT_EQ (plainValue (p, ids::outputGain), 5.0f);
    EXPECT_FLOAT_EQ (plainValue (p, ids::autoGain), 1.0f);
}

TEST (Mixing, StateFromBeforeLoadsWithTheFourAtDefaults)
{
    // A session saved before the four existed: 30 entries, both slots, a program.
    juce::String text ("<Pelmoria program=\"12\" compare=\"A\">");

    for (int b = 0; b < 24; ++b)
        text << "<PARAM id=\"" << ids::bandLevel (b) << "\" value=\"" << juce::String (b * 0.5 - 6.0) << "\"/>";

    text << R"(<PARAM id="lows" value="1.5"/><PARAM id="mids" value="0"/><PARAM id="highs" value="-2"/>)"
         << R"(<PARAM id="turbo-enabled" value="1"/><PARAM id="turbo-drive" value="4"/><PARAM id="the-dial-selector" value="2"/>)"
         << R"(<OTHER_SLOT><PARAM id="band-level-01" value="3"/></OTHER_SLOT></Pelmoria>)";

    // Loaded over a session that has the four set: they go back to their defaults.
    Processor p;
    setParameter (p, ids::outputGain, -7.0f);
    setParameter (p, ids::autoGain, 1.0f);
    setParameter (p, ids::stereoMode, 4.0f);
    setParameter (p, ids::bypass, 1.0f);
    p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    for (int b = 0; b < 24; ++b)
        EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (b)), (float) b * 0.5f - 6.0f) << b;

    EXPECT_FLOAT_EQ (plainValue (p, "lows"), 1.5f);
    EXPECT_FLOAT_EQ (plainValue (p, "turbo-drive"), 4.0f);
    EXPECT_EQ (p.getCurrentProgram(), 12);

    for (const char* id : { ids::outputGain, ids::autoGain, ids::stereoMode, ids::bypass })
        EXPECT_EQ (plainValue (p, id), 0.0f) << id;

    // The old B slot brings its band, and the four at their defaults too.
    setParameter (p, ids::outputGain, -2.0f);
    p.getCompareSlots().makeLive (1);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), 3.0f);
    EXPECT_FLOAT_EQ (plainValue (p, ids::outputGain), 0.0f);

    p.getCompareSlots().makeLive (0);
    EXPECT_FLOAT_EQ (plainValue (p, ids::outputGain), -2.0f);
}

// A settings file saved before the four existed sets them to their defaults; a newer one
// that names them brings its own; one that names only some keeps the rest as they are.
TEST (Mixing, SettingsFilesFromBeforeAndAfter)
{
    struct Case { const char* params; float outputGain, stereoMode; };
    const Case cases[] {
        { R"(<PARAM id="band-level-05" value="2"/>)", 0.0f, 0.0f },
        { R"(<PARAM id="band-level-05" value="2"/><PARAM id="output-gain" value="-4"/><PARAM id="stereo-mode" value="1"/>)", -4.0f, 1.0f },
        { R"(<PARAM id="band-level-05" value="2"/><PARAM id="output-gain" value="-4"/>)", -4.0f, 3.0f },
    };

    const juce::TemporaryFile file (".xml");

    for (const auto& c : cases)
    {
        Processor p;
        setParameter (p, ids::outputGain, 6.0f);
        setParameter (p, ids::stereoMode, 3.0f);
        ASSERT_TRUE (file.getFile().replaceWithText (juce::String ("<Pelmoria>") + c.params + "</Pelmoria>"));

        EXPECT_EQ (settings::loadFromFile (p, file.getFile()), juce::String()) << c.params;
        EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (4)), 2.0f) << c.params;
        EXPECT_FLOAT_EQ (plainValue (p, ids::outputGain), c.outputGain) << c.params;
        EXPECT_FLOAT_EQ (plainValue (p, ids::stereoMode), c.stereoMode) << c.params;
    }
}
