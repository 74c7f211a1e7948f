#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace pelmoria::blend
{
/** An equaliser curve as headphone and speaker correction files give it: Equalizer APO's
    graphic equaliser line (`GraphicEQ: 20 -1.2; 21 -1.1; ...`, as AutoEQ's GraphicEQ.txt
    holds it), its parametric filters (`Filter 1: ON PK Fc 105 Hz Gain -3.4 dB Q 0.70`, with
    low and high shelves LSC and HSC, as in AutoEQ's ParametricEQ.txt), or both, and a
    `Preamp: -6.2 dB` line. The curve is what they add up to, in dB, the preamp aside. */
class EqualiserCurve
{
public:
    struct Filter
    {
        enum class Type { peak, lowShelf, highShelf };

        Type type = Type::peak;
        double frequency = 1000.0, gain = 0.0, q = 0.707;
    };

    /** The rate the parametric filters are worked out at, as a correction program plays them. */
    static constexpr double filterRate = 48000.0;

    /** What a file may hold; anything outside is refused as damaged. */
    static constexpr double lowestHz = 1.0, highestHz = 100000.0, largestGain = 40.0, smallestQ = 0.05, largestQ = 50.0;

    /** The curve's level in dB at a frequency, the preamp aside: the graphic points joined
        by straight lines on a log-frequency axis (the end points held beyond them), plus
        the filters' responses. */
    double decibelsAt (double hz) const noexcept;

    std::vector<std::pair<double, double>> points; // graphic: Hz and dB, rising in frequency
    std::vector<Filter> filters;
    std::optional<double> preamp;                  // dB, where the file gives one

    static double filterDecibels (const Filter& filter, double hz) noexcept;
};

/** A curve read from a file, or why it cannot be: the line and the reason
    ("line 3: \"abc\" is not a number"). */
struct CurveRead
{
    std::optional<EqualiserCurve> curve;
    juce::String problem;
};

/** Reads a curve from the text of a file. Blank lines and lines starting with `#` are
    skipped; any other line must be a Preamp, Filter or GraphicEQ line, whole and with
    numbers in range. Filters switched OFF count for nothing. */
CurveRead readCurve (const juce::String& text);

/** Reads a curve file (at most 1 MB); a missing or unreadable file is refused by name. */
CurveRead readCurveFile (const juce::File& file);
} // namespace pelmoria::blend
