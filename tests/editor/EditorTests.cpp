/*
 * Tests for the plugin editor, driven through its key handler, its context menu results and its
 * file load and save calls, each checked against the processor's parameter values and undo
 * history. Each test gets a fresh prepared processor with its editor and an empty undo history, so
 * the steps a test records are the only ones undo and redo can reach. The key and menu tables run
 * in order, each row starting from the state the row before left behind. The settings tests add a
 * scratch folder, and one test opens two editors at once to count references to the shared style
 * and tooltip window.
 */
#include "EditorFixture.h"
#include "MessageLoop.h"
#include "ProgramLevels.h"
#include "ProcessorTestUtils.h"
#include "ScratchFolder.h"
#include "analysis/BlenderVisualizer.h"
#include "editor/Editor.h"
#include "panels/Backside.h"
#include "panels/Frontside.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
class EditorTest : public testing::Test
{
protected:
    // Builds the editor through the processor and casts it to Editor, so the tests can reach its
    // accessors. The undo history is cleared last, so anything recorded while the processor and
    // editor were being built cannot be undone by a test.
    void SetUp() override
    {
        processor = makePrepared();
        editor.reset (static_cast<Editor*> (processor->createEditorIfNeeded()));
        processor->getUndoManager().clearUndoHistory();
    }

    // The editor goes first because it refers to its processor; deleting the processor first would
    // leave the editor pointing at a freed object during its own destruction.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // Sends one key press with a key code of 0 and returns whether the editor consumed it. A false
    // result means the key was left for the host or parent, not that it failed.
    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return editor->keyPressed (juce::KeyPress (keyCode, mods, 0));
    }

    // Reads the plain value in the parameter's own units (for example 0.25 on a range dial), not
    // the normalised 0 to 1 value the host sees.
    float value (const juce::String& id) { return plainValue (*processor, id); }

    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;
};
} // namespace

// The toggle's bounds put its right edge at 620, 4 pixels in from the 624-pixel edge, the same
// margin it has from the top. The opaque pixel sampled at (300, 600) shows the snapshot has no
// see-through area there.
TEST_F (EditorTest, OpensAtItsFixedSizeOnTheFrontWithTheToggleInTheCorner)
{
    EXPECT_EQ (editor->getWidth(), 624);
    EXPECT_EQ (editor->getHeight(), 697);
    EXPECT_NE (dynamic_cast<Frontside*> (editor->getView()), nullptr);
    EXPECT_EQ (editor->getViewToggleButton().getBounds(), juce::Rectangle<int> (602, 4, 18, 18));
    EXPECT_EQ (editor->getViewToggleButton().getButtonText(), "F");
    EXPECT_EQ (editor->getVisualizer()->getParentComponent(), editor->getView());
    EXPECT_FALSE (editor->isResizable());

    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true);
    EXPECT_EQ (snapshot.getWidth(), 624);
    EXPECT_EQ (snapshot.getHeight(), 697);
    EXPECT_TRUE (editor->isOpaque());
    EXPECT_EQ (snapshot.getPixelAt (300, 600).getAlpha(), 255);
}

