// The linear phase mode through the processor: the latency it reports and the delay it
// has, every other stage aligned to it, click-free changes and switches, and the mode as
// a user's way of working (kept by programs, presets and compare slots, carried by
// states).

#include "ProcessorTestUtils.h"
#include "SignalTestUtils.h"
#include "core/dsp/CascadeResponse.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<Processor> makeLinear (double sampleRate = rate, std::initializer_list<std::pair<int, float>> levels = {})
{
    auto p = std::make_unique<Processor>();
    setParameter (*p, ids::phaseMode, 1.0f);

    for (const auto& [band, db] : levels)
        setParameter (*p, ids::bandLevel (band), db);

    p->prepareToPlay (sampleRate, 512);
    return p;
}

/** The input played through the processor in blocks of `blockSize`. */
juce::AudioBuffer<float> play (Processor& p, const juce::AudioBuffer<float>& input, int blockSize = 512)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int pos = 0; pos < output.getNumSamples(); pos += blockSize)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), pos,
                                        std::min (blockSize, output.getNumSamples() - pos));
        p.processBlock (block, midi);
    }

    return output;
}

/** Whether the output is the input delayed by `delay` (bit for bit from `from` on). */
void expectDelayedCopy (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int delay, int from,
                        float tolerance = 0.0f)
{
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = from; i < output.getNumSamples(); ++i)
        {
            const float wanted = i >= delay ? input.getSample (c, i - delay) : 0.0f;

            if (tolerance == 0.0f)
                ASSERT_EQ (output.getSample (c, i), wanted) << "channel " << c << " sample " << i;
            else
                ASSERT_NEAR (output.getSample (c, i), wanted, tolerance) << "channel " << c << " sample " << i;
        }
}
} // namespace

TEST (PhaseMode, TheLatencyFollowsTheModeAndTheRate)
{
    for (double sampleRate : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto p = makePrepared (sampleRate);
        EXPECT_EQ (p->getLatencySamples(), 0);

        setParameter (*p, ids::phaseMode, 1.0f);
        EXPECT_EQ (p->getLatencySamples(), LinearPhaseLayout::forRate (sampleRate).latency);
        EXPECT_LE (p->getLatencySamples() / sampleRate, 0.1);

        setParameter (*p, ids::phaseMode, 0.0f);
        EXPECT_EQ (p->getLatencySamples(), 0);
    }
}

TEST (PhaseMode, AnImpulseComesOutAtTheReportedLatencySymmetric)
{
    auto p = makeLinear (rate, { { 2, 9.0f }, { 11, -12.0f }, { 20, 6.0f } });
    const int latency = p->getLatencySamples();
    juce::AudioBuffer<float> input (2, 3 * latency);
    input.clear();
    input.setSample (0, 0, 0.5f);
    input.setSample (1, 0, 0.5f);

    const auto out = play (*p, input, 333);
    EXPECT_EQ (peakIndex (out, 0), latency);
    EXPECT_LT (largestAsymmetry (out, 0, latency, latency), 1.0e-6);
}

TEST (PhaseMode, FlatBandsDelayTheInputAtEveryRate)
{
    // From 8 to 384 kHz: finite, and (with the bands flat) the input delayed by the latency.
    for (double sampleRate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto p = makeLinear (sampleRate);
        const int latency = p->getLatencySamples();
        juce::AudioBuffer<float> input (2, latency + 8192);
        fillNoise (input);
        expectDelayedCopy (input, play (*p, input), latency, 0, 2.0e-6f);
    }
}

TEST (PhaseMode, StereoModesRebuildTheUntouchedPartExactly)
{
    // What the bands do not act on comes out delayed by the latency, bit for bit.
    struct Case { float mode; bool sameInBoth; int untouchedChannel; };

    for (const auto& c : { Case { 1.0f, false, -1 }, Case { 2.0f, true, -1 }, Case { 3.0f, false, 1 }, Case { 4.0f, false, 0 } })
    {
        SCOPED_TRACE (c.mode);
        auto p = makeLinear (rate, { { 5, 12.0f }, { 14, -16.0f } });
        setParameter (*p, ids::stereoMode, c.mode);
        const int latency = p->getLatencySamples();
        juce::AudioBuffer<float> input (2, latency + 6000);
        fillNoise (input, 11);

        // Mid acts on nothing of a signal with R = -L, Side on nothing of one with R = L.
        if (c.untouchedChannel < 0)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (1, i, c.sameInBoth ? input.getSample (0, i) : -input.getSample (0, i));

        const auto out = play (*p, input);

        for (int ch = 0; ch < 2; ++ch)
        {
            if (c.untouchedChannel >= 0 && ch != c.untouchedChannel)
                continue;

            for (int i = latency; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i - latency)) << ch << " " << i;
        }
    }
}

