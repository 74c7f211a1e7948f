#pragma once

#include <array>
#include <cstddef>

namespace pelmoria::psets
{
inline constexpr int numPresets = 629;
inline constexpr int numStyles = 5;

/** The random-pick groups of the front panel's buttons: one per style, in the styles'
    order, and one over all styles. */
enum class PickGroup
{
    beat,  // EDM
    chop,  // Hip-hop
    mix,   // General EQ/Mixing
    pop,   // Pop
    shred, // Rock
    pulse  // all styles
};

/** One style of factory programs, by every name it goes by. */
struct StyleInfo
{
    const char* table;         // its resource table and folder, resources/presets/<table>/
    const char* displayName;   // what hosts and the render tool show: "Hip-hop"
    const char* buttonLabel;   // its button on the front: "Chop"
    const char* buttonTooltip; // that button's tooltip
    PickGroup group;           // the button's random-pick group
    int firstProgram;          // its programs are firstProgram .. firstProgram + numPrograms - 1
    int numPrograms;
    std::array<const char*, 3> nameWords; // how preset names spell the style (a leading one is dropped)
};

/** The five styles in program order: the one home of the styles' tables, order and
    program counts. The build reads each row's table and numPrograms from here
    (cmake/PelmoriaResources.cmake: the resource tables and their order, checked against
    the preset folders), and so does tools/presets/make_presets.py, so keep one style a
    line, written as it is. */
inline constexpr std::array<StyleInfo, numStyles> styles { {
    { "beat",  "EDM",               "Beat",  "EDM & Similar styles",     PickGroup::beat,  0,   130, { "EDM" } },
    { "grind", "Hip-hop",           "Chop",  "Hip-hop & Similar styles", PickGroup::chop,  130, 131, { "Hip-Hop", "HipHop", "Hip Hop" } },
    { "mix",   "General EQ/Mixing", "Mix",   "General EQ/Mixing",        PickGroup::mix,   261, 118, { "EQ" } },
    { "pop",   "Pop",               "Blend", "Pop & Similar styles",     PickGroup::pop,   379, 119, { "Pop" } },
    { "shred", "Rock",              "Shred", "Rock & Similar styles",    PickGroup::shred, 498, 131, { "Rock" } },
} };

/** The style a pick group draws from; null for the group over all styles. */
constexpr const StyleInfo* styleOfGroup (PickGroup group) noexcept
{
    for (const auto& s : styles)
        if (s.group == group)
            return &s;

    return nullptr;
}

namespace detail
{
constexpr bool stylesTileThePrograms() noexcept
{
    int next = 0;

    for (int i = 0; i < numStyles; ++i)
    {
        if (styles[(std::size_t) i].firstProgram != next || (int) styles[(std::size_t) i].group != i)
            return false;

        next += styles[(std::size_t) i].numPrograms;
    }

    return next == numPresets;
}
} // namespace detail

static_assert (detail::stylesTileThePrograms(), "the styles' programs follow one another and cover every program");
} // namespace pelmoria::psets