// Rows run in order and share one editor, so each expected value is the running state after that
// press. For example, 'd' leaves the selector at 1, 'S' is refused and leaves it there, and the
// first up arrow then moves the mids dial from 0 to 0.25. Unconsumed rows, such as Ctrl with up or
// Alt with 't', must leave the value where the row before left it.
TEST_F (EditorTest, KeyTable)
{
    struct Case
    {
        int key;
        juce::ModifierKeys mods;
        bool consumed;
        const char* id;
        float expected;
    };

    const juce::ModifierKeys none;
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);

    // The 'm' rows step the stereo mode through 1, 2, 3 and 4 and then back to 0. Shift with 'm'
    // in the middle is refused and must not advance the cycle.
    const Case cases[] {
        { 's', none, true, ids::dialSelector, 0.0f },
        { 'f', none, true, ids::dialSelector, 2.0f },
        { 'd', none, true, ids::dialSelector, 1.0f },
        { 'S', none, false, ids::dialSelector, 1.0f }, // upper-case codes of S, D, F, T do nothing
        { 'F', none, false, ids::dialSelector, 1.0f },
        { 's', shift, false, ids::dialSelector, 1.0f },
        { juce::KeyPress::upKey, none, true, ids::mids, 0.25f },
        { juce::KeyPress::upKey, none, true, ids::mids, 0.5f },
        { juce::KeyPress::downKey, none, true, ids::mids, 0.25f },
        { juce::KeyPress::upKey, ctrl, false, ids::mids, 0.25f },
        { 't', none, true, ids::turboEnabled, 1.0f },
        { 'T', none, false, ids::turboEnabled, 1.0f },
        { 't', alt, false, ids::turboEnabled, 1.0f },
        { 't', none, true, ids::turboEnabled, 0.0f },
        { 'x', none, false, ids::turboEnabled, 0.0f },
        { 'g', none, true, ids::autoGain, 1.0f },
        { 'g', none, true, ids::autoGain, 0.0f },
        { 'm', none, true, ids::stereoMode, 1.0f },
        { 'm', none, true, ids::stereoMode, 2.0f },
        { 'm', shift, false, ids::stereoMode, 2.0f },
        { 'm', none, true, ids::stereoMode, 3.0f },
        { 'm', none, true, ids::stereoMode, 4.0f },
        { 'm', none, true, ids::stereoMode, 0.0f }, // round to Stereo again
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::KeyPress (c.key, c.mods, 0).getTextDescription().toStdString());
        EXPECT_EQ (press (c.key, c.mods), c.consumed);
        EXPECT_FLOAT_EQ (value (c.id), c.expected);
    }
}

// 's' selects the lows dial, and 40 presses of 0.25 would add 10. The value stops at 6 and stays
// there for the rest of the presses. The second check reads the state tree's Value, so the clamp
// is shown to be in the stored value and not just in the plain reading.
TEST_F (EditorTest, ArrowKeysStopAtTheRangeLimits)
{
    press ('s');

    for (int i = 0; i < 40; ++i)
        press (juce::KeyPress::upKey);

    EXPECT_FLOAT_EQ (value (ids::lows), 6.0f);
    EXPECT_FLOAT_EQ ((float) processor->getParameterState().getParameterAsValue (ids::lows).getValue(), 6.0f);
}

// The toggle goes through the button's posted click, so the message loop has to run before the
// face changes. 'v' and 'K' in either case do the same thing.
TEST_F (EditorTest, ViewKeysToggleThroughTheButtonInEitherCase)
{
    EXPECT_TRUE (press ('v'));
    runMessageLoop (100);
    EXPECT_NE (dynamic_cast<Backside*> (editor->getView()), nullptr);

    EXPECT_TRUE (press ('K'));
    runMessageLoop (100);
    EXPECT_NE (dynamic_cast<Frontside*> (editor->getView()), nullptr);

    // Two quick presses post two clicks: the face ends where it started.
    press ('V');
    press ('k');
    runMessageLoop (150);
    EXPECT_NE (dynamic_cast<Frontside*> (editor->getView()), nullptr);
    EXPECT_EQ (editor->getVisualizer()->getParentComponent(), editor->getView());
    auto* layer = editor->getViewToggleButton().getParentComponent();
    ASSERT_EQ (layer, editor->getView()->getParentComponent()) << "the button and the face share a layer";
    // A higher child index is drawn later, so this check keeps the button painted over whichever
    // face is mounted.
    EXPECT_GT (layer->getIndexOfChildComponent (&editor->getViewToggleButton()), layer->getIndexOfChildComponent (editor->getView()))
        << "the button stays above the face";
}

// Three presses make three undo steps: turbo on, the selector moved to the highs dial (2), and the
// highs raised by 0.25. The first undo takes only the 0.25 back, and the second only the selector,
// which returns to 1. Ctrl with 'z' is not consumed and undoes nothing.
TEST_F (EditorTest, EachKeyActionIsUndoneOnItsOwn)
{
    press ('t');
    press ('f');
    press (juce::KeyPress::upKey);

    EXPECT_TRUE (press ('z'));
    EXPECT_FLOAT_EQ (value (ids::highs), 0.0f);
    EXPECT_FLOAT_EQ (value (ids::dialSelector), 2.0f);
    EXPECT_FLOAT_EQ (value (ids::turboEnabled), 1.0f);

    EXPECT_TRUE (press ('Z'));
    EXPECT_FLOAT_EQ (value (ids::dialSelector), 1.0f);
    EXPECT_FLOAT_EQ (value (ids::turboEnabled), 1.0f);

    EXPECT_FALSE (press ('z', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)));
    EXPECT_FLOAT_EQ (value (ids::turboEnabled), 1.0f);

    press ('z');
    EXPECT_FLOAT_EQ (value (ids::turboEnabled), 0.0f);

    // Redo brings them back one at a time.
    editor->handleMenuResult (Editor::redoItem);
    EXPECT_FLOAT_EQ (value (ids::turboEnabled), 1.0f);
    EXPECT_FLOAT_EQ (value (ids::dialSelector), 1.0f);
}

