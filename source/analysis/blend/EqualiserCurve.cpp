/*
 * Turns the text of an equaliser correction file into an EqualiserCurve, and works out that
 * curve's level at any frequency. readCurveFile checks the file's size and bytes, then readCurve
 * walks the lines and hands Preamp, GraphicEQ and Filter lines to their readers. Every reader and
 * number check reports trouble by throwing LineError. readCurve catches it and returns the first
 * failing line's number and reason, with no curve. decibelsAt joins the graphic points on a log
 * axis and adds each filter's biquad response from filterDecibels.
 */
#include "EqualiserCurve.h"

#include "core/dsp/CascadeResponse.h"

#include <cmath>
#include <cstdlib>

namespace pelmoria::blend
{
namespace
{
// The size is checked before loading, so a curve file never costs more than 1 MiB of memory.
constexpr juce::int64 largestFile = 1024 * 1024;

/** A problem with what a line holds, to be prefixed with its line number. */
struct LineError
{
    // Holds the reason alone; readCurve adds "line N: " when it catches the error.
    juce::String reason;
};

/** The number a word spells, whole: "1e3" and "-3.5" are numbers; "3.5dB", "abc" and
    "nan" are not. */
double number (const juce::String& word, const juce::String& what)
{
    const auto text = word.trim();
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    // strtod runs only on non-empty text, so an empty word never reaches it and is caught by the
    // check that follows.
    const double value = utf8.empty() ? 0.0 : std::strtod (utf8.c_str(), &end);

    // Requiring end to sit on the terminator refuses trailing text such as "3.5dB". isfinite
    // refuses "nan", "inf" and overflow such as "1e999", which strtod turns into infinity.
    if (utf8.empty() || end == nullptr || *end != '\0' || ! std::isfinite (value))
        throw LineError { juce::String::fromUTF8 ("\xe2\x80\x9c") + text + juce::String::fromUTF8 ("\xe2\x80\x9d")
                          + " is not a number (the " + what + ")" };

    return value;
}

double within (double value, double low, double high, const juce::String& what, const juce::String& unit)
{
    // Both bounds are inclusive: a gain of exactly 40 dB passes, and 40.1 is refused.
    if (value < low || value > high)
        throw LineError { "the " + what + " " + juce::String (value) + unit + " is outside " + juce::String (low) + " to "
                          + juce::String (high) + unit };

    return value;
}

double frequency (const juce::String& word)
{
    return within (number (word, "frequency"), EqualiserCurve::lowestHz, EqualiserCurve::highestHz, "frequency", " Hz");
}

double gain (const juce::String& word, const juce::String& what = "gain")
{
    return within (number (word, what), -EqualiserCurve::largestGain, EqualiserCurve::largestGain, what, " dB");
}

juce::StringArray words (const juce::String& text)
{
    // Runs of spaces or tabs leave empty tokens, which are removed so that words are counted
    // reliably.
    auto all = juce::StringArray::fromTokens (text, " \t", "");
    all.removeEmptyStrings();
    return all;
}

/** "Preamp: -6.2 dB" */
double readPreamp (const juce::String& rest)
{
    const auto w = words (rest);

    // Accepts "-6.2" or "-6.2 dB" in any case; "-6.2 Hz" and "-6.2 dB x" are refused.
    if (w.isEmpty() || w.size() > 2 || (w.size() == 2 && ! w[1].equalsIgnoreCase ("dB")))
        throw LineError { "a preamp line reads \"Preamp: -6.2 dB\"" };

    return gain (w[0], "preamp");
}

/** "ON PK Fc 105 Hz Gain -3.4 dB Q 0.70", after "Filter 1:". Empty for a filter that is OFF. */
std::optional<EqualiserCurve::Filter> readFilter (const juce::String& rest)
{
    const auto w = words (rest);

    // At least two words are needed, so a bare "OFF" with no type is refused even though its
    // values would be ignored.
    if (w.size() < 2 || ! (w[0].equalsIgnoreCase ("ON") || w[0].equalsIgnoreCase ("OFF")))
        throw LineError { "a filter line reads \"Filter 1: ON PK Fc 105 Hz Gain -3.4 dB Q 0.70\"" };

    if (w[0].equalsIgnoreCase ("OFF"))
        return std::nullopt;

    EqualiserCurve::Filter filter;
    const auto type = w[1].toUpperCase();

    if (type == "PK")       filter.type = EqualiserCurve::Filter::Type::peak;
    else if (type == "LSC") filter.type = EqualiserCurve::Filter::Type::lowShelf;
    else if (type == "HSC") filter.type = EqualiserCurve::Filter::Type::highShelf;
    else throw LineError { "filter type " + w[1] + " is not one of PK, LSC and HSC" };

    bool haveFrequency = false, haveGain = false, haveQ = false;

    // Each key consumes its value, and Fc and Gain also consume an optional unit. For "Fc 105 Hz
    // Gain -3.4 dB Q 0.70", i lands on 2, 5 and 8. A repeated key overwrites the earlier value.
    for (int i = 2; i < w.size(); ++i)
    {
        const auto key = w[i].toUpperCase();

        if (i + 1 >= w.size())
            throw LineError { w[i] + " has no value" };

        const auto& value = w[++i];

        if (key == "FC")
        {
            filter.frequency = frequency (value);
            haveFrequency = true;

            if (i + 1 < w.size() && w[i + 1].equalsIgnoreCase ("Hz"))
                ++i;
        }
        else if (key == "GAIN")
        {
            filter.gain = gain (value);
            haveGain = true;

            if (i + 1 < w.size() && w[i + 1].equalsIgnoreCase ("dB"))
                ++i;
        }
        else if (key == "Q")
        {
            filter.q = within (number (value, "Q"), EqualiserCurve::smallestQ, EqualiserCurve::largestQ, "Q", {});
            haveQ = true;
        }
        else
        {
            // i already points at the value here, so w[i - 1] is the unknown key.
            throw LineError { juce::String::fromUTF8 ("\xe2\x80\x9c") + w[i - 1] + juce::String::fromUTF8 ("\xe2\x80\x9d")
                              + " is not Fc, Gain or Q" };
        }
    }

    // Names the first missing field, in the order Fc, Gain, Q.
    if (! haveFrequency || ! haveGain || ! haveQ)
        throw LineError { juce::String ("the filter has no ") + (! haveFrequency ? "Fc" : ! haveGain ? "Gain" : "Q") };

    return filter;
}

/** "20 -1.2; 21 -1.1; ...", after "GraphicEQ:". */
std::vector<std::pair<double, double>> readGraphic (const juce::String& rest)
{
    std::vector<std::pair<double, double>> points;
    // Only a final empty piece is dropped; an empty piece in the middle, as in "20 1;;30 2", fails
    // as a point without two words.
    auto pairs = juce::StringArray::fromTokens (rest, ";", "");

    // A trailing separator leaves nothing after it.
    if (! pairs.isEmpty() && pairs[pairs.size() - 1].trim().isEmpty())
        pairs.remove (pairs.size() - 1);

    for (const auto& pair : pairs)
    {
        const auto w = words (pair);

        if (w.size() != 2)
            throw LineError { "point " + juce::String ((int) points.size() + 1) + " (" + pair.trim().quoted()
                              + ") is not a frequency and a gain" };

        const auto hz = frequency (w[0]);

        // Frequencies must rise strictly, so a repeated frequency is refused, and decibelsAt can
        // rely on sorted, distinct points.
        if (! points.empty() && hz <= points.back().first)
            throw LineError { "the frequencies must rise, and " + juce::String (hz) + " Hz comes after "
                              + juce::String (points.back().first) + " Hz" };

        points.emplace_back (hz, gain (w[1]));
    }

    if (points.empty())
        throw LineError { "the GraphicEQ line holds no points" };

    return points;
}
} // namespace

double EqualiserCurve::filterDecibels (const Filter& filter, double hz) noexcept
{
    // The cookbook's sections at the rate a correction program plays them.
    const double w0 = juce::MathConstants<double>::twoPi * std::min (filter.frequency, 0.49 * filterRate) / filterRate;
    // a is 10^(gain/40), the square root of the linear gain that the shelf and peak formulas use.
    // For Fc 105 Hz, w0 = 2π·105/48000 ≈ 0.0137. Clamping the centre to 0.49 of filterRate (23.52
    // kHz) keeps w0 below π.
    const double a = std::pow (10.0, filter.gain / 40.0), cosW = std::cos (w0), alpha = std::sin (w0) / (2.0 * filter.q);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;

    switch (filter.type)
    {
        case Filter::Type::peak:
            b0 = 1 + alpha * a; b1 = -2 * cosW; b2 = 1 - alpha * a;
            a0 = 1 + alpha / a; a1 = -2 * cosW; a2 = 1 - alpha / a;
            break;

        case Filter::Type::lowShelf:
        {
            const double s = 2 * std::sqrt (a) * alpha;
            b0 = a * ((a + 1) - (a - 1) * cosW + s); b1 = 2 * a * ((a - 1) - (a + 1) * cosW); b2 = a * ((a + 1) - (a - 1) * cosW - s);
            a0 = (a + 1) + (a - 1) * cosW + s;       a1 = -2 * ((a - 1) + (a + 1) * cosW);    a2 = (a + 1) + (a - 1) * cosW - s;
            break;
        }

        case Filter::Type::highShelf:
        {
            const double s = 2 * std::sqrt (a) * alpha;
            b0 = a * ((a + 1) + (a - 1) * cosW + s); b1 = -2 * a * ((a - 1) + (a + 1) * cosW); b2 = a * ((a + 1) + (a - 1) * cosW - s);
            a0 = (a + 1) - (a - 1) * cosW + s;       a1 = 2 * ((a - 1) - (a + 1) * cosW);      a2 = (a + 1) - (a - 1) * cosW - s;
            break;
        }
    }

    // A frequency above 24 kHz is measured at 24 kHz. The coefficients are divided by a0, so the
    // section is passed in normalised form.
    const double omega = juce::MathConstants<double>::twoPi * std::min (hz, 0.5 * filterRate) / filterRate;
    return CascadeResponse::sectionDecibels (b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0, omega);
}

double EqualiserCurve::decibelsAt (double hz) const noexcept
{
    double db = 0.0;

    if (! points.empty())
    {
        // Beyond the first or last point, the end value is held.
        if (hz <= points.front().first)
        {
            db = points.front().second;
        }
        else if (hz >= points.back().first)
        {
            db = points.back().second;
        }
        else
        {
            // hz lies strictly between the ends here, so upper is neither begin nor end, and upper
            // - 1 is valid.
            const auto upper = std::upper_bound (points.begin(), points.end(), hz,
                                                 [] (double f, const std::pair<double, double>& p) { return f < p.first; });
            const auto lower = upper - 1;
            // Interpolation is linear in log frequency: between (100 Hz, 0 dB) and (400 Hz, -6
            // dB), 200 Hz gives t = log 2 / log 4 = 0.5, so -3 dB.
            const double t = std::log (hz / lower->first) / std::log (upper->first / lower->first);
            db = lower->second + t * (upper->second - lower->second);
        }
    }

    // With no graphic points, the filters alone make the curve from 0 dB.
    for (const auto& filter : filters)
        db += filterDecibels (filter, hz);

    return db;
}

CurveRead readCurve (const juce::String& text)
{
    EqualiserCurve curve;
    bool graphic = false;
    int lineNumber = 0;

    for (const auto& raw : juce::StringArray::fromLines (text))
    {
        // Blank and comment lines are counted as well, so reported numbers match the file's own
        // lines.
        ++lineNumber;
        const auto line = raw.trim();

        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        const auto label = line.upToFirstOccurrenceOf (":", false, false).trim();
        const auto rest = line.fromFirstOccurrenceOf (":", false, false);

        try
        {
            if (! line.containsChar (':'))
                throw LineError { "not a Preamp, Filter or GraphicEQ line" };

            if (label.equalsIgnoreCase ("Preamp"))
            {
                if (curve.preamp.has_value())
                    throw LineError { "a second Preamp line" };

                curve.preamp = readPreamp (rest);
            }
            else if (label.equalsIgnoreCase ("GraphicEQ"))
            {
                if (graphic)
                    throw LineError { "a second GraphicEQ line" };

                curve.points = readGraphic (rest);
                graphic = true;
            }
            else if (label.startsWithIgnoreCase ("Filter")
                     && label.substring (6).trim().containsOnly ("0123456789"))
            {
                // Filters switched OFF come back empty and are skipped.
                if (auto filter = readFilter (rest))
                    curve.filters.push_back (*filter);
            }
            else
            {
                throw LineError { "not a Preamp, Filter or GraphicEQ line" };
            }
        }
        catch (const LineError& e)
        {
            // The first bad line ends reading, so no partial curve is ever returned.
            return { std::nullopt, "line " + juce::String (lineNumber) + ": " + e.reason };
        }
    }

    // A file with only a Preamp line, or only OFF filters, has nothing to fit and is refused.
    if (! graphic && curve.filters.empty())
        return { std::nullopt, "it holds no curve (no GraphicEQ line and no filter switched on)" };

    return { std::move (curve), {} };
}

CurveRead readCurveFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return { std::nullopt, "there is no such file" };

    if (file.getSize() > largestFile)
        return { std::nullopt, "it is larger than 1 MB, too large for a curve" };

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return { std::nullopt, "it cannot be read" };

    // A zero byte anywhere marks the data as binary. An empty file skips this check and is refused
    // by readCurve for holding no curve.
    if (data.getSize() > 0 && std::memchr (data.getData(), 0, data.getSize()) != nullptr)
        return { std::nullopt, "it is not a text file" };

    // Text written on Windows may start with a byte-order mark.
    auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());

    // After decoding, the mark is a single character, so substring (1) removes it.
    if (text.startsWith (juce::String::fromUTF8 ("\xef\xbb\xbf")))
        text = text.substring (1);

    return readCurve (text);
}
} // namespace pelmoria::blend
