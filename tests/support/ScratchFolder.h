#pragma once

// A scratch folder for a test: made afresh in the temporary folder under a name no other
// test process takes, and removed with everything in it when the test is done.

#include <juce_core/juce_core.h>

namespace pelmoria::test
{
struct ScratchFolder
{
    /** `name` ends the folder's name, after a random part ("temp_1f2e3d4c.pelmoria-batch"). */
    explicit ScratchFolder (const juce::String& name = "pelmoria-scratch") : root (juce::File::createTempFile (name))
    {
        root.createDirectory();
    }

    ~ScratchFolder() { root.deleteRecursively(); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    /** A file or folder in it, by its relative path ("in/a.wav"). */
    juce::File operator/ (const juce::String& relative) const { return root.getChildFile (relative); }

    /** Writes `bytes` into the file at `relative` (its folders made), and returns the file. */
    juce::File write (const juce::String& relative, const juce::MemoryBlock& bytes) const
    {
        const auto file = root.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    const juce::File root;
};
} // namespace pelmoria::test