TEST (PhaseMode, BypassGivesTheInputBackDelayedBitForBit)
{
    auto p = makeLinear (rate, { { 8, 10.0f } });
    setParameter (*p, ids::bypass, 1.0f);
    setParameter (*p, ids::outputGain, -6.0f);
    setParameter (*p, ids::turboEnabled, 1.0f);
    const int latency = p->getLatencySamples();
    juce::AudioBuffer<float> input (2, latency + 8000);
    fillNoise (input, 5);
    expectDelayedCopy (input, play (*p, input), latency, 0);
}

TEST (PhaseMode, TheInputLightFollowsTheDelayedInput)
{
    auto p = makeLinear();
    const int latency = p->getLatencySamples();
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    p->takeInputLevel();

    // A loud first block, then silence: the light sees it only once it comes out.
    int blocks = 0;
    float seen = 0.0f;

    for (; seen == 0.0f && blocks * 512 < latency + 1024; ++blocks)
    {
        block.clear();

        if (blocks == 0)
            fillNoise (block);

        p->processBlock (block, midi);
        seen = p->takeInputLevel().peak;
    }

    EXPECT_EQ (blocks, latency / 512 + 1);
    EXPECT_GT (seen, 0.4f);
}

struct PhaseSwitchCase
{
    const char* name;
    float from, to;
};

class PhaseSwitches : public testing::TestWithParam<PhaseSwitchCase> {};

TEST_P (PhaseSwitches, FadeOutAndInWithoutAClick)
{
    const auto& c = GetParam();
    auto p = std::make_unique<Processor>();
    setParameter (*p, ids::phaseMode, c.from);
    setParameter (*p, ids::bandLevel (13), 6.0f);
    p->prepareToPlay (ClickProbe::sampleRate, ClickProbe::blockSize);
    juce::MidiBuffer midi;
    ClickProbe::warmUp ([&] (auto& b) { p->processBlock (b, midi); }, p->getLatencySamples());

    const auto r = ClickProbe::run ([&] (auto& b) { p->processBlock (b, midi); },
                                    [&] { setParameter (*p, ids::phaseMode, c.to); }, 24);
    EXPECT_LE (r.clickRatio, 2.0);
    EXPECT_NEAR (r.levelChangeDb, 0.0, 0.1) << "the same curve in both modes";
    EXPECT_EQ (p->getLatencySamples(), c.to > 0.5f ? LinearPhaseLayout::forRate (ClickProbe::sampleRate).latency : 0);
}

