#pragma once

#include "Styles.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace pelmoria::psets
{
/** First program of each style: EDM, Hip-hop, General EQ/Mixing, Pop, Rock. */
const std::vector<int>& categoryStartIndexes();

/** Style 0..4 of a program index 0..628. */
int styleOfProgram (int program) noexcept;

/** The name of style 0..4 ("EDM", "Hip-hop", "General EQ/Mixing", "Pop", "Rock"). */
juce::String styleName (int style);

/** The compiled-in settings document of a program, as a zero-terminated UTF-8 string,
    or null for an index outside 0..628. */
const char* presetDocument (int program) noexcept;

/** The preset's name (its file name without ".xml"), for an index in 0..628. */
juce::String presetName (int program);

/** A preset's file name made readable: underscores as spaces, a hyphen with a space on
    one side spaced on both, doubled spaces and separators at either end dropped, a leading
    word that only repeats the style's name dropped, and an all-lower-case name
    capitalised. "Hip-Hop_-Tight_Lowend_Defined_Mids" in style 1 is "Tight Lowend
    Defined Mids". */
juce::String tidyPresetName (const juce::String& rawName, int style);

/** The program's name as hosts show it: the style's name, then the tidy preset name
    ("EDM: Bass Clear Defined"). Empty for an index outside 0..628. */
juce::String programName (int program);

/** The program `step` places after `program` (before it, for a negative step) in the
    same style, wrapping round within the style. */
int programInStyle (int program, int step) noexcept;

/** One random program of a group, drawn with the given generator. */
int pickProgram (PickGroup group, juce::Random& random) noexcept;

/** One random program of a group, from a generator seeded with the millisecond counter. */
int pickRandomProgram (PickGroup group);
} // namespace pelmoria::psets
