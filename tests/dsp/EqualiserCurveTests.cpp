// Headphone and speaker curves from files: what the two formats say, the files refused
// with their line and reason, and the 24 bands fitted to curves of both formats within
// 1 dB RMS at the third octaves, with the rest of the level in the output level.

#include "analysis/blend/CurveFit.h"
#include "core/dsp/CascadeResponse.h"
#include "core/dsp/FilterBank.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelmoria;
using blend::EqualiserCurve;

namespace
{
/** A GraphicEQ line sampled from a function of frequency, as AutoEQ writes one (127 points,
    20 Hz to 20 kHz). */
juce::String graphicLine (const std::function<double (double)>& decibels)
{
    juce::StringArray points;

    for (int i = 0; i < 127; ++i)
    {
        // 127 points at equal log steps from 20 Hz (i = 0) to 20 kHz (i = 126); for example, i =
        // 63 gives 20 × sqrt (1000), about 632.5 Hz.
        const double hz = 20.0 * std::pow (1000.0, i / 126.0);
        // Each point is written as "frequency gain" with one decimal, and the points are joined by
        // "; ".
        points.add (juce::String (hz, 1) + " " + juce::String (decibels (hz), 1));
    }

    return "GraphicEQ: " + points.joinIntoString ("; ");
}

/** The bands' exact response against the curve at the third octaves, overall level aside:
    RMS in dB. */
double rmsApart (const EqualiserCurve& curve, const blend::CurveFit& fit, double rate)
{
    std::array<float, blend::numBands> gains {};

    // Turns the fitted levels into the linear band gains that FilterBank would use.
    for (size_t k = 0; k < gains.size(); ++k)
        gains[k] = FilterBank::gainForLevel (fit.fit.levels[k]);

    std::vector<double> centres;

    // Third octaves from 2^(-17/3) kHz, about 19.7 Hz, to 2^(13/3) kHz, about 20.2 kHz: 31
    // centres.
    for (int i = -17; i <= 13; ++i)
        centres.push_back (1000.0 * std::pow (2.0, i / 3.0));

    const auto bands = CascadeResponse (rate).decibels (gains, centres);
    double mean = 0.0, squares = 0.0;

    // The mean difference is the overall level offset; subtracting it leaves only the shape of the
    // error.
    for (size_t i = 0; i < centres.size(); ++i)
        mean += (curve.decibelsAt (centres[i]) - bands[i]) / (double) centres.size();

    for (size_t i = 0; i < centres.size(); ++i)
        squares += std::pow (curve.decibelsAt (centres[i]) - bands[i] - mean, 2.0);

    return std::sqrt (squares / (double) centres.size());
}

// Seven filters, of which filter 5 is OFF, plus a preamp, so one file exercises every parametric
// line type.
const char* const headphone = "Preamp: -6.4 dB\n"
                              "Filter 1: ON LSC Fc 105 Hz Gain 6.0 dB Q 0.70\n"
                              "Filter 2: ON PK Fc 180 Hz Gain -2.5 dB Q 0.90\n"
                              "Filter 3: ON PK Fc 1200 Hz Gain 1.8 dB Q 1.20\n"
                              "Filter 4: ON PK Fc 3100 Hz Gain 4.0 dB Q 1.40\n"
                              "Filter 5: OFF PK Fc 5000 Hz Gain 9.0 dB Q 4.00\n"
                              "Filter 6: ON PK Fc 6200 Hz Gain -5.0 dB Q 2.00\n"
                              "Filter 7: ON HSC Fc 10000 Hz Gain -3.0 dB Q 0.70\n";
} // namespace

