/*
 * Checks the processor's fixed frame with a fresh processor in each test, so no state is shared
 * between them. It covers which bus layouts are accepted, the identity and program values reported
 * before any preparing, that MIDI is dropped, and that a zero-length block leaves no trace. It
 * also checks that channels beyond the prepared count pass through untouched and that creating the
 * editor brings the band parameters back. Several tests compare whole blocks with memcmp, so
 * outputs must match to the bit, not merely come close.
 */
#include "ProcessorTestUtils.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
// One case per layout: each number is the channel count of one bus, and accepted is the answer
// expected from checkBusesLayoutSupported.
struct LayoutCase
{
    std::vector<int> inputs;
    std::vector<int> outputs;
    bool accepted;
};

class BusLayouts : public testing::TestWithParam<LayoutCase> {};
} // namespace

// Every bus is built as discrete channels, so only the counts and the number of buses vary: { 1 },
// { 2 } fails on unequal counts, and { 2, 2 }, { 2 } fails on a second input bus.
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

// A stereo input against two discrete output channels is accepted, so the check compares channel
// counts and not the kind of set.
TEST (Processor, DifferentSetsWithEqualCountsAreAccepted)
{
    Processor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (2));
    EXPECT_TRUE (Processor().checkBusesLayoutSupported (layout));
}

// These are the values of an unprepared processor, so two channels in and out is its default
// layout.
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

// Valid indices run from 0 to 628; -1 and 629 fall outside and give an empty name, while program 0
// carries its style in front of the tidied preset name.
TEST (Processor, Programs)
{
    Processor p;
    EXPECT_EQ (p.getNumPrograms(), 629);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    for (auto [index, name] : std::vector<std::pair<int, const char*>> { { 0, "EDM: Bass Clear Defined" }, { -1, "" }, { 629, "" } })
        EXPECT_EQ (p.getProgramName (index), name);
}

// The processor declares no MIDI input, yet processBlock still empties any events it is handed, so
// none pass on to the host.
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

// An empty block changes nothing: the next block comes out as from a processor that never
// saw it, with the same bands, turbo and glides under way.
TEST (Processor, EmptyBlockChangesNothing)
{
    // Each call builds its own processor with the same band, turbo and drive settings; the only
    // difference between the two runs is the zero-length block.
    const auto playAfter = [] (bool withEmptyBlock)
    {
        auto p = makePrepared();
        setParameter (*p, "band-level-10", 5.0f);
        setParameter (*p, "turbo-enabled", 1.0f);
        setParameter (*p, "turbo-drive", 6.0f);
        juce::MidiBuffer midi;

        if (withEmptyBlock)
        {
            juce::AudioBuffer<float> empty (2, 0);
            p->processBlock (empty, midi);
        }

        juce::AudioBuffer<float> buffer (2, 512);
        // Both runs must get the same noise for the memcmp to mean anything, so fillNoise is
        // expected to fill the same samples on every call.
        fillNoise (buffer);
        p->processBlock (buffer, midi);
        return buffer;
    };

    const auto plain = playAfter (false), afterEmpty = playAfter (true);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (plain.getReadPointer (c), afterEmpty.getReadPointer (c), sizeof (float) * 512)) << "channel " << c;
}

// Channels a host sends beyond those it prepared for come out as they went in; the ones it
// prepared for are processed as ever. A block before any preparing comes out finite.
TEST (Processor, ChannelsBeyondThePreparedOnesPassUntouched)
{
    juce::MidiBuffer midi;

    // This processor has never been prepared, so only finiteness is checked, not the values.
    Processor unprepared;
    setParameter (unprepared, "band-level-10", 5.0f);
    juce::AudioBuffer<float> buffer (2, 128);
    fillNoise (buffer);
    unprepared.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "channel " << c << ", sample " << i;

    // prepared is the channel count given to makePrepared and sent is the width of the block
    // processed, e.g. { 1, 4 }: channel 0 is processed and channels 1 to 3 must come out as they
    // went in.
    struct Case { int prepared, sent; };

    for (const auto k : { Case { 1, 4 }, Case { 2, 5 } })
    {
        SCOPED_TRACE (juce::String (k.prepared) + " prepared, " + juce::String (k.sent) + " sent");
        const auto playChannels = [&] (int numChannels)
        {
            auto p = makePrepared (48000.0, k.prepared);
            setParameter (*p, "band-level-10", 5.0f);
            juce::AudioBuffer<float> block (numChannels, 128);
            fillNoise (block);
            p->processBlock (block, midi);
            return block;
        };

        // expected comes from a block exactly as wide as the prepared count and is the reference
        // for the processed channels; wide is the same run with extra channels.
        const auto expected = playChannels (k.prepared), wide = playChannels (k.sent);
        // Regenerates the noise that wide held before processing, as the reference for the
        // untouched channels.
        juce::AudioBuffer<float> input (k.sent, 128);
        fillNoise (input);

        for (int c = 0; c < k.sent; ++c)
        {
            const auto& reference = c < k.prepared ? expected : input;
            EXPECT_EQ (0, std::memcmp (wide.getReadPointer (c), reference.getReadPointer (c), sizeof (float) * 128))
                << "channel " << c << (c < k.prepared ? " (processed)" : " (beyond the prepared ones)");
        }
    }
}

// The band parameter is looked up after forgetParameterBindings; the test expects creating the
// editor to make it reachable again.
TEST (Processor, EditorIsCreatedAndRebinds)
{
    Processor p;
    p.forgetParameterBindings();
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (p.getBandParameter (4), nullptr);
}