// Every other parameter returns to 0, but the dial selector stays at the 0 chosen by 's'. The undo
// afterwards also leaves it at 0, which shows the reset never recorded a change to it.
TEST_F (EditorTest, ResetKeepsTheRangeSelection)
{
    press ('s');
    setParameter (*processor, ids::bandLevel (3), 7.5f);
    setParameter (*processor, ids::lows, -3.0f);
    setParameter (*processor, ids::turboDrive, 9.0f);
    setParameter (*processor, ids::turboEnabled, 1.0f);

    editor->handleMenuResult (Editor::resetItem);

    EXPECT_FLOAT_EQ (value (ids::bandLevel (3)), 0.0f);
    EXPECT_FLOAT_EQ (value (ids::lows), 0.0f);
    EXPECT_FLOAT_EQ (value (ids::turboDrive), 0.0f);
    EXPECT_FLOAT_EQ (value (ids::turboEnabled), 0.0f);
    EXPECT_FLOAT_EQ (value (ids::dialSelector), 0.0f);

    // The reset is one undo step of its own.
    editor->handleMenuResult (Editor::undoItem);
    EXPECT_FLOAT_EQ (value (ids::bandLevel (3)), 7.5f);
    EXPECT_FLOAT_EQ (value (ids::turboDrive), 9.0f);
    EXPECT_FLOAT_EQ (value (ids::dialSelector), 0.0f);
}

// Items are matched by position, so this table also fixes the menu's order. The text column is
// used only in failure messages.
TEST_F (EditorTest, ContextMenuItems)
{
    struct Expected { int id; const char* text; bool enabled; };
    const Expected expected[] {
        { Editor::aboutItem, "About Pelmoria", true },
        { Editor::browsePresetsItem, "Browse Presets...", true },
        { Editor::saveXmlItem, "Save XML", true },
        { Editor::loadXmlItem, "Load XML", true },
        { Editor::savePresetItem, "Save Preset...", true },
        { Editor::noUserPresetsItem, "(none saved)", false },
        { Editor::previousPresetItem, "Previous Preset", true },
        { Editor::nextPresetItem, "Next Preset", true },
        { Editor::blendItem, "Blend to Reference...", true },
        { Editor::applyBlendItem, "Apply Blend", false },
        { Editor::cancelBlendItem, "Cancel Blend", false },
        { Editor::importCurveItem, "Import Curve...", true },
        { Editor::resetItem, "Reset to Default", true },
        { Editor::toggleViewItem, "Toggle Front/Back View", true },
        { Editor::showResponseCurveItem, "Show Response Curve", true },
        { Editor::firstSizeItem, "75 %", true },
        { Editor::firstSizeItem + 1, "100 %", true },
        { Editor::firstSizeItem + 2, "125 %", true },
        { Editor::firstSizeItem + 3, "150 %", true },
        { Editor::firstSizeItem + 4, "200 %", true },
        { Editor::firstSizeItem + 5, "250 %", true },
        { Editor::compareAItem, "A", true },
        { Editor::compareBItem, "B", true },
        { Editor::copyAToBItem, "Copy A to B", true },
        { Editor::copyBToAItem, "Copy B to A", true },
        { Editor::phaseNaturalItem, "Natural", true },
        { Editor::phaseLinearItem, "Linear (96 ms latency)", true },
        { Editor::undoItem, "Undo", true },
        { Editor::redoItem, "Redo", false },
    };

    const auto menu = editor->buildContextMenu();
    std::vector<Expected> found;
    juce::StringArray subMenus;

    // With recursive search, the iterator walks into each submenu, so the leaf items come out in
    // reading order. A submenu's header only adds its name to the list, and separators are
    // skipped.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        if (item.subMenu != nullptr)
            subMenus.add (item.text);
        else if (! item.isSeparator)
            found.push_back ({ item.itemID, nullptr, item.isEnabled });

        // Only the live compare slot, the response curve (on by default) and the size (100 %)
        // are ticked.
        EXPECT_EQ (item.isTicked, item.itemID == Editor::compareAItem || item.itemID == Editor::showResponseCurveItem
                                      || item.itemID == Editor::phaseNaturalItem
                                      || item.itemID == Editor::firstSizeItem + 1) << item.text;
        // An item may carry no icon, because the ticked-text test relies on text starting at the
        // same place in every item.
        EXPECT_EQ (item.image, nullptr);
    }

    EXPECT_EQ (subMenus, juce::StringArray ({ "Presets", "User Presets", "View", "Size", "Compare", "Phase" }));
    ASSERT_EQ (found.size(), std::size (expected));

    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ (found[i].id, expected[i].id);
        EXPECT_EQ (found[i].enabled, expected[i].enabled) << expected[i].text;
    }

    // Redo is offered once there is something to redo.
    press ('t');
    press ('z');
    EXPECT_TRUE (menuItem (editor->buildContextMenu(), Editor::redoItem).isEnabled);

    // Dismissing the menu, or an unknown result, changes nothing.
    const auto before = processor->getParameterState().copyState().toXmlString();
    // A result of 0 is what a dismissed menu returns. 12345 matches no item, and both must fall
    // through without touching the state.
    editor->handleMenuResult (0);
    editor->handleMenuResult (12345);
    EXPECT_EQ (processor->getParameterState().copyState().toXmlString(), before);
}