TEST (EqualiserCurveRead, TheTwoFormatsSayWhatTheyMean)
{
    const auto parametric = blend::readCurve (headphone);
    ASSERT_TRUE (parametric.curve.has_value()) << parametric.problem;
    EXPECT_EQ (parametric.curve->filters.size(), 6u); // the one switched off counts for nothing
    EXPECT_DOUBLE_EQ (parametric.curve->preamp.value_or (0.0), -6.4);

    // A peak gives its gain at its centre; a shelf its gain far on its side and nothing far off.
    const EqualiserCurve::Filter peak { EqualiserCurve::Filter::Type::peak, 3100.0, 4.0, 1.4 };
    const EqualiserCurve::Filter low { EqualiserCurve::Filter::Type::lowShelf, 105.0, 6.0, 0.7 };
    const EqualiserCurve::Filter high { EqualiserCurve::Filter::Type::highShelf, 10000.0, -3.0, 0.7 };
    // A 4 dB peak gives its gain at 3100 Hz and almost nothing at 100 Hz.
    EXPECT_NEAR (EqualiserCurve::filterDecibels (peak, 3100.0), 4.0, 0.01);
    EXPECT_NEAR (EqualiserCurve::filterDecibels (peak, 100.0), 0.0, 0.05);
    EXPECT_NEAR (EqualiserCurve::filterDecibels (low, 10.0), 6.0, 0.1);
    // At its corner a shelf gives half its gain in dB: 3 of 6.
    EXPECT_NEAR (EqualiserCurve::filterDecibels (low, 105.0), 3.0, 0.1);
    EXPECT_NEAR (EqualiserCurve::filterDecibels (low, 5000.0), 0.0, 0.05);
    // 20 kHz is only one octave above the 10 kHz corner, so the shelf has not quite reached -3 dB,
    // hence the wider tolerance.
    EXPECT_NEAR (EqualiserCurve::filterDecibels (high, 20000.0), -3.0, 0.15);
    EXPECT_NEAR (EqualiserCurve::filterDecibels (high, 100.0), 0.0, 0.05);

    // Graphic points are joined straight on a log-frequency axis and held beyond the ends.
    const auto graphic = blend::readCurve ("# from a measurement\nGraphicEQ: 100 -2; 400 4; 1600 0.5;\n");
    ASSERT_TRUE (graphic.curve.has_value()) << graphic.problem;
    EXPECT_FALSE (graphic.curve->preamp.has_value());
    EXPECT_DOUBLE_EQ (graphic.curve->decibelsAt (20.0), -2.0);
    // 200 Hz lies half-way between 100 and 400 Hz on a log axis, so it gets (-2 + 4) / 2 = 1 dB.
    EXPECT_NEAR (graphic.curve->decibelsAt (200.0), 1.0, 1e-9);
    // 800 Hz lies half-way between 400 and 1600 Hz, so it gets (4 + 0.5) / 2 = 2.25 dB.
    EXPECT_NEAR (graphic.curve->decibelsAt (800.0), 2.25, 1e-9);
    // Beyond the last point, the last gain is held.
    EXPECT_DOUBLE_EQ (graphic.curve->decibelsAt (20000.0), 0.5);
}