INSTANTIATE_TEST_SUITE_P (PhaseMode, PhaseSwitches, testing::Values (
    PhaseSwitchCase { "NaturalToLinear", 0.0f, 1.0f },
    PhaseSwitchCase { "LinearToNatural", 1.0f, 0.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (PhaseMode, AFaderSweepGlidesWithoutAClick)
{
    // The band nearest the probe's 1 kHz swept up a step every block, as a host's
    // automation would: each new kernel is faded in (the audio thread never waits; the
    // test lets the design keep up, as real time would).
    auto p = makeLinear (ClickProbe::sampleRate);
    juce::MidiBuffer midi;
    ClickProbe::warmUp ([&] (auto& b) { p->processBlock (b, midi); }, p->getLatencySamples());
    float level = 0.0f;

    const auto sweep = [&]
    {
        level = std::min (12.0f, level + 1.0f);
        setParameter (*p, ids::bandLevel (14), level);

        while (! p->getLinearPhaseStage().isUpToDate())
            juce::Thread::sleep (1);
    };

    const auto r = ClickProbe::run ([&] (auto& b) { p->processBlock (b, midi); }, sweep, 32, sweep);
    EXPECT_LE (r.clickRatio, 2.0);
    EXPECT_GT (r.levelChangeDb, 3.0) << "the sweep took effect";
}

TEST (PhaseMode, KeptByProgramsPresetsAndCompareSlotsCarriedByStates)
{
    Processor p;
    setParameter (p, ids::phaseMode, 1.0f);

    // Programs and compare slots leave it.
    p.setCurrentProgram (42);
    EXPECT_EQ (plainValue (p, ids::phaseMode), 1.0f);
    p.getCompareSlots().makeLive (1);
    setParameter (p, ids::phaseMode, 0.0f);
    p.getCompareSlots().makeLive (0);
    EXPECT_EQ (plainValue (p, ids::phaseMode), 0.0f);
    setParameter (p, ids::phaseMode, 1.0f);

    // A user preset saved in the other mode leaves it too.
    EXPECT_TRUE (ids::keptByUserPresets (ids::phaseMode));
    auto preset = settings::createPresetDocument (p);
    preset->getChildByAttribute ("id", ids::phaseMode)->setAttribute ("value", 0.0);
    settings::installPreset (p, *preset);
    EXPECT_EQ (plainValue (p, ids::phaseMode), 1.0f);

    // A saved state carries it.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    Processor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (plainValue (restored, ids::phaseMode), 1.0f);

    // A state from before the mode existed loads in the natural mode.
    const juce::String old (R"(<Pelmoria><PARAM id="band-level-03" value="4"/><PARAM id="output-gain" value="-2"/></Pelmoria>)");
    restored.setStateInformation (old.toRawUTF8(), (int) old.getNumBytesAsUTF8());
    EXPECT_EQ (plainValue (restored, ids::phaseMode), 0.0f);
    EXPECT_EQ (plainValue (restored, ids::bandLevel (2)), 4.0f);
}

TEST (PhaseMode, FactoryProgramsKeepTheirCurve)
{
    const int step = juce::SystemStats::getEnvironmentVariable ("PELMORIA_ALL_PROGRAMS", {}).isNotEmpty() ? 1 : 37;
    const double floorDb = juce::SystemStats::getEnvironmentVariable ("PELMORIA_FLOOR", "-40").getDoubleValue();
    // A sample of the factory programs (range dials included): the FIR within 0.25 dB of
    // the exact curve from 30 Hz to 20 kHz and 0.6 dB below, at the common rates.
    std::vector<double> frequencies;

    for (double hz = 20.0; hz <= 20000.0; hz *= std::pow (2.0, 1.0 / 6.0))
        frequencies.push_back (hz);

    Processor p;
    double worst = 0.0, worstLow = 0.0;
    juce::String worstCase;

    for (int program = 0; program < psets::numPresets; program += step)
    {
        p.setCurrentProgram (program);
        const auto gains = p.getFilterBank().getTargetGains();

        for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto layout = LinearPhaseLayout::forRate (sampleRate);
            LinearPhaseDesigner designer;
            designer.prepare (sampleRate, layout);
            std::vector<float> kernel ((size_t) layout.numTaps());
            designer.design (gains, kernel.data());

            const auto made = LinearPhaseDesigner::decibelsOf (kernel.data(), layout.numTaps(), sampleRate, frequencies);
            const auto wanted = CascadeResponse (sampleRate).decibels (gains, frequencies);

            for (size_t i = 0; i < frequencies.size(); ++i)
            {
                auto& w = frequencies[i] < 30.0 ? worstLow : worst;
                const double error = std::abs (std::max (made[i], floorDb) - std::max (wanted[i], floorDb));

                if (error > w)
                {
                    w = error;
                    worstCase = psets::programName (program) + " at " + juce::String (sampleRate) + " Hz, " + juce::String (frequencies[i]) + " Hz";
                }
            }
        }
    }

    RecordProperty ("worstDb", juce::String (worst, 3).toStdString());
    RecordProperty ("worstBelow30HzDb", juce::String (worstLow, 3).toStdString());
    EXPECT_LE (worst, 0.25) << worstCase;
    EXPECT_LE (worstLow, 0.6) << worstCase;
}

TEST (PhaseMode, AnOfflineRenderKeepsUpWithItsSettings)
{
    // Settings made between preparing and the first block of a render faster than real
    // time apply from its first sample, as if they had been made before preparing.
    const std::initializer_list<std::pair<int, float>> levels { { 2, 9.0f }, { 12, -12.0f }, { 19, 6.0f } };
    auto before = makeLinear (rate, levels);

    Processor after;
    after.setNonRealtime (true);
    setParameter (after, ids::phaseMode, 1.0f);
    after.prepareToPlay (rate, 512);

    for (const auto& [band, db] : levels)
        setParameter (after, ids::bandLevel (band), db);

    juce::AudioBuffer<float> input (2, 3 * before->getLatencySamples());
    fillNoise (input, 3);
    const auto wanted = play (*before, input);
    const auto made = play (after, input);

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_NEAR (made.getSample (0, i), wanted.getSample (0, i), 1.0e-5f) << i;
}
