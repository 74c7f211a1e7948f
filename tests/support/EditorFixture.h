#pragma once

// A prepared processor with its editor open; the user's remembered choices (kept in the
// tests' own folder) are cleared before and after, so each test starts from the defaults.

#include "ProcessorTestUtils.h"
#include "editor/Editor.h"
#include "editor/UserSettings.h"

#include <gtest/gtest.h>

namespace pelmoria::test
{
/** The item of a menu with this ID, its submenus searched too; a blank item where none has it. */
inline juce::PopupMenu::Item menuItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return it.getItem();

    return {};
}

class EditorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        UserSettings::defaultFile().deleteFile();
        processor = makePrepared();
        openEditor();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        UserSettings::defaultFile().deleteFile();
    }

    /** Closes the editor if one is open, and opens a new one. */
    void openEditor()
    {
        editor.reset();
        editor.reset (static_cast<Editor*> (processor->createEditorIfNeeded()));
    }

    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;
};
} // namespace pelmoria::test
