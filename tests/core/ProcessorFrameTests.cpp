#include "ProcessorTestUtils.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
struct LayoutCase
{
    std::vector<int> inputs;
    std::vector<int> outputs;
    bool accepted;
};

class BusLayouts : public testing::TestWithParam<LayoutCase> {};
} // namespace

TEST_P (BusLayouts, EqualChannelCountsOnOneBusEach)
{
    const auto& c = GetParam();
    Processor::BusesLayout layout;

    for (int n : c.inputs)
        layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (n));
    for (int n : c.outputs)
        layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (n));

    Processor p;
    EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted);
}

INSTANTIATE_TEST_SUITE_P (Processor, BusLayouts, testing::Values (
    LayoutCase { { 2 }, { 2 }, true },
    LayoutCase { { 1 }, { 1 }, true },
    LayoutCase { { 6 }, { 6 }, true },
    LayoutCase { { 1 }, { 2 }, false },
    LayoutCase { { 2 }, { 1 }, false },
    LayoutCase { { 2, 2 }, { 2 }, false },
    LayoutCase { { 2 }, { 2, 2 }, false }));

TEST (Processor, DifferentSetsWithEqualCountsAreAccepted)
{
    Processor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (2));
    EXPECT_TRUE (Processor().checkBusesLayoutSupported (layout));
}

TEST (Processor, Identity)
{
    Processor p;
    EXPECT_EQ (p.getName(), "Pelmoria");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (Processor, Programs)
{
    Processor p;
    EXPECT_EQ (p.getNumPrograms(), 629);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    for (auto [index, name] : std::vector<std::pair<int, const char*>> { { 0, "EDM: Bass Clear Defined" }, { -1, "" }, { 629, "" } })
        EXPECT_EQ (p.getProgramName (index), name);
}

TEST (Processor, MidiIsCleared)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10);

    p->processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
}

TEST (Processor, EmptyBlockIsHarmless)
{
    auto p = makePrepared();
    setParameter (*p, "band-level-10", 5.0f);
    setParameter (*p, "turbo-enabled", 1.0f);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);
    SUCCEED();
}

TEST (Processor, BlockBeforePrepareOrWithExtraChannelsDoesNotCrash)
{
    Processor unprepared;
    setParameter (unprepared, "band-level-10", 5.0f);
    juce::AudioBuffer<float> buffer (2, 128);
    fillNoise (buffer);
    juce::MidiBuffer midi;
    unprepared.processBlock (buffer, midi);

    auto mono = makePrepared (48000.0, 1);
    setParameter (*mono, "band-level-10", 5.0f);
    juce::AudioBuffer<float> wide (4, 128);
    fillNoise (wide);
    mono->processBlock (wide, midi);
    SUCCEED();
}

TEST (Processor, EditorIsCreatedAndRebinds)
{
    Processor p;
    p.bandParameters[4].store (nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (p.bandParameters[4].load(), nullptr);
}
