#pragma once

// An open editor whose user keeps presets in a scratch folder of the test's own, with
// helpers to save one the way a user does.

#include "EditorFixture.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace pelmoria::test
{
using psets::UserPresetFolder;

/** An editor whose user keeps presets in a scratch folder of the test's own. */
class UserPresetEditorTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        previousDataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        setenv ("XDG_DATA_HOME", scratch.root.getFullPathName().toRawUTF8(), 1);
        EditorFixture::SetUp();
        processor->getUndoManager().clearUndoHistory();
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        setenv ("XDG_DATA_HOME", previousDataHome.toRawUTF8(), 1);
    }

    UserPresetFolder folder() const { return Editor::userPresetFolder(); }

    /** Types a name into the prompt Save Preset... opens, and confirms it. */
    void saveThroughPrompt (const juce::String& name)
    {
        editor->handleMenuResult (Editor::savePresetItem);
        ASSERT_NE (editor->getPresetPrompt(), nullptr);
        editor->getPresetPrompt()->getNameField().setText (name);
        editor->getPresetPrompt()->confirm();
    }

    /** The User Presets submenu's items: text and whether enabled. */
    std::vector<std::pair<juce::String, bool>> userPresetItems()
    {
        std::vector<std::pair<juce::String, bool>> items;
        const auto menu = editor->buildContextMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID >= Editor::firstUserPresetItem)
                items.emplace_back (it.getItem().text, it.getItem().isEnabled);

        return items;
    }

    float value (const juce::String& id) { return plainValue (*processor, id); }

    ScratchFolder scratch { "pelmoria-user-data" };
    juce::String previousDataHome;
};
} // namespace pelmoria::test