TEST (EqualiserCurveRead, ADamagedFileIsRefusedWithItsLineAndReason)
{
    const struct
    {
        const char* text;
        const char* problem;
    } cases[] {
        { "", "holds no curve" },
        { "# only a comment\n\n", "holds no curve" },
        { "Filter 1: OFF PK Fc 100 Hz Gain 3 dB Q 1\n", "holds no curve" },
        { "Preamp: -6 dB\nFilter 1: ON PK Fc 100 Hz Gain", "line 2: Gain has no value" },
        { "Preamp: -6 dB\nFilter 1: ON PK Fc 100 Hz Gain 3 dB\n", "line 2: the filter has no Q" },
        { "Filter 1: ON PK Fc abc Hz Gain 3 dB Q 1\n", "line 1: \xe2\x80\x9c" "abc\xe2\x80\x9d is not a number (the frequency)" },
        { "Filter 1: ON PK Fc 100 Hz Gain 3,5 dB Q 1\n", "is not a number (the gain)" },
        { "Filter 1: ON PK Fc 100 Hz Gain 1e400 dB Q 1\n", "is not a number (the gain)" },
        { "Filter 1: ON PK Fc 1e9 Hz Gain 3 dB Q 1\n", "line 1: the frequency 1e+09 Hz is outside 1 to 100000 Hz" },
        { "Filter 1: ON PK Fc 100 Hz Gain 400 dB Q 1\n", "the gain 400 dB is outside -40 to 40 dB" },
        { "Filter 1: ON PK Fc 100 Hz Gain 3 dB Q 0\n", "the Q 0 is outside" },
        { "Filter 1: ON LP Fc 100 Hz Q 1\n", "filter type LP is not one of PK, LSC and HSC" },
        { "Filter 1: ON PK Fc 100 Hz Gain 3 dB Width 1\n", "is not Fc, Gain or Q" },
        { "Preamp: loud\n", "is not a number (the preamp)" },
        { "Preamp: -3 dB\nPreamp: -4 dB\nGraphicEQ: 20 0; 30 1\n", "line 2: a second Preamp line" },
        { "GraphicEQ: 20 -1; 30\n", "line 1: point 2 (\"30\") is not a frequency and a gain" },
        { "GraphicEQ: 20 -1; 30 x\n", "line 1: \xe2\x80\x9cx\xe2\x80\x9d is not a number (the gain)" },
        { "GraphicEQ: 200 -1; 100 2\n", "the frequencies must rise, and 100 Hz comes after 200 Hz" },
        { "GraphicEQ:\n", "holds no points" },
        { "GraphicEQ: 20 0; 30 1\nGraphicEQ: 20 0\n", "line 2: a second GraphicEQ line" },
        { "Device: Headphones\nGraphicEQ: 20 0; 30 1\n", "line 1: not a Preamp, Filter or GraphicEQ line" },
        { "hello world\n", "line 1: not a Preamp, Filter or GraphicEQ line" },
    };

    for (const auto& c : cases)
    {
        // Both the text and the expected problem are read as UTF-8, and the problem only has to
        // contain the expected words, not equal them.
        const auto read = blend::readCurve (juce::String::fromUTF8 (c.text));
        // A file with any fault gives no curve at all, not a partial one.
        EXPECT_FALSE (read.curve.has_value()) << c.text;
        EXPECT_TRUE (read.problem.contains (juce::String::fromUTF8 (c.problem))) << c.text << "\n  -> " << read.problem;
    }
}

TEST (EqualiserCurveRead, FilesAreReadWholeOrRefusedByWhatIsWrong)
{
    test::ScratchFolder scratch ("pelmoria-curves");

    // Written on Windows: a byte-order mark and CR LF line ends.
    const auto windows = scratch / "ParametricEQ.txt";
    windows.replaceWithText (juce::String::fromUTF8 ("\xef\xbb\xbf") + juce::String (headphone).replace ("\n", "\r\n"));
    // Despite the byte-order mark and the CR LF line ends, all six active filters must be read.
    const auto read = blend::readCurveFile (windows);
    ASSERT_TRUE (read.curve.has_value()) << read.problem;
    EXPECT_EQ (read.curve->filters.size(), 6u);

    const auto binary = scratch / "binary.txt";
    // Five bytes with a zero byte and control bytes among them.
    const char bytes[] { 'G', 'r', 0, 1, 2 };
    binary.replaceWithData (bytes, sizeof (bytes));

    const auto huge = scratch / "huge.txt";
    // "# padding\n" is 10 characters, so 120000 copies make 1,200,000 bytes, over the 1 MB limit.
    huge.replaceWithText (juce::String::repeatedString ("# padding\n", 120000));

    // The missing and binary files must give these exact messages.
    EXPECT_EQ (blend::readCurveFile (scratch / "missing.txt").problem, "there is no such file");
    EXPECT_EQ (blend::readCurveFile (binary).problem, "it is not a text file");
    EXPECT_TRUE (blend::readCurveFile (huge).problem.contains ("larger than 1 MB"));
}

