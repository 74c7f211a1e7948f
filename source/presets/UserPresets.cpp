/*
 * Maps preset names to files in one folder and back, and lists, finds, reads, saves, renames and
 * removes those files. A name is trimmed, checked and percent-encoded into its file name, and is
 * also stored in the root's name attribute; reading prefers the attribute and falls back to
 * decoding the file name. Finding tries the name's own file first, then scans the list for a file
 * whose document carries the name. Every write goes to a hidden temporary file, which is then
 * renamed or hard-linked onto its target.
 */
#include "UserPresets.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace pelmoria::psets
{
namespace
{
// True for '/', '\\', '%', control characters and 0x7f, and for a '.' only in first place: "a.b"
// keeps its dot, but ".b" does not.
bool needsEscape (juce::juce_wchar c, bool first) noexcept
{
    return c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7f || (first && c == '.');
}

// Returning -1 lets decodeFileName keep a '%' that is not followed by two hex digits.
int hexDigit (juce::juce_wchar c) noexcept
{
    if (c >= '0' && c <= '9') return (int) (c - '0');
    if (c >= 'A' && c <= 'F') return (int) (c - 'A') + 10;
    if (c >= 'a' && c <= 'f') return (int) (c - 'a') + 10;
    return -1;
}

// Finding a file by the name it holds needs only its document's root, not its values.
const settings::ParameterLookup noParameters = [] (const juce::String&) { return false; };

// Uses the trimmed name attribute when it is non-empty, else the decoded file name, so a damaged
// or nameless file still shows a name.
juce::String nameHeld (const juce::File& file, const juce::XmlElement* document)
{
    if (document != nullptr)
        if (const auto name = UserPresetFolder::tidyName (document->getStringAttribute (UserPresetFolder::nameAttribute)); name.isNotEmpty())
            return name;

    return UserPresetFolder::decodeFileName (file.getFileNameWithoutExtension());
}
} // namespace

UserPresetFolder::UserPresetFolder (juce::File f) : folder (std::move (f)) {}

UserPresetFolder UserPresetFolder::forUser()
{
    return UserPresetFolder (folderFor (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}),
                                        juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
}

// Example: an XDG_DATA_HOME of "data" is relative, so home's .local/share is used instead; "/d"
// gives /d/Pelmoria/Presets.
juce::File UserPresetFolder::folderFor (const juce::String& xdgDataHome, const juce::File& home)
{
    // The XDG base directory rules ignore a relative (or empty) path.
    const auto dataHome = xdgDataHome.isNotEmpty() && juce::File::isAbsolutePath (xdgDataHome)
                              ? juce::File (xdgDataHome)
                              : home.getChildFile (".local/share");
    return dataHome.getChildFile ("Pelmoria").getChildFile ("Presets");
}

juce::String UserPresetFolder::tidyName (const juce::String& typed)
{
    return typed.trim();
}

juce::String UserPresetFolder::checkName (const juce::String& name)
{
    const auto tidy = tidyName (name);

    if (tidy.isEmpty())
        return "the name is empty";

    if (tidy.length() > maxNameLength)
        return "the name is longer than " + juce::String (maxNameLength) + " characters";

    return {};
}

// Every escaped character is below 0x80, so two upper-case hex digits always suffice: ".a/b%"
// becomes "%2Ea%2Fb%25".
juce::String UserPresetFolder::encodeFileName (const juce::String& name)
{
    juce::String encoded;
    bool first = true;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (needsEscape (c, first))
            encoded << "%" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
        else
            encoded << juce::String::charToString (c);

        // Cleared after the first character, so only a leading dot is escaped.
        first = false;
    }

    return encoded;
}

juce::String UserPresetFolder::decodeFileName (const juce::String& fileName)
{
    juce::String decoded;

    for (int i = 0; i < fileName.length(); ++i)
    {
        const auto c = fileName[i];

        // Two characters must follow the '%': in "x%4" the '%' at index 1 fails 1 + 2 < 3 and is
        // copied as it is, as is the '%' of "%zz".
        if (c == '%' && i + 2 < fileName.length())
        {
            const auto high = hexDigit (fileName[i + 1]), low = hexDigit (fileName[i + 2]);

            if (high >= 0 && low >= 0)
            {
                decoded << juce::String::charToString ((juce::juce_wchar) (high * 16 + low));
                i += 2;
                continue;
            }
        }

        decoded << juce::String::charToString (c);
    }

    return decoded;
}

juce::File UserPresetFolder::fileFor (const juce::String& name) const
{
    // The name is trimmed first, so " Bass " and "Bass" share one file.
    return folder.getChildFile (encodeFileName (tidyName (name)) + fileExtension);
}

UserPreset UserPresetFolder::entryFor (const juce::File& file, const settings::ParameterLookup& isParameter) const
{
    const auto result = settings::readFile (file, isParameter);
    // A file that cannot be read still yields an entry, with the read error as its problem.
    return { nameHeld (file, result.document.get()), file, result.document != nullptr ? juce::String() : result.error };
}

std::vector<UserPreset> UserPresetFolder::list (const settings::ParameterLookup& isParameter) const
{
    std::vector<UserPreset> presets;

    if (! folder.isDirectory())
        return presets;

    // Hidden files (a save in progress) are left out.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, juce::String ("*") + fileExtension))
        presets.push_back (entryFor (file, isParameter));

    // Natural order puts "Preset 2" before "Preset 10"; names that compare equal fall back to file
    // name, so the order does not depend on the directory listing.
    std::sort (presets.begin(), presets.end(), [] (const UserPreset& a, const UserPreset& b)
    {
        const auto order = a.name.compareNatural (b.name);
        return order != 0 ? order < 0 : a.file.getFileName() < b.file.getFileName();
    });

    return presets;
}