TEST_F (EditorTest, TickedMenuItemsShowTheirWholeText)
{
    // A ticked item's text starts 18 pixels further right: drawn at the width the menu gives
    // it, the text must still end inside the item (no "10..." for a ticked "100 %").
    auto& style = editor->getStyle();
    const auto menu = editor->buildContextMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            continue;

        int width = 0, height = 0;
        // The ideal size is what the menu itself would give the item, so the drawing below uses
        // the real width rather than a generous one.
        style.getIdealPopupMenuItemSize (item.text, false, 0, width, height);

        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // The flags draw the item active, ticked, not highlighted and with no submenu, which is
        // the case where the text is pushed right to make room for the tick.
        style.drawPopupMenuItem (g, { 0, 0, width, height }, false, true, false, true, false, item.text, {}, nullptr, nullptr);

        // The text, left-aligned after the tick, is drawn at its natural width when it fits:
        // its last inked column lies that far from its start.
        int lastInked = -1;
        // Scans every column and keeps the rightmost one with a pixel above alpha 64, taken as the
        // end of the drawn text.
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                if (image.getPixelAt (x, y).getAlpha() > 64)
                    lastInked = x;

        const auto textWidth = style.getPopupMenuFont().getStringWidthFloat (item.text);
        // The 2 pixels and the 5 percent of the font's string width give slack, so an item fails
        // only when its text ends clearly short, as a cut or squeezed string would.
        EXPECT_GE ((float) lastInked + 2.0f, 38.0f + textWidth * 0.95f) << item.text << " is cut or squeezed";
    }
}

// "[" and "]" (and the menu's Previous / Next Preset) step through the current program's
// style, wrapping round inside it.
TEST_F (EditorTest, PresetStepsStayInTheStyle)
{
    struct Case { int from; int key; int expected; };

    // Each style is a closed range of program numbers that wraps at both ends. 0 goes back to 129
    // and 129 forward to 0, 130 goes back to 260, and 628 forward to 498. 300 to 301 is a plain
    // step inside a range.
    for (const auto& c : { Case { 0, ']', 1 }, Case { 0, '[', 129 }, Case { 129, ']', 0 },
                           Case { 130, '[', 260 }, Case { 628, ']', 498 }, Case { 498, '[', 628 }, Case { 300, ']', 301 } })
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::String::charToString ((juce::juce_wchar) c.key));
        processor->setCurrentProgram (c.from);
        // Clearing the history before each case keeps program changes from earlier cases out of
        // the undo stack.
        processor->getUndoManager().clearUndoHistory();
        EXPECT_TRUE (press (c.key));
        EXPECT_EQ (processor->getCurrentProgram(), c.expected);
    }

    // The menu's items do the same, and the program's values arrive.
    processor->setCurrentProgram (test::highPassProgram);
    const auto before = value (ids::bandLevel (0));
    editor->handleMenuResult (Editor::nextPresetItem);
    EXPECT_EQ (processor->getCurrentProgram(), 269);
    EXPECT_NE (value (ids::bandLevel (0)), before);
    editor->handleMenuResult (Editor::previousPresetItem);
    EXPECT_EQ (processor->getCurrentProgram(), test::highPassProgram);
    // Stepping forward and back must return the band level exactly, so the program values are
    // written in full each time, not blended with what was there before.
    EXPECT_EQ (value (ids::bandLevel (0)), before);
}

