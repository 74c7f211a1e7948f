// User presets in the editor: Save Preset... asks for the name inside the editor and asks
// before it replaces one; the User Presets menu lists the folder (unreadable ones disabled)
// and loads a preset as a program change does.

#include "UserPresetFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
/** Counts the parameter changes a host hears of. */
struct HostEar : juce::AudioProcessorListener
{
    // A set of parameter indices, so the checks ask whether a parameter was reported at all, not
    // how many times.
    std::set<int> changed;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST_F (UserPresetEditorTest, SavePresetAsksForTheNameAndSavesIt)
{
    // The preset folder lies under the test's scratch folder.
    EXPECT_EQ (folder().getFolder().getFullPathName(), (scratch / "Pelmoria/Presets").getFullPathName());

    setParameter (*processor, ids::bandLevel (6), 3.0f);
    // A name holding a slash, a non-ASCII letter and trailing dots is shown back as typed, in the
    // banner and in the menu alike.
    saveThroughPrompt (juce::String::fromUTF8 ("Vocals/Öffnung .."));

    EXPECT_EQ (editor->getPresetPrompt(), nullptr);
    EXPECT_EQ (editor->getNoticeBanner().getKind(), NoticeBanner::Kind::info);
    EXPECT_TRUE (editor->getNoticeBanner().getMessage().contains (juce::String::fromUTF8 ("Vocals/Öffnung ..")));
    // Each menu item is a pair of label and enabled flag.
    EXPECT_EQ (userPresetItems(), (std::vector<std::pair<juce::String, bool>> { { juce::String::fromUTF8 ("Vocals/Öffnung .."), true } }));

    // An empty name is refused in the prompt, which stays open.
    saveThroughPrompt ("   ");
    // A name of spaces alone is refused and the prompt stays open with the reason; cancelling
    // closes it, and the folder still holds just the one preset.
    ASSERT_NE (editor->getPresetPrompt(), nullptr);
    EXPECT_TRUE (editor->getPresetPrompt()->getProblem().contains ("empty"));
    editor->getPresetPrompt()->cancel();
    EXPECT_EQ (editor->getPresetPrompt(), nullptr);
    EXPECT_EQ (folder().list ([] (auto&) { return true; }).size(), (size_t) 1);
}

TEST_F (UserPresetEditorTest, AnExistingNameIsReplacedOnlyAfterAsking)
{
    setParameter (*processor, ids::bandLevel (6), 3.0f);
    saveThroughPrompt ("Lift");
    setParameter (*processor, ids::bandLevel (6), -5.0f);

    // Reads "Lift" back from disk and returns band 7's stored value; it dereferences the result of
    // find, so "Lift" must exist by then.
    const auto savedLevel = [this]
    {
        auto result = folder().read (*folder().find ("Lift", [] (auto&) { return true; }), [] (auto&) { return true; });
        return result.document->getChildByAttribute ("id", ids::bandLevel (6))->getDoubleAttribute ("value");
    };

    // Asked, and declined: back to the name, nothing written.
    saveThroughPrompt ("Lift");
    ASSERT_NE (editor->getPresetPrompt(), nullptr);
    // A name already in use turns the prompt into a question that names the preset, and nothing is
    // written yet.
    EXPECT_TRUE (editor->getPresetPrompt()->isAskingToReplace());
    EXPECT_TRUE (editor->getPresetPrompt()->getQuestion().contains ("Lift"));
    // Cancelling the question goes back to the name step; the prompt stays open and the file keeps
    // its 3.0.
    editor->getPresetPrompt()->cancel();
    EXPECT_FALSE (editor->getPresetPrompt()->isAskingToReplace());
    EXPECT_DOUBLE_EQ (savedLevel(), 3.0);

    // Asked, and confirmed.
    editor->getPresetPrompt()->confirm();
    // Confirming the same name asks again, and a second confirm then writes -5.0 and closes the
    // prompt.
    ASSERT_TRUE (editor->getPresetPrompt()->isAskingToReplace());
    editor->getPresetPrompt()->confirm();
    EXPECT_EQ (editor->getPresetPrompt(), nullptr);
    EXPECT_DOUBLE_EQ (savedLevel(), -5.0);
    // Still one item: the preset was replaced, not added.
    EXPECT_EQ (userPresetItems().size(), (size_t) 1);
}

TEST_F (UserPresetEditorTest, PromptDrawsItsCardOverTheBlender)
{
    editor->handleMenuResult (Editor::savePresetItem);
    auto* prompt = editor->getPresetPrompt();
    ASSERT_NE (prompt, nullptr);
    EXPECT_TRUE (prompt->isVisible());
    // The prompt spans the editor's full base width.
    EXPECT_EQ (prompt->getWidth(), Editor::baseWidth);

    const auto image = prompt->createComponentSnapshot (prompt->getLocalBounds());
    // The pixel 50 px above the centre falls on the card, which must be dark.
    const auto centre = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2 - 50);
    EXPECT_LT (centre.getBrightness(), 0.3f); // the dark card
    EXPECT_TRUE (prompt->getNameField().isVisible());
}

