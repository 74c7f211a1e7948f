/*
 * Reads and writes the per-user settings as one XML element with two attributes and a Favourite
 * child for each starred key. Loading checks each value on its own, so one bad attribute leaves
 * the others intact.
 */
#include "UserSettings.h"

#include <algorithm>

namespace pelmoria
{
namespace
{
constexpr const char* rootTag = "PelmoriaUserSettings";
constexpr const char* favouriteTag = "Favourite";
// Files over 1 MiB, and favourites past 4096, are ignored, which bounds what a damaged file can
// cost to load.
constexpr juce::int64 largestFile = 1024 * 1024;
constexpr int mostFavourites = 4096;
} // namespace

bool UserSettings::isSizeOffered (int percent) noexcept
{
    return std::find (sizesOffered.begin(), sizesOffered.end(), percent) != sizesOffered.end();
}

juce::File UserSettings::defaultFile()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // Only an absolute XDG_CONFIG_HOME is used; a relative or unset one falls back to ~/.config.
    const auto base = configured.startsWith ("/") ? juce::File (configured)
                                                  : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile ("Pelmoria").getChildFile ("settings.xml");
}

UserSettings UserSettings::load (const juce::File& file)
{
    UserSettings settings;

    if (! file.existsAsFile() || file.getSize() > largestFile)
        return settings;

    const auto document = juce::parseXML (file);

    if (document == nullptr || ! document->hasTagName (rootTag))
        return settings;

    const auto curve = document->getStringAttribute ("showResponseCurve");

    if (curve == "1" || curve == "0")
        settings.showResponseCurve = curve == "1";

    const auto size = document->getStringAttribute ("sizePercent");

    // The value must be digits only, so a sign or a space is rejected. It must also be one of
    // sizesOffered: 110, for example, keeps the default 100.
    if (size.containsOnly ("0123456789") && isSizeOffered (size.getIntValue()))
        settings.sizePercent = size.getIntValue();

    for (const auto* favourite : document->getChildWithTagNameIterator (favouriteTag))
    {
        const auto key = favourite->getStringAttribute ("key");

        // Empty and duplicate keys are dropped, and once 4096 keys are in, the rest are skipped.
        if (key.isNotEmpty() && settings.favourites.size() < mostFavourites)
            settings.favourites.addIfNotAlreadyThere (key);
    }

    return settings;
}

bool UserSettings::save (const juce::File& file) const
{
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::XmlElement document (rootTag);
    document.setAttribute ("showResponseCurve", showResponseCurve ? "1" : "0");
    document.setAttribute ("sizePercent", sizePercent);

    for (const auto& key : favourites)
        document.createNewChildElement (favouriteTag)->setAttribute ("key", key);

    // The XML is written to a temporary file beside the target, which then replaces it, so a
    // failed write leaves the old file whole.
    const juce::TemporaryFile temporary (file);
    return document.writeTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}
} // namespace pelmoria