// C, the lamp and the menu switch the compare slot; the lamp shows the live one.
TEST_F (EditorTest, CompareSwitchesByKeyLampAndMenu)
{
    // Slot A (0) holds 5 on band 0. After 'c' makes B live, B is given -2, so each switch can be
    // told apart by the band value.
    setParameter (*processor, ids::bandLevel (0), 5.0f);
    EXPECT_EQ (editor->getCompareLamp().shownSlot(), 0);

    EXPECT_TRUE (press ('c'));
    EXPECT_EQ (processor->getCompareSlots().liveSlot(), 1);
    setParameter (*processor, ids::bandLevel (0), -2.0f);

    editor->handleMenuResult (Editor::compareAItem);
    EXPECT_EQ (processor->getCompareSlots().liveSlot(), 0);
    EXPECT_FLOAT_EQ (value (ids::bandLevel (0)), 5.0f);

    // The getter returns a const reference, and the cast is needed only to call the lamp's click
    // handler as a click would.
    auto& lamp = const_cast<CompareLamp&> (editor->getCompareLamp());
    ASSERT_NE (lamp.onClick, nullptr);
    lamp.onClick();
    EXPECT_EQ (processor->getCompareSlots().liveSlot(), 1);
    EXPECT_FLOAT_EQ (value (ids::bandLevel (0)), -2.0f);
    // The lamp's shown slot lags the live slot, so the loop runs for 300 ms before it is read.
    runMessageLoop (300);
    EXPECT_EQ (lamp.shownSlot(), 1);

    // Undo takes the switch back, values and lamp alike.
    EXPECT_TRUE (press ('z'));
    EXPECT_EQ (processor->getCompareSlots().liveSlot(), 0);
    EXPECT_FLOAT_EQ (value (ids::bandLevel (0)), 5.0f);
    runMessageLoop (300);
    EXPECT_EQ (lamp.shownSlot(), 0);

    // After copying A into B, B holds 5 too, so switching to B leaves the band at 5.
    editor->handleMenuResult (Editor::copyAToBItem);
    editor->handleMenuResult (Editor::compareBItem);
    EXPECT_FLOAT_EQ (value (ids::bandLevel (0)), 5.0f);
}

// An undo with an empty history must leave the state tree exactly as it was.
TEST_F (EditorTest, UndoWithNothingRecordedDoesNothing)
{
    const auto before = processor->getParameterState().copyState().toXmlString();
    editor->handleMenuResult (Editor::undoItem);
    EXPECT_EQ (processor->getParameterState().copyState().toXmlString(), before);
}

TEST_F (EditorTest, AboutOverlayOpensOnceAndClosesOnce)
{
    // The overlay covers the whole editor and starts fully transparent. Its close button sits 70
    // pixels in from the right edge, 50 down, and is 24 pixels square.
    editor->showAboutOverlay (true);
    auto* first = editor->getAboutOverlay();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (first->getAlpha(), 0.0f) << "fades in from transparent";
    EXPECT_EQ (first->closeButton.getBounds(), juce::Rectangle<int> (624 - 70, 50, 24, 24));

    // A second request while the overlay is open returns the same object. 400 ms of message loop
    // is enough for the fade-in to reach full opacity.
    editor->showAboutOverlay (true);
    EXPECT_EQ (editor->getAboutOverlay(), first);
    runMessageLoop (400);
    EXPECT_NEAR (first->getAlpha(), 1.0f, 0.01f);

    // Two quick clicks on the close button: two fade-outs, one deletion.
    first->closeButton.triggerClick();
    first->closeButton.triggerClick();
    runMessageLoop (50);
    editor->showAboutOverlay (true);
    EXPECT_EQ (editor->getAboutOverlay(), first) << "reopening while it fades out does nothing";

    runMessageLoop (400);
    EXPECT_EQ (editor->getAboutOverlay(), nullptr);

    // A reopened overlay is a new one and fades in again from 0.
    editor->showAboutOverlay (true);
    ASSERT_NE (editor->getAboutOverlay(), nullptr);
    EXPECT_EQ (editor->getAboutOverlay()->getAlpha(), 0.0f);
}

