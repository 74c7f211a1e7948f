// The A/B compare slots: switching and copying through the parameters, undo, and both
// slots kept in saved states, with older states and damaged slot data handled.

#include "ProcessorTestUtils.h"
#include "ProgramLevels.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
// Returns the processor's full state as getStateInformation writes it, for byte comparisons.
juce::MemoryBlock saveState (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Loads a saved block, so one processor's state can be restored into another.
void restoreState (Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

void restoreText (Processor& p, const juce::String& text)
{
    // The length is given in UTF-8 bytes, since setStateInformation takes raw data.
    p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

// A: band 1 at +6. B: band 1 at -4 and turbo on.
void setUpBoth (Processor& p)
{
    // Leaves B live; A keeps +6 on band 1, because the later changes go to B after the switch.
    setParameter (p, ids::bandLevel (0), 6.0f);
    p.getCompareSlots().makeLive (1);
    setParameter (p, ids::bandLevel (0), -4.0f);
    setParameter (p, ids::turboEnabled, 1.0f);
}
} // namespace

TEST (CompareSlots, SwitchingBringsEachSlotBack)
{
    Processor p;
    EXPECT_EQ (p.getCompareSlots().liveSlot(), 0);

    // B starts as a copy of A.
    setParameter (p, ids::bandLevel (0), 6.0f);
    p.getCompareSlots().makeLive (1);
    EXPECT_EQ (p.getCompareSlots().liveSlot(), 1);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), 6.0f);

    setParameter (p, ids::bandLevel (0), -4.0f);
    setParameter (p, ids::turboEnabled, 1.0f);
    p.getCompareSlots().makeLive (0);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), 6.0f);
    EXPECT_FLOAT_EQ (plainValue (p, ids::turboEnabled), 0.0f);

    // toggle goes to the other slot, here from A back to B with its -4 and turbo.
    p.getCompareSlots().toggle();
    EXPECT_EQ (p.getCompareSlots().liveSlot(), 1);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), -4.0f);
    EXPECT_FLOAT_EQ (plainValue (p, ids::turboEnabled), 1.0f);

    p.getCompareSlots().makeLive (1); // already live: nothing happens
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), -4.0f);
}

TEST (CompareSlots, CopyingEitherWay)
{
    {
        Processor p;
        setUpBoth (p);                       // B live
        // Copying into A while B is live changes nothing audible until A is made live.
        p.getCompareSlots().copy (1, 0);               // B to A: A now holds B's values
        p.getCompareSlots().makeLive (0);
        EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), -4.0f);
    }
    {
        Processor p;
        setUpBoth (p);
        // Copying into the live slot applies the values at once, without a switch.
        p.getCompareSlots().copy (0, 1);               // A to B: the live B takes A's values
        EXPECT_EQ (p.getCompareSlots().liveSlot(), 1);
        EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), 6.0f);
        EXPECT_FLOAT_EQ (plainValue (p, ids::turboEnabled), 0.0f);
    }
}

TEST (CompareSlots, ASwitchIsOneUndoStep)
{
    Processor p;
    setUpBoth (p);
    p.getParameterState().copyState();
    p.getUndoManager().beginNewTransaction();

    p.getCompareSlots().makeLive (0);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), 6.0f);

    // Undo reverts the whole switch in one step: both the live slot and every changed value.
    ASSERT_TRUE (p.getUndoManager().undo());
    EXPECT_EQ (p.getCompareSlots().liveSlot(), 1);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), -4.0f);
    EXPECT_FLOAT_EQ (plainValue (p, ids::turboEnabled), 1.0f);

    // And the slot that was left is still there to switch to.
    p.getUndoManager().beginNewTransaction();
    p.getCompareSlots().makeLive (0);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), 6.0f);

    ASSERT_TRUE (p.getUndoManager().undo());
    // Undo then redo must land on A again with A's values, so redo replays the switch as well.
    ASSERT_TRUE (p.getUndoManager().redo());
    EXPECT_EQ (p.getCompareSlots().liveSlot(), 0);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), 6.0f);
}

TEST (CompareSlots, BothSlotsTravelWithTheState)
{
    Processor source;
    setUpBoth (source);
    const auto saved = saveState (source);
    // The saved state names the live slot by its letter.
    EXPECT_TRUE (saved.toString().contains ("compare=\"B\""));

    Processor restored;
    restoreState (restored, saved);
    EXPECT_EQ (restored.getCompareSlots().liveSlot(), 1);
    EXPECT_FLOAT_EQ (plainValue (restored, ids::bandLevel (0)), -4.0f);

    restored.getCompareSlots().makeLive (0);
    EXPECT_FLOAT_EQ (plainValue (restored, ids::bandLevel (0)), 6.0f);
    EXPECT_FLOAT_EQ (plainValue (restored, ids::turboEnabled), 0.0f);
}

TEST (CompareSlots, AnOlderStateLoadsAsBeforeWithBACopy)
{
    Processor p;
    setUpBoth (p);
    // A state that carries neither a compare attribute nor an OTHER_SLOT element.
    restoreText (p, "<Pelmoria><PARAM id=\"band-level-01\" value=\"3\"/></Pelmoria>");

    EXPECT_EQ (p.getCompareSlots().liveSlot(), 0);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), 3.0f);
    p.getCompareSlots().makeLive (1);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), 3.0f) << "B is a copy of the live values";
}

TEST (CompareSlots, DamagedSlotDataIsRefusedWhole)
{
    // Each text has one fault: an unknown slot letter, a value that is not a number, a non-finite
    // value, or two other-slot elements.
    const char* damaged[] = {
        "<Pelmoria compare=\"C\"><PARAM id=\"band-level-01\" value=\"3\"/></Pelmoria>",
        "<Pelmoria compare=\"B\"><PARAM id=\"band-level-01\" value=\"3\"/>"
        "<OTHER_SLOT><PARAM id=\"band-level-01\" value=\"loud\"/></OTHER_SLOT></Pelmoria>",
        "<Pelmoria><PARAM id=\"band-level-01\" value=\"3\"/>"
        "<OTHER_SLOT><PARAM id=\"mids\" value=\"inf\"/></OTHER_SLOT></Pelmoria>",
        "<Pelmoria><PARAM id=\"band-level-01\" value=\"3\"/><OTHER_SLOT/><OTHER_SLOT/></Pelmoria>",
    };

    for (const auto* text : damaged)
    {
        SCOPED_TRACE (text);
        Processor p;
        setUpBoth (p);
        const auto before = saveState (p);
        restoreText (p, text);
        // Byte-equal states show that the restore was refused whole, live values included.
        EXPECT_EQ (saveState (p), before) << "nothing changed";
        // B stays live, as it was before the refused restore.
        EXPECT_EQ (p.getCompareSlots().liveSlot(), 1);
    }
}

TEST (CompareSlots, AProgramChangeChangesTheLiveSlotOnly)
{
    Processor p;
    setUpBoth (p);
    p.setCurrentProgram (test::highPassProgram);
    EXPECT_EQ (p.getCompareSlots().liveSlot(), 1);
    // The high-pass program puts band 1 at -16 in the live B, while A keeps its +6.
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), -16.0f);

    p.getCompareSlots().makeLive (0);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), 6.0f);
    p.getCompareSlots().makeLive (1);
    EXPECT_FLOAT_EQ (plainValue (p, ids::bandLevel (0)), -16.0f);
}
