#pragma once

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
} // namespace pelmoria