TEST_F (EditorTest, AboutOverlayDrawsItsCardAndShrinksOnSmallEditors)
{
    AboutOverlay about;
    about.setAlpha (1.0f);

    // Three sizes are tried: the editor's own size, a narrow one and a short one. The close button
    // follows the right edge in each, the card always covers (50, 100), and the corner at (10, 10)
    // stays clear.
    for (const auto size : { juce::Point<int> (624, 697), juce::Point<int> (100, 697), juce::Point<int> (624, 150) })
    {
        about.setSize (size.x, size.y);
        const auto image = about.createComponentSnapshot (about.getLocalBounds(), false);
        EXPECT_EQ (about.closeButton.getBounds(), juce::Rectangle<int> (size.x - 70, 50, 24, 24));
        EXPECT_GT (image.getPixelAt (50, 100).getAlpha(), 200) << "the card";
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0) << "outside the card";
    }

    // At the editor's size every line is shown, down to the web address in light blue.
    about.setSize (624, 697);
    const auto full = about.createComponentSnapshot (about.getLocalBounds(), false);
    bool webLineDrawn = false;

    // Looks in a fixed window for any pixel that is clearly bluer than it is red, which is enough
    // to show the last line was drawn and not clipped off.
    for (int y = 560; y < 640 && ! webLineDrawn; ++y)
        for (int x = 200; x < 424 && ! webLineDrawn; ++x)
            webLineDrawn = full.getPixelAt (x, y).getBlue() > 150 && full.getPixelAt (x, y).getRed() < 200
                        && full.getPixelAt (x, y).getBlue() > full.getPixelAt (x, y).getRed() + 20;

    EXPECT_TRUE (webLineDrawn);
    EXPECT_TRUE (AboutOverlay::makerNotice().contains ("Tessaron"));
    EXPECT_TRUE (AboutOverlay::webAddress().startsWith ("https://"));
}

TEST (EditorShared, TwoEditorsShareTheStyleAndTooltipWindowInAnyOrder)
{
    // Runs twice so that both closing orders are tried: the first editor closed first, then the
    // second.
    for (const bool closeFirstFirst : { true, false })
    {
        auto p1 = makePrepared();
        auto p2 = makePrepared();
        std::unique_ptr<Editor> e1 (static_cast<Editor*> (p1->createEditor()));
        std::unique_ptr<Editor> e2 (static_cast<Editor*> (p2->createEditor()));

        EXPECT_EQ (&e1->getStyle(), &e2->getStyle());
        // The count of 3 is the two editors plus the temporary pointer made inside the
        // expectation. After one editor closes it drops to 2.
        EXPECT_EQ (juce::SharedResourcePointer<Style>().getReferenceCount(), 3);
        EXPECT_EQ (juce::SharedResourcePointer<TooltipWindowShared>().getReferenceCount(), 3);

        auto& closing = closeFirstFirst ? e1 : e2;
        auto& staying = closeFirstFirst ? e2 : e1;
        closing.reset();

        EXPECT_EQ (juce::SharedResourcePointer<Style>().getReferenceCount(), 2);
        // The editor still open must keep using the shared style as its look and feel, and must
        // still draw and open its overlay without error.
        EXPECT_EQ (&staying->getLookAndFeel(), &staying->getStyle());
        EXPECT_EQ (staying->getStyle().findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff2a1f16));
        staying->showAboutOverlay (true);
        staying->createComponentSnapshot (staying->getLocalBounds());
        staying.reset();
    }

    // With no editor open, a new one gets fresh shared objects with the same colours.
    {
        // A count of 1 here means the probe is the only holder left, so both editors released
        // everything. The editor made next has to build the shared objects again.
        juce::SharedResourcePointer<Style> probe;
        EXPECT_EQ (probe.getReferenceCount(), 1);
    }

    auto p = makePrepared();
    std::unique_ptr<Editor> e (static_cast<Editor*> (p->createEditor()));
    EXPECT_EQ (e->getStyle().findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xff8b5d33));
    juce::SharedResourcePointer<TooltipWindowShared> tips;
        EXPECT_EQ (tips->findColour (juce::TooltipWindow::backgroundColourId), juce::Colour (0xff3d332b));
}

