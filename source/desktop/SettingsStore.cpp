/*
 * Keeps the settings file in step with the processor's state. The listener callbacks only set an
 * atomic flag; poll, on the message thread, clears it and compares the processor's serialised
 * state with lastState, writing only when the bytes differ. load takes lastState before reading
 * the file, so a missing or rejected file causes no write until the state actually changes. save
 * writes a sibling ".new" file, flushes it, renames it over the target and flushes the folder.
 */
#include "SettingsStore.h"

#include "core/Processor.h"
#include "core/SettingsDocument.h"
#include "editor/UserSettings.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace pelmoria::desktop
{
namespace
{
/** Flushes a file or folder to the disk. */
bool flush (const juce::File& path)
{
    // Opening read-only is enough for fsync, and it also lets a folder be opened.
    const int fd = ::open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const bool flushed = ::fsync (fd) == 0;
    ::close (fd);
    return flushed;
}
} // namespace

SettingsStore::SettingsStore (Processor& p, juce::File f) : processor (p), file (std::move (f))
{
    processor.addListener (this);
}

SettingsStore::~SettingsStore()
{
    processor.removeListener (this);
}

juce::String SettingsStore::poll (bool lookAnyway)
{
    // The flag is cleared before saving, so a change made during the save sets it again for the
    // next poll.
    return changed.exchange (false) || lookAnyway ? saveIfChanged() : juce::String();
}

juce::File SettingsStore::defaultFile()
{
    return UserSettings::defaultFile().getSiblingFile ("desktop.xml");
}

juce::String SettingsStore::load()
{
    // The baseline is taken first, so a missing or bad file leaves the current state as the one
    // already written.
    processor.getStateInformation (lastState);

    if (! file.existsAsFile())
        return {};

    const auto error = settings::loadFromFile (processor, file);

    // Taken again after a successful load, so the loaded state is not written straight back on the
    // next poll.
    if (error.isEmpty())
        processor.getStateInformation (lastState);

    return error;
}

juce::String SettingsStore::saveIfChanged()
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    if (state == lastState)
        return {};

    const auto error = save();

    // lastState moves only on success, so a later poll that looks again tries the write once more.
    if (error.isEmpty())
        lastState = std::move (state);

    return error;
}

juce::String SettingsStore::save()
{
    if (! file.getParentDirectory().createDirectory().wasOk())
        return "the folder " + file.getParentDirectory().getFullPathName() + " could not be made";

    // For example desktop.xml is written first as desktop.xml.new in the same folder.
    const auto written = file.getSiblingFile (file.getFileName() + ".new");

    if (const auto error = settings::saveToFile (processor, written); error.isNotEmpty())
        return error;

    // The rename replaces the old file in one step; on any failure the new file is deleted and the
    // old one is left as it was.
    if (! flush (written) || std::rename (written.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        written.deleteFile();
        return "the settings could not be written to " + file.getFullPathName();
    }

    // The rename is flushed through the folder; a failure here is not reported.
    flush (file.getParentDirectory());
    return {};
}
} // namespace pelmoria::desktop
