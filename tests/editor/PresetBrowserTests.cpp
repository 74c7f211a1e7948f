// The preset card: what a search lists (every program by style, favourites first, the
// user's own last), and the card in the editor driven as a user drives it: the button,
// the key and the menu on both faces, typing, the arrows, Return and Escape, clicks that
// load and leave it open, stars kept for the user, and renaming and deleting user presets.

#include "MessageLoop.h"
#include "UserPresetFixture.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetList.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;
using psets::PresetList;
using Kind = psets::PresetRow::Kind;

namespace
{
/** The names a list shows, group by group: "EDM/" for a heading, the name for a preset. */
std::vector<juce::String> shown (const PresetList& list)
{
    std::vector<juce::String> lines;

    for (const auto& row : list.getRows())
        lines.push_back (row.kind == Kind::heading ? row.text + "/" : row.text);

    return lines;
}

int programNamed (const juce::String& shownName)
{
    for (int program = 0; program < psets::numPresets; ++program)
        if (PresetList::shownName (program) == shownName)
            return program;

    return -1;
}

psets::UserPreset userPreset (const juce::String& name, const juce::String& problem = {})
{
    return { name, juce::File ("/nonexistent/" + name + ".xml"), problem };
}
} // namespace

//==============================================================================
TEST (PresetListSearch, FindsEveryWordAnywhereInTheNameIgnoringCase)
{
    const juce::String highPass = "High-Pass Filter (Aggressive Cut)";
    ASSERT_GE (programNamed (highPass), 0);

    const struct
    {
        const char* query;
        std::vector<juce::String> expected;
    } cases[] {
        { "high-pass", { "General EQ/Mixing/", highPass } },
        { "HIGH-PASS", { "General EQ/Mixing/", highPass } },
        { "  igh-pa  ", { "General EQ/Mixing/", highPass } },
        { "cut aggressive high", { "General EQ/Mixing/", highPass } },
        { "hpf sweep start", { "EDM/", "Buildup HPF Sweep Start" } },
        { "no such preset", { juce::String::fromUTF8 ("No preset's name holds \xe2\x80\x9cno such preset\xe2\x80\x9d.") } },
    };

    PresetList list ({}, {});

    for (const auto& c : cases)
    {
        list.setQuery (c.query);
        EXPECT_EQ (shown (list), c.expected) << c.query;
        EXPECT_EQ (list.getNumMatching(), c.expected.size() == 2 ? 1 : 0) << c.query;
    }
}

TEST (PresetListSearch, WithoutAQueryListsEveryProgramUnderItsStyleInProgramOrder)
{
    const PresetList list ({}, {});
    int expectedProgram = 0, style = -1;

    for (const auto& row : list.getRows())
    {
        if (row.kind == Kind::heading && row.text != PresetList::userHeading)
        {
            ++style;
            EXPECT_EQ (row.text, psets::styleName (style));
            EXPECT_EQ (row.count, psets::styles[(size_t) style].numPrograms);
        }
        else if (row.kind == Kind::factory)
        {
            EXPECT_EQ (row.program, expectedProgram++);
            EXPECT_EQ (psets::styleOfProgram (row.program), style);
            EXPECT_FALSE (row.text.isEmpty());
        }
    }

    EXPECT_EQ (expectedProgram, psets::numPresets);
    EXPECT_EQ (list.getNumMatching(), psets::numPresets);

    // The user's group is there with a word on how to fill it.
    ASSERT_GE (list.getRows().size(), 2u);
    EXPECT_EQ (list.getRows()[list.getRows().size() - 2].text, PresetList::userHeading);
    EXPECT_EQ (list.getRows().back().kind, Kind::note);
}

TEST (PresetListSearch, FavouritesComeFirstAndTheUsersPresetsLast)
{
    PresetList list ({ userPreset ("Broken", "not XML"), userPreset ("Zither Air") },
                     { PresetList::userKey ("Zither Air"), PresetList::factoryKey (5) });

    const auto& rows = list.getRows();
    ASSERT_GE (rows.size(), 3u);
    EXPECT_EQ (rows[0].text, PresetList::favouritesHeading);
    EXPECT_EQ (rows[0].count, 2);
    EXPECT_EQ (rows[1].program, 5); // in the order the list has them, not the order starred
    EXPECT_EQ (rows[2].text, "Zither Air");

    const auto lines = shown (list);
    const auto tail = std::vector<juce::String> (lines.end() - 3, lines.end());
    EXPECT_EQ (tail, (std::vector<juce::String> { juce::String (PresetList::userHeading) + "/", "Broken", "Zither Air" }));
    EXPECT_FALSE (rows[rows.size() - 2].readable);
    EXPECT_EQ (list.getNumMatching(), psets::numPresets + 2); // a favourite counts once

    list.setQuery ("zither");
    EXPECT_EQ (shown (list), (std::vector<juce::String> { juce::String (PresetList::favouritesHeading) + "/", "Zither Air",
                                                           juce::String (PresetList::userHeading) + "/", "Zither Air" }));

    list.setFavourite (PresetList::userKey ("Zither Air"), false);
    EXPECT_EQ (shown (list), (std::vector<juce::String> { juce::String (PresetList::userHeading) + "/", "Zither Air" }));
}

