/*
 * Maps factory program indexes to their styles, to the compiled-in preset tables and to the names
 * hosts show. The styles table is the single source of each style's first program and program
 * count. A compile-time check makes the generated preset tables follow that table in order, so a
 * style index also selects its table. identifierOf turns a program into a table and an entry,
 * which presetDocument and presetName then look up; programInStyle and pickProgram move or draw
 * within a style's range.
 */
#include "PresetCatalogue.h"

#include <PelmoriaResources.h>

#include <string_view>

namespace pelmoria::psets
{
namespace
{
// The build writes the preset tables from the styles table, in its order.
constexpr bool tablesFollowTheStyles() noexcept
{
    for (size_t i = 0; i < styles.size(); ++i)
        if (std::string_view (presetTables[i].name) != styles[i].table)
            return false;

    return true;
}

// A mismatch fails the build, because identifierOf indexes the tables by style number.
static_assert (presetTables.size() == styles.size() && tablesFollowTheStyles(), "one preset table for each style, in the styles' order");

// Identifier of a program's document within its style table, or null.
const char* identifierOf (int program, const PresetTable*& table) noexcept
{
    if (! juce::isPositiveAndBelow (program, numPresets))
        return nullptr;

    const int style = styleOfProgram (program);
    // The entry is the program's offset within its style: program 135 is entry 5 of style 1, whose
    // first program is 130.
    const int entry = program - categoryStartIndexes()[(size_t) style];
    table = &presetTables[(size_t) style];
    // The table pointer is set even when the entry is past the table's size, but the null return
    // tells the caller there is nothing to look up.
    return juce::isPositiveAndBelow (entry, table->size) ? table->identifiers[entry] : nullptr;
}
} // namespace

const std::vector<int>& categoryStartIndexes()
{
    // Built once, on first use: 0, 130, 261, 379 and 498 for the current styles.
    static const std::vector<int> starts = []
    {
        std::vector<int> firsts;

        for (const auto& s : styles)
            firsts.push_back (s.firstProgram);

        return firsts;
    }();
    return starts;
}

int styleOfProgram (int program) noexcept
{
    const auto& starts = categoryStartIndexes();
    int style = 0;

    // The last style whose first program is at or below the index wins. Program 300 passes 130 and
    // 261 but not 379, so it is in style 2. An index below 0 stays in style 0, and one past the
    // end lands in the last style.
    for (int s = 1; s < numStyles; ++s)
        if (program >= starts[(size_t) s])
            style = s;

    return style;
}

juce::String styleName (int style)
{
    return juce::isPositiveAndBelow (style, numStyles) ? styles[(size_t) style].displayName : "";
}

const char* presetDocument (int program) noexcept
{
    const PresetTable* table = nullptr;

    if (const auto* id = identifierOf (program, table))
    {
        int size = 0;
        // The lookup also reports a size, which is not needed here.
        return table->lookup (id, size);
    }

    return nullptr;
}

juce::String presetName (int program)
{
    const PresetTable* table = nullptr;

    // A file name without ".xml" is returned whole.
    if (const auto* id = identifierOf (program, table))
        if (const auto* file = table->originalName (id))
            return juce::String (file).upToLastOccurrenceOf (".xml", false, false);

    return {};
}

juce::String tidyPresetName (const juce::String& rawName, int style)
{
    auto name = rawName.replaceCharacter ('_', ' ');

    // "A -B", "A- B" and "A - B" all read "A - B"; "High-End" stays as it is.
    name = name.replace (" -", " - ").replace ("- ", " - ");

    // This loop is needed after the hyphen spacing: "Hip-Hop -Tight" becomes "Hip-Hop - Tight" and
    // then "Hip-Hop  -  Tight", and the loop brings it back to "Hip-Hop - Tight".
    while (name.contains ("  "))
        name = name.replace ("  ", " ");

    // Strips spaces and hyphens at both ends, so the " - Tight Lowend" left after a leading style
    // word is dropped becomes "Tight Lowend"; a name that is only the style's word keeps that
    // word.
    const auto trimSeparators = [] (juce::String text) { return text.trimCharactersAtStart (" -").trimCharactersAtEnd (" -"); };
    name = trimSeparators (name);

    // The style's own name in front says nothing the style does not say already.
    if (juce::isPositiveAndBelow (style, numStyles))
        for (const auto* spelling : styles[(size_t) style].nameWords)
            if (const auto word = juce::String (spelling != nullptr ? spelling : ""); word.isNotEmpty() && name.startsWithIgnoreCase (word + " "))
                if (const auto rest = trimSeparators (name.substring (word.length())); rest.isNotEmpty())
                    name = rest;

    // Only a name with no capitals at all is capitalised word by word, so "bass clear" becomes
    // "Bass Clear"; mixed-case names keep their own capitals.
    if (name == name.toLowerCase())
    {
        juce::StringArray words;
        words.addTokens (name, " ", "");

        for (auto& w : words)
            w = w.substring (0, 1).toUpperCase() + w.substring (1);

        name = words.joinIntoString (" ");
    }

    return name;
}

juce::String programName (int program)
{
    if (! juce::isPositiveAndBelow (program, numPresets))
        return {};

    const auto style = styleOfProgram (program);
    return styleName (style) + ": " + tidyPresetName (presetName (program), style);
}

int programInStyle (int program, int step) noexcept
{
    // An index outside the programs is clamped first, so it steps within the first or last style.
    program = juce::jlimit (0, numPresets - 1, program);
    const auto style = (size_t) styleOfProgram (program);
    const int start = styles[style].firstProgram;
    const int count = styles[style].numPrograms;
    // Adding count before the second modulo keeps a negative step in range. In Pop (first program
    // 379, 119 programs), program 380 stepped by -3 gives (1 - 3) % 119 = -2, then 117, so the
    // result is 496, wrapped round to the style's end.
    return start + (((program - start + step) % count) + count) % count;
}

int pickProgram (PickGroup group, juce::Random& random) noexcept
{
    int result = 0;

    if (group == PickGroup::pulse)
    {
        result = random.nextInt (numPresets);
    }
    else
    {
        if (const auto* style = styleOfGroup (group))
            result = style->firstProgram + random.nextInt (style->numPrograms);
    }

    // Any result past the last program falls back to program 0.
    return result >= numPresets ? 0 : result;
}

int pickRandomProgram (PickGroup group)
{
    // A new generator is seeded on each call, so two calls within the same millisecond draw the
    // same program.
    juce::Random random ((juce::int64) juce::Time::getMillisecondCounter());
    return pickProgram (group, random);
}
} // namespace pelmoria::psets