//==============================================================================
namespace
{
// Uses the editor fixture, adding a scratch folder and helpers that set several parameters and
// read them all back.
class SettingsFileTest : public EditorTest
{
protected:
    // Gives the 24 bands values from -3.3 to 2.7 that repeat every 7 bands (for example band 10
    // gets 3 - 3.3 = -0.3), and moves the mids, turbo and selector away from their defaults.
    void setSomething()
    {
        for (int i = 0; i < 24; ++i)
            setParameter (*processor, ids::bandLevel (i), (float) (i % 7) - 3.3f);

        setParameter (*processor, ids::mids, 2.25f);
        setParameter (*processor, ids::turboEnabled, 1.0f);
        setParameter (*processor, ids::turboDrive, 7.0f);
        setParameter (*processor, ids::dialSelector, 2.0f);
    }

    // Reads the normalised value of every parameter, in the processor's own order, so two
    // snapshots compare one to one.
    std::vector<float> values()
    {
        std::vector<float> v;
        for (auto* p : processor->getParameters())
            v.push_back (p->getValue());
        return v;
    }

    // The folder reference is bound to the scratch folder's root. It works because the scratch
    // member is declared, and therefore built, before it.
    const test::ScratchFolder scratch;
    const juce::File& folder = scratch.root;
};
} // namespace

TEST_F (SettingsFileTest, SavedFileLoadsBackToTheSameValues)
{
    setSomething();
    const auto saved = values();
    const auto file = folder.getChildFile ("mine.xml");
    ASSERT_TRUE (editor->saveSettingsTo (file));
    EXPECT_EQ (editor->getNoticeBanner().getKind(), NoticeBanner::Kind::info);

    editor->handleMenuResult (Editor::resetItem);
    // The reset must change something, or the load that follows would prove nothing.
    ASSERT_NE (values(), saved);

    ASSERT_TRUE (editor->loadSettingsFrom (file)) << editor->getNoticeBanner().getMessage();
    EXPECT_EQ (values(), saved);
    EXPECT_TRUE (editor->getNoticeBanner().getMessage().contains ("mine.xml"));

    // The face follows the new tree: a key press edits the loaded state.
    press ('d');
    EXPECT_FLOAT_EQ (value (ids::dialSelector), 1.0f);
}

// A is 5 and B is -7, and the file is saved while B is live. Both slots are then overwritten with
// 0 before loading. The load must restore B as live with -7, and 'c' must then bring back A's 5.
TEST_F (SettingsFileTest, BothCompareSlotsTravelInTheFile)
{
    setParameter (*processor, ids::bandLevel (0), 5.0f);
    press ('c');
    setParameter (*processor, ids::bandLevel (0), -7.0f);
    const auto file = folder.getChildFile ("ab.xml");
    ASSERT_TRUE (editor->saveSettingsTo (file));

    press ('c');
    setParameter (*processor, ids::bandLevel (0), 0.0f);
    processor->getCompareSlots().copy (0, 1);

    ASSERT_TRUE (editor->loadSettingsFrom (file)) << editor->getNoticeBanner().getMessage();
    EXPECT_EQ (processor->getCompareSlots().liveSlot(), 1);
    EXPECT_FLOAT_EQ (value (ids::bandLevel (0)), -7.0f);
    press ('c');
    EXPECT_FLOAT_EQ (value (ids::bandLevel (0)), 5.0f);
}

