#pragma once

#include "Styles.h"
#include "UserPresets.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace pelmoria::psets
{
/** One line of the preset browser's list: a group's heading, a preset, or a note where a
    group has nothing to show. */
struct PresetRow
{
    enum class Kind { heading, factory, user, note };

    Kind kind = Kind::note;
    juce::String text;   // the heading, the preset's name as shown, or the note
    int program = -1;    // a factory program's index
    int userIndex = -1;  // a user preset's index in PresetList::getUserPresets()
    juce::String key;    // the preset's key (see PresetList::factoryKey / userKey)
    bool readable = true;
    int count = 0;       // a heading: how many presets its group shows

    bool isPreset() const noexcept { return kind == Kind::factory || kind == Kind::user; }
};

/** What the preset browser lists for a search: the user's favourites first, then every
    factory program grouped by style, then the user's own presets. A query narrows every
    group to the presets whose shown name holds each of its words (separated by spaces)
    anywhere, ignoring case; a group left empty by a query is left out, and a query nothing
    matches leaves a note saying so. Presets are keyed
    by kind and name, so a favourite survives a new build's program order. */
class PresetList
{
public:
    PresetList (std::vector<UserPreset> userPresets, juce::StringArray favourites);

    static juce::String factoryKey (int program);
    static juce::String userKey (const juce::String& name);

    /** The name a factory program shows under its style's heading ("Bass Clear Defined"). */
    static juce::String shownName (int program);

    static constexpr const char* favouritesHeading = "Favourites";
    static constexpr const char* userHeading = "User Presets";

    void setQuery (const juce::String& query);
    const juce::String& getQuery() const noexcept { return query; }

    const std::vector<PresetRow>& getRows() const noexcept { return rows; }
    const std::vector<UserPreset>& getUserPresets() const noexcept { return userPresets; }

    /** How many presets the query lets through (each once, favourites not counted twice),
        and how many there are. */
    int getNumMatching() const noexcept { return numMatching; }
    int getNumPresets() const noexcept { return psets::numPresets + (int) userPresets.size(); }

    bool isFavourite (const juce::String& key) const { return favourites.contains (key); }
    void setFavourite (const juce::String& key, bool shouldBe);
    const juce::StringArray& getFavourites() const noexcept { return favourites; }

    /** The first row showing the preset with this key, or -1. */
    int rowOfKey (const juce::String& key) const noexcept;

    /** The preset row `step` preset rows away from `row` (headings and notes skipped),
        stopping at the first and last; from -1, the first preset row. -1 when none shows. */
    int stepPresetRow (int row, int step) const noexcept;

private:
    bool matches (const juce::String& name) const;
    void rebuild();

    std::vector<UserPreset> userPresets;
    juce::StringArray favourites, words;
    juce::String query;
    std::vector<PresetRow> rows;
    int numMatching = 0;
};
} // namespace pelmoria::psets