// Loading from the menu: one undo step, the host told of every change, and the output
// level, auto gain, stereo mode and bypass left as they are.
TEST_F (UserPresetEditorTest, LoadingIsOneUndoStepAndLeavesTheMixingControls)
{
    setParameter (*processor, ids::bandLevel (2), 6.0f);
    setParameter (*processor, ids::highs, -3.0f);
    setParameter (*processor, ids::outputGain, -9.0f);
    saveThroughPrompt ("Bright");

    // A second instance loads it.
    auto other = makePrepared();
    // A second processor with its own editor loads what the first one saved; the editor is
    // released before the test ends.
    std::unique_ptr<Editor> otherEditor (static_cast<Editor*> (other->createEditorIfNeeded()));
    setParameter (*other, ids::bandLevel (2), -1.0f);
    setParameter (*other, ids::outputGain, 4.0f);
    setParameter (*other, ids::stereoMode, 1.0f);
    setParameter (*other, ids::bypass, 1.0f);
    // Undo history is cleared after the setup so that the load is the only step that can be
    // undone.
    other->getParameterState().copyState();
    other->getUndoManager().clearUndoHistory();

    HostEar ear;
    other->addListener (&ear);

    const auto menu = otherEditor->buildContextMenu();
    // firstUserPresetItem is "Bright", the only user preset in the folder.
    otherEditor->handleMenuResult (Editor::firstUserPresetItem);
    other->removeListener (&ear);

    // The band level and highs come from the preset, while output gain, stereo mode and bypass
    // keep the second instance's values.
    EXPECT_FLOAT_EQ (plainValue (*other, ids::bandLevel (2)), 6.0f);
    EXPECT_FLOAT_EQ (plainValue (*other, ids::highs), -3.0f);
    EXPECT_FLOAT_EQ (plainValue (*other, ids::outputGain), 4.0f);
    EXPECT_FLOAT_EQ (plainValue (*other, ids::stereoMode), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (*other, ids::bypass), 1.0f);

    const auto indexOf = [&] (const char* id) { return other->getParameterState().getParameter (id)->getParameterIndex(); };
    // bandLevel gives a juce::String, so it is passed on as raw UTF-8 to match indexOf's
    // parameter.
    EXPECT_TRUE (ear.changed.count (indexOf (ids::bandLevel (2).toRawUTF8())));
    EXPECT_TRUE (ear.changed.count (indexOf (ids::highs)));
    // Output gain was not touched by the load, so the host hears nothing of it.
    EXPECT_FALSE (ear.changed.count (indexOf (ids::outputGain)));

    // A single undo restores the band and highs, and nothing is left to undo after it.
    ASSERT_TRUE (other->getUndoManager().undo());
    EXPECT_FLOAT_EQ (plainValue (*other, ids::bandLevel (2)), -1.0f);
    EXPECT_FLOAT_EQ (plainValue (*other, ids::highs), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (*other, ids::outputGain), 4.0f);
    EXPECT_FALSE (other->getUndoManager().canUndo());

    otherEditor.reset();
}

TEST_F (UserPresetEditorTest, UnreadablePresetsAreListedDisabledAndLoadNothing)
{
    saveThroughPrompt ("Good");
    // An unclosed root with a non-numeric value makes a file that cannot be read.
    ASSERT_TRUE (folder().getFolder().getChildFile ("Broken.xml").replaceWithText ("<Pelmoria><PARAM id=\"lows\" value=\"x\"/>"));

    // Items are listed by name; the unreadable one gets a suffix and is disabled.
    EXPECT_EQ (userPresetItems(), (std::vector<std::pair<juce::String, bool>> { { "Broken (unreadable)", false }, { "Good", true } }));

    // Damaged after the menu listed it: refused with the reason, nothing changed.
    ASSERT_TRUE (folder().getFolder().getChildFile ("Good.xml").replaceWithText ("not xml"));
    setParameter (*processor, ids::bandLevel (0), 2.0f);
    const auto before = processor->getParameterState().copyState().toXmlString();
    // Offset 1 is "Good", second in the listing above; it is damaged after listing, and the load
    // is refused with the file name and "not XML" while the parameter state stays as it was.
    editor->handleMenuResult (Editor::firstUserPresetItem + 1);

    EXPECT_EQ (editor->getNoticeBanner().getKind(), NoticeBanner::Kind::error);
    EXPECT_TRUE (editor->getNoticeBanner().getMessage().contains ("Good")) << editor->getNoticeBanner().getMessage();
    EXPECT_TRUE (editor->getNoticeBanner().getMessage().contains ("not XML")) << editor->getNoticeBanner().getMessage();
    EXPECT_EQ (processor->getParameterState().copyState().toXmlString(), before);
}