TEST (PresetListSearch, StepsGoFromPresetToPresetOverHeadingsAndStopAtTheEnds)
{
    PresetList list ({ userPreset ("Mine") }, {});
    list.setQuery ("e");
    const auto& rows = list.getRows();
    const int first = list.stepPresetRow (-1, 1);

    ASSERT_EQ (first, 1); // under the first heading
    EXPECT_EQ (list.stepPresetRow (first, -1), first);

    // Across a style's last preset to the next style's first: the heading between is skipped.
    int row = first;
    while (rows[(size_t) row + 1].isPreset())
        row = list.stepPresetRow (row, 1);

    EXPECT_EQ (list.stepPresetRow (row, 1), row + 2);
    EXPECT_EQ (list.stepPresetRow (row + 2, -1), row);

    const int last = list.stepPresetRow (first, 100000);
    EXPECT_EQ (last, (int) rows.size() - 1);
    EXPECT_EQ (rows[(size_t) last].text, "Mine");
    EXPECT_EQ (list.stepPresetRow (0, 1), first); // from a heading, to the preset under it
}

//==============================================================================
namespace
{
class PresetBrowserTest : public UserPresetEditorTest
{
protected:
    PresetBrowser& browser()
    {
        if (! editor->isPresetBrowserShown())
            editor->showPresetBrowser (true);

        return *editor->getPresetBrowser();
    }

    /** Presses a key in the search field, as the keyboard does; the field tells of its
        changes through the message loop. */
    void press (const juce::KeyPress& key)
    {
        auto& field = browser().getSearchField();
        field.grabKeyboardFocus();

        // The window hands a key to the focused field's key listener (the card) first.
        if (! browser().keyPressed (key, &field))
            field.keyPressed (key);

        runMessageLoop (30);
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            browser().getSearchField().keyPressed (juce::KeyPress (0, {}, c));

        runMessageLoop (30);
    }

    /** A click on a row of the list, `x` pixels from its left. */
    void clickRow (int row, int x)
    {
        auto& list = browser().getListBox();
        list.scrollToEnsureRowIsOnscreen (row);
        const auto place = list.getRowPosition (row, true);
        auto* rowComponent = list.getComponentAt (place.getCentre());
        ASSERT_NE (rowComponent, nullptr);
        ASSERT_EQ (rowComponent->getHeight(), PresetBrowser::rowHeight);

        const juce::Point<float> at ((float) x, (float) PresetBrowser::rowHeight / 2.0f);
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), at,
                                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     rowComponent, rowComponent, now, at, now, 1, false);
        const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                   rowComponent, rowComponent, now, at, now, 1, false);
        rowComponent->mouseDown (down);
        rowComponent->mouseUp (up);
    }

    int rowOf (const juce::String& key) { return browser().getList().rowOfKey (key); }

    /** The user's group, as listed (the favourites' group above it aside). */
    std::vector<juce::String> userRows()
    {
        std::vector<juce::String> names;

        bool inUserGroup = false;

        for (const auto& row : browser().getList().getRows())
            if (row.kind == Kind::heading)
                inUserGroup = row.text == PresetList::userHeading;
            else if (row.kind == Kind::user && inUserGroup)
                names.push_back (row.readable ? row.text : row.text + " (unreadable)");

        return names;
    }
};
} // namespace

