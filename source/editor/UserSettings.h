#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace pelmoria
{
/** How this user likes the editor, kept for every editor and every session on this
    machine (not in a plug-in's saved state): a small file under ~/.config/Pelmoria/
    ($XDG_CONFIG_HOME/Pelmoria/ when that is set). A missing or damaged file gives the
    defaults; the file is written under a temporary name and renamed over the old one. */
struct UserSettings
{
    bool showResponseCurve = true;

    /** The editor's size in per cent: one of `sizesOffered`. */
    int sizePercent = 100;

    /** The presets the user starred in the browser, by key (see psets::PresetList). */
    juce::StringArray favourites;

    static constexpr std::array<int, 6> sizesOffered { 75, 100, 125, 150, 200, 250 };
    static bool isSizeOffered (int percent) noexcept;

    /** The file the settings live in for this user. */
    static juce::File defaultFile();

    /** The settings in `file`, or the defaults where it is missing or damaged. */
    static UserSettings load (const juce::File& file = defaultFile());

    /** Writes the settings to `file`; false if it cannot be written. */
    bool save (const juce::File& file = defaultFile()) const;
};
} // namespace pelmoria