TEST (EqualiserCurveFit, BandsFollowCurvesOfBothFormatsWithinOneDecibel)
{
    const struct
    {
        const char* name;
        juce::String text;
    } curves[] {
        { "headphone filters", headphone },
        { "a bass shelf and a treble dip", "Filter 1: ON LSC Fc 80 Hz Gain 9 dB Q 0.7\nFilter 2: ON PK Fc 4000 Hz Gain -7 dB Q 1.0\n" },
        { "graphic tilt", graphicLine ([] (double f) { return 6.0 - 12.0 * std::log (f / 20.0) / std::log (1000.0); }) },
        { "graphic bumps", graphicLine ([] (double f) { return 8.0 * std::sin (2.2 * std::log2 (f / 20.0)) * std::exp (-std::log2 (f / 20.0) / 12.0); }) },
        { "graphic headphone", graphicLine ([] (double f)
          {
              // A bass lift below about 120 Hz, a bump near 3 kHz, a dip near 7 kHz and a -2 dB
              // offset, in the shape of a headphone correction.
              return 6.0 / (1.0 + std::pow (f / 120.0, 2.0)) + 5.0 * std::exp (-std::pow (std::log2 (f / 3000.0) / 0.6, 2.0))
                   - 4.0 * std::exp (-std::pow (std::log2 (f / 7000.0) / 0.4, 2.0)) - 2.0;
          }) },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : curves)
        {
            const auto read = blend::readCurve (c.text);
            ASSERT_TRUE (read.curve.has_value()) << c.name << ": " << read.problem;

            // The same curve is fitted afresh at each of the three rates.
            const auto fitted = blend::fitCurve (*read.curve, rate);
            ASSERT_TRUE (fitted.succeeded()) << c.name << ": " << fitted.problem;
            const auto apart = rmsApart (*read.curve, fitted, rate);
            EXPECT_LT (apart, 1.0) << c.name << " at " << rate;
            // The fit's own residual must agree within 0.05 dB with the error worked out here from
            // the exact band response.
            EXPECT_NEAR (fitted.residual, apart, 0.05) << c.name << " at " << rate;

            // No band may go past the allowed level, whatever the curve asks for.
            for (const auto level : fitted.fit.levels)
                EXPECT_LE (std::abs (level), blend::maxLevel) << c.name;
        }
    }
}

TEST (EqualiserCurveFit, ThePreampOrTheHeadroomGoesToTheOutputLevel)
{
    constexpr double rate = 48000.0;

    // With a preamp: the file's level, bands and output together, at 1 kHz.
    const auto withPreamp = blend::readCurve (headphone);
    const auto a = blend::fitCurve (*withPreamp.curve, rate);
    // The output level carries the file's -6.4 dB preamp plus whatever level the fit set aside
    // from the bands.
    EXPECT_NEAR (a.outputDecibels, -6.4 + a.levelAside, 1e-4);

    // Without: as much cut as keeps the result at or under 0 dB, its peak at 0 dB.
    const auto boost = blend::readCurve ("Filter 1: ON PK Fc 1000 Hz Gain 9 dB Q 0.7\n");
    const auto b = blend::fitCurve (*boost.curve, rate);
    std::array<float, blend::numBands> gains {};

    for (size_t k = 0; k < gains.size(); ++k)
        gains[k] = FilterBank::gainForLevel (b.fit.levels[k]);

    double peak = -100.0;

    // The peak of the bands' exact response over the fit's own frequency grid.
    for (const auto db : CascadeResponse (rate).decibels (gains, blend::gridFrequencies()))
        peak = std::max (peak, db);

    // The output level cancels that peak, so the total reaches exactly 0 dB at its highest.
    EXPECT_NEAR (peak + b.outputDecibels, 0.0, 1e-3);
    // A 9 dB boost needs more than 5 dB of cut.
    EXPECT_LT (b.outputDecibels, -5.0);
}