TEST_F (PresetBrowserTest, OpensFromItsButtonItsKeyAndTheMenuOnBothFaces)
{
    for (const bool back : { false, true })
    {
        if (back)
            editor->toggleView();

        editor->getPresetsButton().triggerClick();
        runMessageLoop (30);
        ASSERT_TRUE (editor->isPresetBrowserShown()) << "back " << back;
        EXPECT_EQ (editor->getPresetBrowser()->getBounds(), PresetBrowser::cardBounds());

        EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (editor->isPresetBrowserShown());

        EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('p')));
        ASSERT_TRUE (editor->isPresetBrowserShown());

        // Open, the card takes what is typed wherever the focus is ("p" included).
        for (auto c : juce::String ("hip"))
            EXPECT_TRUE (editor->keyPressed (juce::KeyPress (c, {}, c)));

        EXPECT_EQ (editor->getPresetBrowser()->getSearchField().getText(), "hip");
        EXPECT_TRUE (editor->isPresetBrowserShown());
        editor->getPresetsButton().triggerClick();
        runMessageLoop (30);
        EXPECT_FALSE (editor->isPresetBrowserShown());

        editor->handleMenuResult (Editor::browsePresetsItem);
        EXPECT_TRUE (editor->isPresetBrowserShown());

        // The menu shows it open; the item closes it again.
        EXPECT_TRUE (menuItem (editor->buildContextMenu(), Editor::browsePresetsItem).isTicked);
        editor->handleMenuResult (Editor::browsePresetsItem);
        EXPECT_FALSE (editor->isPresetBrowserShown());
    }

    // Turning the blender round keeps the card over the jar.
    browser();
    editor->toggleView();
    ASSERT_TRUE (editor->isPresetBrowserShown());
    EXPECT_TRUE (editor->getPresetBrowser()->isVisible());
}

