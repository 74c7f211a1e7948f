#pragma once

#include "core/settings/SettingsRead.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace pelmoria::psets
{
/** One file of the user's preset folder, as a list shows it. */
struct UserPreset
{
    juce::String name;    // as the user typed it
    juce::File file;
    juce::String problem; // why it cannot be loaded; empty when it can

    bool isReadable() const noexcept { return problem.isEmpty(); }
};

/** The user's own presets: one settings document per file in a folder, the name as typed
    kept in the file (attribute `name` of the root) and, encoded, in its file name.

    Any name maps to exactly one file name and back: `/`, `\`, `%`, control characters and a
    leading `.` are written as `%XX`; everything else, non-ASCII letters included, stays as
    it is (UTF-8). A file name therefore never names another folder, never starts with a
    dot (so the folder's hidden files, such as a save in progress, are never listed) and
    always ends in `.xml`. Message thread or any single thread; nothing here is shared. */
class UserPresetFolder
{
public:
    /** The longest name accepted, in characters (its file name stays well within the 255
        bytes a file system allows). */
    static constexpr int maxNameLength = 60;

    /** The extension of every preset file. */
    static constexpr const char* fileExtension = ".xml";

    /** The root attribute that keeps the name as typed. */
    static constexpr const char* nameAttribute = "name";

    explicit UserPresetFolder (juce::File folder);

    /** `$XDG_DATA_HOME/Pelmoria/Presets`, or `~/.local/share/Pelmoria/Presets` when it is
        unset, empty or not an absolute path. */
    static UserPresetFolder forUser();
    static juce::File folderFor (const juce::String& xdgDataHome, const juce::File& home);

    const juce::File& getFolder() const noexcept { return folder; }

    /** The name with surrounding white space removed, or an empty string. */
    static juce::String tidyName (const juce::String& typed);

    /** What is wrong with a name (empty, too long); an empty string when it can be used. */
    static juce::String checkName (const juce::String& name);

    /** The file name a name is stored under, and the name a file name holds. */
    static juce::String encodeFileName (const juce::String& name);
    static juce::String decodeFileName (const juce::String& fileName);

    /** Every preset file in the folder, sorted by name (ignoring case). Each is read and
        checked whole: a damaged or foreign one is listed with the reason, never loaded. A
        folder that does not exist holds none. */
    std::vector<UserPreset> list (const settings::ParameterLookup& isParameter) const;

    /** The preset of that name, if there is one: its own file, else a file added by hand
        whose document carries the name. */
    std::optional<UserPreset> find (const juce::String& name, const settings::ParameterLookup& isParameter) const;

    /** Reads a preset's file through the settings checks; the name attribute is taken out of
        the document. */
    settings::ReadResult read (const UserPreset& preset, const settings::ParameterLookup& isParameter) const;

    enum class Overwrite { no, yes };

    /** Writes a settings document as the preset `name` (the name attribute is set on a
        copy). The file is written beside its target under a hidden name and renamed over
        it, so an interrupted save never leaves a damaged preset. A preset of that name is
        replaced only with Overwrite::yes. Returns an empty string, or what failed. */
    juce::String save (const juce::String& name, const juce::XmlElement& document, Overwrite overwrite) const;

    /** Gives a readable preset a new name (its file is rewritten under the new name's file
        and the old one removed). Returns an empty string, or what failed. */
    juce::String rename (const UserPreset& preset, const juce::String& newName, Overwrite overwrite,
                         const settings::ParameterLookup& isParameter) const;

    /** Deletes a preset's file. Returns an empty string, or what failed. */
    juce::String remove (const UserPreset& preset) const;

    /** Whether a preset of that name exists (the question to ask before overwriting). */
    bool contains (const juce::String& name, const settings::ParameterLookup& isParameter) const
    {
        return find (name, isParameter).has_value();
    }

private:
    juce::File fileFor (const juce::String& name) const;
    UserPreset entryFor (const juce::File& file, const settings::ParameterLookup& isParameter) const;
    juce::String writeFile (const juce::File& target, const juce::XmlElement& document, Overwrite overwrite) const;

    juce::File folder;
};
} // namespace pelmoria::psets
