#pragma once

// A prepared processor with its editor open; the user's remembered choices (kept in the
// tests' own folder) are cleared before and after, so each test starts from the defaults.

#include "ProcessorTestUtils.h"
#include "editor/Editor.h"
#include "editor/UserSettings.h"

#include <gtest/gtest.h>

namespace pelmoria::test
{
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