TEST_F (PresetBrowserTest, TypeToSearchArrowsToChooseReturnToLoadEscapeToClose)
{
    const int highPass = programNamed ("High-Pass Filter (Aggressive Cut)");
    const auto bandLevels = [this]
    {
        std::vector<float> levels;

        for (int k = 0; k < Processor::numBands; ++k)
            levels.push_back (value (ids::bandLevel (k)));

        return levels;
    };
    const auto levelsBefore = bandLevels();

    type ("high-pass");
    EXPECT_EQ (browser().getList().getNumMatching(), 1);
    EXPECT_EQ (browser().getSelectedRow(), rowOf (PresetList::factoryKey (highPass)));

    struct HostEar : juce::AudioProcessorListener
    {
        int changes = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;

    processor->addListener (&host);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    processor->removeListener (&host);
    EXPECT_EQ (processor->getCurrentProgram(), highPass);
    EXPECT_EQ (browser().getLoadedKey(), PresetList::factoryKey (highPass));
    EXPECT_EQ (editor->getLoadedPresetKey(), PresetList::factoryKey (highPass));
    EXPECT_TRUE (editor->isPresetBrowserShown());

    // As a program change: the program's levels, and the host hears of them.
    EXPECT_NE (bandLevels(), levelsBefore);
    EXPECT_GT (host.changes, 0);

    // A new search: the arrows move over the matches, headings skipped.
    for (int i = 0; i < 9; ++i)
        press (juce::KeyPress (juce::KeyPress::backspaceKey));

    EXPECT_EQ (browser().getList().getQuery(), "");
    type ("bass");
    const int first = browser().getSelectedRow();
    ASSERT_GE (first, 0);
    press (juce::KeyPress (juce::KeyPress::downKey));
    press (juce::KeyPress (juce::KeyPress::downKey));
    press (juce::KeyPress (juce::KeyPress::upKey));
    const int chosen = browser().getSelectedRow();
    EXPECT_EQ (chosen, browser().getList().stepPresetRow (first, 1));

    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (processor->getCurrentProgram(), browser().getList().getRows()[(size_t) chosen].program);

    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (editor->isPresetBrowserShown());
}

TEST_F (PresetBrowserTest, AClickLoadsAndTheCardStaysForTheNext)
{
    const auto a = rowOf (PresetList::factoryKey (140)), b = rowOf (PresetList::factoryKey (400));

    clickRow (a, 120);
    EXPECT_EQ (processor->getCurrentProgram(), 140);
    clickRow (b, 120);
    EXPECT_EQ (processor->getCurrentProgram(), 400);
    EXPECT_TRUE (editor->isPresetBrowserShown());
    EXPECT_EQ (browser().getLoadedKey(), PresetList::factoryKey (400));
    EXPECT_EQ (browser().getSelectedRow(), b);

    // A program chosen elsewhere (here, the host) is marked as the loaded one.
    processor->setCurrentProgram (77);
    runMessageLoop (200);
    EXPECT_EQ (browser().getLoadedKey(), PresetList::factoryKey (77));
}

TEST_F (PresetBrowserTest, StarsAreKeptForTheUserAndListedFirst)
{
    const auto key = PresetList::factoryKey (300);
    const int program = processor->getCurrentProgram();

    clickRow (rowOf (key), 10);
    EXPECT_EQ (processor->getCurrentProgram(), program); // a star is not a load
    EXPECT_TRUE (browser().getList().isFavourite (key));
    EXPECT_TRUE (UserSettings::load().favourites.contains (key));
    EXPECT_EQ (rowOf (key), 1);

    // Another editor, another day: still starred, and the size chosen meanwhile did not lose it.
    editor->setSizePercent (150);
    openEditor();
    EXPECT_EQ (browser().getList().getRows()[0].text, PresetList::favouritesHeading);
    EXPECT_EQ (rowOf (key), 1);

    clickRow (1, 10);
    EXPECT_FALSE (UserSettings::load().favourites.contains (key));
    EXPECT_NE (browser().getList().getRows()[0].text, PresetList::favouritesHeading);
}

TEST_F (PresetBrowserTest, UserPresetsAreListedRenamedAndDeletedFromTheCard)
{
    saveThroughPrompt ("Vocal Air");
    saveThroughPrompt ("Drums");
    ASSERT_TRUE (folder().getFolder().getChildFile ("Broken.xml").replaceWithText ("<Pelmoria><PARAM id=\"lows\" value=\"x\"/>"));

    EXPECT_EQ (userRows(), (std::vector<juce::String> { "Broken (unreadable)", "Drums", "Vocal Air" }));

    // Saved while the card is open: listed at once.
    saveThroughPrompt ("Keys");
    EXPECT_EQ (userRows(), (std::vector<juce::String> { "Broken (unreadable)", "Drums", "Keys", "Vocal Air" }));

    // A factory program selected: nothing to rename or delete.
    browser().selectRow (rowOf (PresetList::factoryKey (0)));
    EXPECT_FALSE (browser().getRenameButton().isVisible());
    EXPECT_FALSE (browser().getDeleteButton().isVisible());

    // Starred and loaded, then renamed to a name no file system takes as it stands.
    clickRow (rowOf (PresetList::userKey ("Vocal Air")), 10);
    clickRow (rowOf (PresetList::userKey ("Vocal Air")), 120);
    EXPECT_EQ (browser().getLoadedKey(), PresetList::userKey ("Vocal Air"));
    ASSERT_TRUE (browser().getRenameButton().isVisible());
    browser().getRenameButton().onClick();
    ASSERT_NE (editor->getPresetPrompt(), nullptr);
    EXPECT_EQ (editor->getPresetPrompt()->getNameField().getText(), "Vocal Air");

    const auto awkward = juce::String::fromUTF8 ("Vox/../Lu\xc3\xa7\xc3\xa3o");
    editor->getPresetPrompt()->getNameField().setText (awkward);
    editor->getPresetPrompt()->confirm();
    runMessageLoop (30);

    EXPECT_EQ (userRows(), (std::vector<juce::String> { "Broken (unreadable)", "Drums", "Keys", awkward }));
    EXPECT_TRUE (folder().find (awkward, [] (const juce::String&) { return true; }).has_value());
    EXPECT_EQ (folder().getFolder().findChildFiles (juce::File::findFiles, false, "*.xml").size(), 4);
    EXPECT_TRUE (browser().getList().isFavourite (PresetList::userKey (awkward)));
    EXPECT_EQ (browser().getLoadedKey(), PresetList::userKey (awkward));

    // Renamed onto another preset's name: asked first.
    browser().selectRow (rowOf (PresetList::userKey ("Keys")));
    browser().getRenameButton().onClick();
    editor->getPresetPrompt()->getNameField().setText ("Drums");
    editor->getPresetPrompt()->confirm();
    EXPECT_TRUE (editor->getPresetPrompt()->isAskingToReplace());
    editor->getPresetPrompt()->cancel(); // back to the name
    editor->getPresetPrompt()->cancel();
    runMessageLoop (30);
    EXPECT_EQ (userRows(), (std::vector<juce::String> { "Broken (unreadable)", "Drums", "Keys", awkward }));

    // Deleted after asking.
    browser().selectRow (rowOf (PresetList::userKey ("Drums")));
    browser().getDeleteButton().onClick();
    ASSERT_NE (editor->getPresetPrompt(), nullptr);
    EXPECT_TRUE (editor->getPresetPrompt()->isAskingToConfirm());
    editor->getPresetPrompt()->confirm();
    runMessageLoop (30);
    EXPECT_EQ (userRows(), (std::vector<juce::String> { "Broken (unreadable)", "Keys", awkward }));

    // The unreadable one: it can only be deleted, and loading it changes nothing.
    const auto broken = rowOf (PresetList::userKey ("Broken"));
    browser().selectRow (broken);
    EXPECT_FALSE (browser().getRenameButton().isVisible());
    EXPECT_TRUE (browser().getDeleteButton().isVisible());

    const auto before = processor->getParameterState().copyState().toXmlString();
    clickRow (broken, 120);
    EXPECT_EQ (processor->getParameterState().copyState().toXmlString(), before);
    EXPECT_EQ (editor->getNoticeBanner().getKind(), NoticeBanner::Kind::error);
    EXPECT_EQ (browser().getLoadedKey(), PresetList::userKey (awkward));
}
