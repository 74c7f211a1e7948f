#pragma once

#include "core/settings/ParameterIDs.h"

#include <array>

namespace pelmoria
{
/** The three frequency ranges a range dial tilts as a whole. */
enum FrequencyRange : int
{
    lowsRange = 0,
    midsRange = 1,
    highsRange = 2
};

inline constexpr int numFrequencyRanges = 3;

/** First band index of each range, and one past the last band (end-exclusive). */
inline constexpr std::array<int, numFrequencyRanges + 1> rangeStartBands { 0, 9, 16, 24 };

/** Range of band index 0..23: lows for 0..8, mids for 9..15, highs for 16..23. */
constexpr int rangeOfBand (int bandIndex) noexcept
{
    return bandIndex < rangeStartBands[1] ? lowsRange
         : bandIndex < rangeStartBands[2] ? midsRange
                                          : highsRange;
}

/** True for a value of the range selector that names a range (0, 1 or 2). */
constexpr bool isFrequencyRange (int selector) noexcept
{
    return selector >= 0 && selector < numFrequencyRanges;
}

/** The ID of the range dial a selector value names ("lows", "mids", "highs"); empty for a
    value that names no range. */
inline juce::String rangeDialId (int selector)
{
    return isFrequencyRange (selector) ? juce::String (ids::rangeDials[selector]) : juce::String();
}

/** "Lows", "Mids" or "Highs" for range 0, 1, 2; empty for anything else. */
inline juce::String rangeName (int range)
{
    static constexpr const char* names[] { "Lows", "Mids", "Highs" };
    return isFrequencyRange (range) ? juce::String (names[range]) : juce::String();
}
} // namespace pelmoria
