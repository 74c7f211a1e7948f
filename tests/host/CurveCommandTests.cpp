// pelmoria-render --curve, run as a user would: it fits the bands to a headphone curve
// file, prints and saves the levels, renders files with them through the built modules
// (which then follow the curve), and refuses a damaged file by its line, writing nothing.

#include "RenderRun.h"
#include "ScratchFolder.h"
#include "analysis/blend/EqualiserCurve.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using test::pluginArguments;
using test::render;

namespace
{
const char* const parametric = "Preamp: -5.0 dB\n"
                               "Filter 1: ON LSC Fc 90 Hz Gain 5.5 dB Q 0.70\n"
                               "Filter 2: ON PK Fc 2800 Hz Gain 3.5 dB Q 1.30\n"
                               "Filter 3: ON PK Fc 7000 Hz Gain -4.5 dB Q 2.00\n";

/** The RMS level of a WAV file in dB, its first second left out. */
double levelOf (const juce::File& file)
{
    // The format manager starts with no formats; registering the basic ones lets it read the WAV
    // files the tool writes.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return -1000.0;

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    // Skips one second's worth of samples at the file's own rate. At 48000 Hz, 48000 samples are
    // skipped and the last two seconds of a three-second tone are measured.
    const int skip = (int) reader->sampleRate;
    // Silence comes out as -1000 dB, the same floor used for an unreadable file.
    return juce::Decibels::gainToDecibels (audio.getRMSLevel (0, skip, audio.getNumSamples() - skip), -1000.0f);
}
} // namespace

TEST (CurveCommand, FitsPrintsSavesAndRendersWithTheCurve)
{
    test::ScratchFolder scratch;
    const auto curve = scratch / "ParametricEQ.txt";
    curve.replaceWithText (parametric);
    const auto settings = scratch / "headphones.xml";

    // No plug-in arguments are given, so this run only fits the curve, prints the levels and saves
    // them.
    const auto fit = render ({ "--curve", curve.getFullPathName(), "--save-settings", settings.getFullPathName() });
    ASSERT_EQ (fit.exitCode, 0) << fit.output;
    EXPECT_TRUE (fit.output.contains ("band-level-24")) << fit.output;
    EXPECT_TRUE (fit.output.contains ("output-gain")) << fit.output;
    // The number just after "Residual: " is read. If that label is missing the text is empty,
    // which reads as 0 and fails the next check.
    const auto residual = fit.output.fromFirstOccurrenceOf ("Residual: ", false, false).getDoubleValue();
    // The fit error must be above zero and below 1. Exactly 0 also counts as a failure, the same
    // as a missing value.
    EXPECT_GT (residual, 0.0) << fit.output;
    EXPECT_LT (residual, 1.0) << fit.output;

    // The saved file is a settings file the plug-in takes.
    auto apply = pluginArguments ("VST3");
    apply.addArray ({ "--settings", settings.getFullPathName(), "--generate", "noise", "--seconds", "1" });
    EXPECT_EQ (render (apply).exitCode, 0);

    // Tones on the bass shelf, between the filters and on the peak come out as the curve and
    // its preamp say.
    const auto shape = blend::readCurve (parametric).curve.value();

    for (const auto* format : { "VST3", "LV2" })
    {
        for (const int hz : { 45, 1000, 2800 })
        {
            // The curve's own dB at this frequency, minus the 5 dB preamp.
            const auto expected = shape.decibelsAt (hz) - 5.0;
            const auto input = scratch / ("tone-" + juce::String (hz) + ".wav");
            auto make = pluginArguments (format);
            make.addArray ({ "--generate", "sine:" + juce::String (hz), "--seconds", "3", "--output", input.getFullPathName() });
            ASSERT_EQ (render (make).exitCode, 0);

            // One output folder per format, shared by all three tones. Each output keeps its
            // input's name, so the results stay apart.
            const auto out = scratch / (juce::String ("out-") + format);
            auto args = pluginArguments (format);
            args.addArray ({ "--curve", curve.getFullPathName(), "--output-dir", out.getFullPathName(), "--quiet", input.getFullPathName() });
            const auto run = render (args);
            ASSERT_EQ (run.exitCode, 0) << run.output;

            // The change in level must match the curve within 1 dB. Both files are measured
            // without their first second.
            EXPECT_NEAR (levelOf (out.getChildFile (input.getFileName())) - levelOf (input), expected, 1.0) << format << " at " << hz << " Hz";
        }
    }
}

TEST (CurveCommand, RefusesADamagedCurveByItsLineAndWritesNothing)
{
    test::ScratchFolder scratch;
    const struct
    {
        const char* what;
        const char* text;
        const char* says;
    } cases[] {
        { "a cut line", "Preamp: -5 dB\nFilter 1: ON PK Fc 100 Hz Gain", "line 2: Gain has no value" },
        { "letters for numbers", "GraphicEQ: 20 -1; 30 loud\n", "line 1: \xe2\x80\x9cloud\xe2\x80\x9d is not a number" },
        { "a huge value", "Filter 1: ON PK Fc 100 Hz Gain 9000 dB Q 1\n", "outside -40 to 40 dB" },
        { "an empty file", "", "holds no curve" },
    };

    for (const auto& c : cases)
    {
        // Every case overwrites the same curve file and reuses the same settings and output paths.
        const auto curve = scratch / "curve.txt";
        curve.replaceWithText (juce::String::fromUTF8 (c.text));
        const auto settings = scratch / "refused.xml";
        const auto out = scratch / "refused-out";
        auto args = pluginArguments ("VST3");
        // The curve file is also passed as an input, so a run that ignored the refusal would write
        // to the output folder.
        args.addArray ({ "--curve", curve.getFullPathName(), "--save-settings", settings.getFullPathName(), "--output-dir",
                         out.getFullPathName(), (scratch / "curve.txt").getFullPathName() });
        const auto run = render (args);

        // A refused curve exits with 1, and the message must name the fault.
        EXPECT_EQ (run.exitCode, 1) << c.what << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (juce::String::fromUTF8 (c.says))) << c.what << "\n" << run.output;
        EXPECT_FALSE (settings.exists()) << c.what;
        EXPECT_FALSE (out.exists()) << c.what;
    }

    // The curve file still holds the empty last case, yet the expected exit here is 2, not the 1
    // that an empty curve gave above.
    const auto withPreset = render ({ "--curve", (scratch / "curve.txt").getFullPathName(), "--preset", "Bass" });
    EXPECT_EQ (withPreset.exitCode, 2);
    EXPECT_TRUE (withPreset.output.contains ("--curve sets the band levels itself")) << withPreset.output;
}