TEST_F (SettingsFileTest, BadFilesAreRefusedWithAMessageAndChangeNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> write;
        const char* messagePart;
    };

    // This string is used only as the valid start of the oversized file.
    const juce::String good = "<Pelmoria><PARAM id=\"band-level-01\" value=\"3\"/></Pelmoria>";

    // Each case breaks the file in one way. The missing case writes nothing at all. The oversized
    // case repeats a 16-character comment 70000 times, about 1.1 MB, after valid content. The last
    // case holds a byte that is not valid UTF-8.
    const Case cases[] {
        { "missing.xml", [] (const juce::File&) {}, "does not exist" },
        { "empty.xml", [] (const juce::File& f) { f.replaceWithText (""); }, "empty" },
        { "notxml.xml", [] (const juce::File& f) { f.replaceWithText ("this is not xml at all"); }, "not XML" },
        { "broken.xml", [] (const juce::File& f) { f.replaceWithText ("<Pelmoria><PARAM id=\"lows\""); }, "not XML" },
        { "wrongroot.xml", [] (const juce::File& f) { f.replaceWithText ("<Other><PARAM id=\"lows\" value=\"1\"/></Other>"); },
          "not a Pelmoria" },
        { "badvalue.xml", [] (const juce::File& f)
          { f.replaceWithText ("<Pelmoria><PARAM id=\"lows\" value=\"1\"/><PARAM id=\"mids\" value=\"loud\"/></Pelmoria>"); },
          "not a number" },
        { "infinite.xml", [] (const juce::File& f) { f.replaceWithText ("<Pelmoria><PARAM id=\"lows\" value=\"inf\"/></Pelmoria>"); },
          "not a number" },
        { "badslot.xml", [] (const juce::File& f)
          { f.replaceWithText ("<Pelmoria compare=\"B\"><PARAM id=\"lows\" value=\"1\"/>"
                               "<OTHER_SLOT><PARAM id=\"mids\" value=\"loud\"/></OTHER_SLOT></Pelmoria>"); },
          "in its other compare slot" },
        { "huge.xml", [&good] (const juce::File& f)
          { f.replaceWithText (good + juce::String::repeatedString ("<!-- padding -->", 70000)); },
          "larger than" },
        { "latin1.xml", [] (const juce::File& f)
          { const char bytes[] = "<Pelmoria><PARAM id=\"lows\" value=\"1\"/><!-- caf\xe9 --></Pelmoria>";
            f.replaceWithData (bytes, sizeof (bytes) - 1); },
          "UTF-8" },
    };

    setSomething();
    const auto before = values();
    const auto tree = processor->getParameterState().state;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        c.write (file);

        EXPECT_FALSE (editor->loadSettingsFrom (file));
        const auto& message = editor->getNoticeBanner().getMessage();
        EXPECT_EQ (editor->getNoticeBanner().getKind(), NoticeBanner::Kind::error);
        EXPECT_TRUE (editor->getNoticeBanner().isVisible());
        EXPECT_TRUE (message.contains (c.name)) << message;
        EXPECT_TRUE (message.contains (c.messagePart)) << message;
        EXPECT_EQ (values(), before);
        // Equality between state trees compares their identity, so this checks that the processor
        // still holds the same tree object, not just an equal copy.
        EXPECT_EQ (processor->getParameterState().state, tree) << "the tree was not replaced";
    }
}

// The parent folder does not exist and the save must not create it. It must fail, name the file in
// the banner and leave no file behind.
TEST_F (SettingsFileTest, SavingToAFolderThatCannotBeWrittenSaysSo)
{
    const auto file = folder.getChildFile ("no-such-folder").getChildFile ("x.xml");
    EXPECT_FALSE (editor->saveSettingsTo (file));
    EXPECT_EQ (editor->getNoticeBanner().getKind(), NoticeBanner::Kind::error);
    EXPECT_TRUE (editor->getNoticeBanner().getMessage().contains ("x.xml"));
    EXPECT_FALSE (file.exists());
}

// Linear phase sets the mode to 1 and ticks its item. A single undo returns it to 0, so the switch
// was recorded as one step.
TEST_F (EditorTest, ThePhaseMenuSwitchesTheModeAsOneUndoStep)
{
    processor->getUndoManager().clearUndoHistory();
    editor->handleMenuResult (Editor::phaseLinearItem);
    EXPECT_FLOAT_EQ (plainValue (*processor, ids::phaseMode), 1.0f);

    EXPECT_TRUE (menuItem (editor->buildContextMenu(), Editor::phaseLinearItem).isTicked);

    processor->getUndoManager().undo();
    EXPECT_FLOAT_EQ (plainValue (*processor, ids::phaseMode), 0.0f);
}