std::optional<UserPreset> UserPresetFolder::find (const juce::String& name, const settings::ParameterLookup& isParameter) const
{
    const auto tidy = tidyName (name);

    if (tidy.isEmpty())
        return {};

    if (const auto own = fileFor (tidy); own.existsAsFile())
        return entryFor (own, isParameter);

    // Listing with a lookup that accepts nothing is enough to learn each file's held name; only
    // the match is read again with the caller's lookup.
    for (auto& preset : list (noParameters))
        if (preset.name == tidy)
            return entryFor (preset.file, isParameter);

    return {};
}

settings::ReadResult UserPresetFolder::read (const UserPreset& preset, const settings::ParameterLookup& isParameter) const
{
    auto result = settings::readFile (preset.file, isParameter);

    // With the name taken out, only settings remain, so rename can pass the document to save,
    // which sets the new name.
    if (result.document != nullptr)
        result.document->removeAttribute (nameAttribute);

    return result;
}

juce::String UserPresetFolder::writeFile (const juce::File& target, const juce::XmlElement& document, Overwrite overwrite) const
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return "the folder " + folder.getFullPathName() + " could not be created";

    // A hidden name, so that no list shows a preset half written.
    const auto partial = folder.getChildFile (".saving-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".partial");

    {
        juce::FileOutputStream out (partial);

        if (! out.openedOk())
            return "the file could not be written";

        document.writeTo (out);
        // Flushing first lets a failed write show in the status while the partial file can still
        // be removed.
        out.flush();

        if (out.getStatus().failed())
        {
            partial.deleteFile();
            return "the file could not be written";
        }
    }

    const auto fromPath = partial.getFullPathName(), toPath = target.getFullPathName();
    const auto* from = fromPath.toRawUTF8();
    const auto* to = toPath.toRawUTF8();

    if (overwrite == Overwrite::yes)
    {
        // rename replaces the target in one step, so a reader sees either the old file or the
        // whole new one.
        if (std::rename (from, to) == 0)
            return {};
    }
    else
    {
        // A hard link takes the name only if it is free, in one step; where the file system
        // has none, the name is checked and then taken.
        if (::link (from, to) == 0)
        {
            // After the link the file has both names; dropping the hidden one leaves only the
            // target.
            partial.deleteFile();
            return {};
        }

        // errno is tested before target.exists() runs and can change it; either sign means the
        // name is taken.
        const bool taken = errno == EEXIST || target.exists();

        // The link failed for another reason and the name looked free, so a plain rename takes it.
        if (! taken && std::rename (from, to) == 0)
            return {};

        if (taken)
        {
            partial.deleteFile();
            return "a preset of that name exists";
        }
    }

    // Any failed rename removes the temporary file, so none is left in the folder.
    partial.deleteFile();
    return "the file could not be renamed to " + target.getFileName();
}

juce::String UserPresetFolder::save (const juce::String& name, const juce::XmlElement& document, Overwrite overwrite) const
{
    // Order matters: the old holder of the name is found before writing and deleted only after the
    // write succeeded, so a failed save loses nothing.
    if (const auto why = checkName (name); why.isNotEmpty())
        return why;

    const auto tidy = tidyName (name);
    const auto existing = find (tidy, noParameters);

    if (existing.has_value() && overwrite == Overwrite::no)
        return "a preset named \"" + tidy + "\" exists";

    // The caller's document stays unchanged; only the copy carries the name.
    juce::XmlElement copy (document);
    copy.setAttribute (nameAttribute, tidy);
    const auto target = fileFor (tidy);

    if (const auto why = writeFile (target, copy, overwrite); why.isNotEmpty())
        return why;

    // A file added by hand under another file name that held this name is replaced too.
    if (existing.has_value() && existing->file != target)
        existing->file.deleteFile();

    return {};
}

juce::String UserPresetFolder::rename (const UserPreset& preset, const juce::String& newName, Overwrite overwrite,
                                       const settings::ParameterLookup& isParameter) const
{
    // Reads first, so an unreadable preset is refused before anything is written. Example: "Drums"
    // in Drums.xml renamed to "Kit" writes Kit.xml, then deletes Drums.xml.
    auto result = read (preset, isParameter);

    if (result.document == nullptr)
        return "\"" + preset.name + "\" cannot be read: " + result.error;

    if (const auto why = checkName (newName); why.isNotEmpty())
        return why;

    // The preset itself holding the name is no reason to refuse it.
    const auto tidy = tidyName (newName);
    const auto existing = find (tidy, noParameters);

    if (existing.has_value() && existing->file != preset.file && overwrite == Overwrite::no)
        return "a preset named \"" + tidy + "\" exists";

    // Overwrite::yes, because any conflict was settled above; save also deletes another file that
    // held the new name.
    if (const auto why = save (tidy, *result.document, Overwrite::yes); why.isNotEmpty())
        return why;

    // The old file is kept when the new name encodes to the same file, which save has just
    // rewritten.
    if (fileFor (tidy) != preset.file && preset.file.existsAsFile() && ! preset.file.deleteFile())
        return "the old file " + preset.file.getFileName() + " could not be removed";

    return {};
}

juce::String UserPresetFolder::remove (const UserPreset& preset) const
{
    // Only files directly in this folder are deleted; any other path returns a message.
    if (preset.file.getParentDirectory() != folder)
        return "it is not in the preset folder";

    if (! preset.file.deleteFile())
        return "its file could not be deleted";

    return {};
}
} // namespace pelmoria::psets
