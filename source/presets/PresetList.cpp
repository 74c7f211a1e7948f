/*
 * Builds the flat list of rows the preset browser shows, from the factory programs, the user
 * presets, a list of favourite keys and a search query. The constructor and each change of query
 * or favourite rebuild the rows from scratch, so the rows, the heading counts and the matching
 * count all follow the current state. A row index stays meaningful only until the next rebuild.
 * rowOfKey finds a preset again by its key, and stepPresetRow moves between preset rows, skipping
 * headings and notes.
 */
#include "PresetList.h"

#include "PresetCatalogue.h"

namespace pelmoria::psets
{
namespace
{
/** The factory programs' shown names, worked out once. */
const juce::StringArray& factoryNames()
{
    // Tidying every program's name once spares each rebuild from doing it again.
    static const juce::StringArray names = []
    {
        juce::StringArray all;

        for (int program = 0; program < numPresets; ++program)
            all.add (tidyPresetName (presetName (program), styleOfProgram (program)));

        return all;
    }();

    return names;
}
} // namespace

PresetList::PresetList (std::vector<UserPreset> users, juce::StringArray favouriteKeys)
    : userPresets (std::move (users)), favourites (std::move (favouriteKeys))
{
    rebuild();
}

// The key uses the raw preset name, not the tidied name shownName returns.
juce::String PresetList::factoryKey (int program) { return "factory:" + presetName (program); }

juce::String PresetList::userKey (const juce::String& name) { return "user:" + name; }

juce::String PresetList::shownName (int program)
{
    return juce::isPositiveAndBelow (program, numPresets) ? factoryNames()[program] : juce::String();
}

void PresetList::setQuery (const juce::String& newQuery)
{
    query = newQuery;
    // The query is split on spaces and tabs, and empty words are removed; a blank query leaves no
    // words, and matches then lets every preset through.
    words = juce::StringArray::fromTokens (newQuery, " \t", "");
    words.removeEmptyStrings();
    rebuild();
}

void PresetList::setFavourite (const juce::String& key, bool shouldBe)
{
    // addIfNotAlreadyThere keeps a key from being stored twice.
    if (shouldBe)
        favourites.addIfNotAlreadyThere (key);
    else
        favourites.removeString (key);

    rebuild();
}

bool PresetList::matches (const juce::String& name) const
{
    for (const auto& word : words)
        if (! name.containsIgnoreCase (word))
            return false;

    return true;
}

void PresetList::rebuild()
{
    rows.clear();
    numMatching = 0;

    const auto addGroup = [this] (const juce::String& heading, std::vector<PresetRow>&& group, const juce::String& whenEmpty)
    {
        // An empty group is dropped unless it has a note to show and no query is active. With no
        // query, the user group always appears, with its note when empty; an empty favourites
        // group, or any group a search has emptied, is hidden.
        if (group.empty() && (whenEmpty.isEmpty() || ! words.isEmpty()))
            return;

        PresetRow head;
        head.kind = PresetRow::Kind::heading;
        head.text = heading;
        // The heading counts the group's presets; the note is not counted.
        head.count = (int) group.size();
        rows.push_back (head);

        if (group.empty())
        {
            PresetRow note;
            note.text = whenEmpty;
            rows.push_back (note);
        }

        for (auto& row : group)
            rows.push_back (std::move (row));
    };

    const auto factoryRow = [] (int program)
    {
        PresetRow row;
        row.kind = PresetRow::Kind::factory;
        row.program = program;
        row.text = shownName (program);
        row.key = factoryKey (program);
        return row;
    };

    const auto userRow = [this] (int index)
    {
        const auto& preset = userPresets[(size_t) index];
        PresetRow row;
        row.kind = PresetRow::Kind::user;
        row.userIndex = index;
        row.text = preset.name;
        row.key = userKey (preset.name);
        row.readable = preset.isReadable();
        return row;
    };

    std::vector<PresetRow> favouriteRows, userRows;
    std::vector<std::vector<PresetRow>> styleRows ((size_t) numStyles);

    for (int program = 0; program < numPresets; ++program)
    {
        if (! matches (shownName (program)))
            continue;

        auto row = factoryRow (program);
        ++numMatching;

        // A favourite is copied into the favourites rows before the original moves into its own
        // group, so it shows in both places, yet numMatching counts it once.
        if (favourites.contains (row.key))
            favouriteRows.push_back (row);

        styleRows[(size_t) styleOfProgram (program)].push_back (std::move (row));
    }

    for (int i = 0; i < (int) userPresets.size(); ++i)
    {
        if (! matches (userPresets[(size_t) i].name))
            continue;

        auto row = userRow (i);
        ++numMatching;

        if (favourites.contains (row.key))
            favouriteRows.push_back (row);

        userRows.push_back (std::move (row));
    }

    addGroup (favouritesHeading, std::move (favouriteRows), {});

    for (int style = 0; style < numStyles; ++style)
        addGroup (styleName (style), std::move (styleRows[(size_t) style]), {});

    addGroup (userHeading, std::move (userRows), juce::String::fromUTF8 ("None yet: Save Preset\xe2\x80\xa6 in the menu keeps one here."));

    // Only a query can leave no rows, since without one the user group always shows.
    if (rows.empty())
    {
        PresetRow note;
        note.text = "No preset's name holds " + juce::String::fromUTF8 ("\xe2\x80\x9c") + query.trim()
                  + juce::String::fromUTF8 ("\xe2\x80\x9d") + ".";
        rows.push_back (note);
    }
}

int PresetList::rowOfKey (const juce::String& key) const noexcept
{
    // Returns the first match, which for a favourite is its copy in the favourites group at the
    // top.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].isPreset() && rows[i].key == key)
            return (int) i;

    return -1;
}

int PresetList::stepPresetRow (int row, int step) const noexcept
{
    const int n = (int) rows.size();
    int found = -1;

    // From outside the rows, the answer is the first preset row, or -1 when there is none.
    if (row < 0 || row >= n)
    {
        for (int i = 0; i < n && found < 0; ++i)
            if (rows[(size_t) i].isPreset())
                found = i;

        return found;
    }

    // A step that runs into either end stops at the last preset row it reached. Starting from a
    // heading or note with no preset in the step's direction finds nothing, and the first preset
    // row is used instead.
    found = rows[(size_t) row].isPreset() ? row : -1;
    const int direction = step < 0 ? -1 : 1;

    // With rows heading, A, B, heading, C, stepping 2 from row 1 passes B at row 2, skips the
    // heading at row 3 and ends on C at row 4. A step of 0 leaves a preset row where it is.
    for (int i = row + direction, left = std::abs (step); i >= 0 && i < n && left > 0; i += direction)
    {
        if (rows[(size_t) i].isPreset())
        {
            found = i;
            --left;
        }
    }

    return found >= 0 ? found : stepPresetRow (-1, 1);
}
} // namespace pelmoria::psets
