// pelmoria-render --match, run as a user would: it prints and saves the levels that blend
// the inputs to a reference, renders them through the built modules, and refuses what
// cannot be matched without writing anything.

#include "RenderRun.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

using namespace pelmoria;

namespace
{
using test::pluginArguments;
using test::render;

/** A folder of test recordings made with the tool itself: noise, a reference made from
    other noise through a hidden setting, silence and a single tone. */
class MatchCommand : public testing::Test
{
protected:
    // Runs once for the whole suite and renders each recording through the VST3 module. An
    // ASSERT_EQ inside the lambda only returns from that lambda, so a failed render does not stop
    // the later files from being made.
    static void SetUpTestSuite()
    {
        scratch = std::make_unique<test::ScratchFolder>();
        auto args = pluginArguments ("VST3");

        const auto make = [&args] (const char* name, const juce::StringArray& what)
        {
            // Copies the shared arguments so that each recording gets only its own options, not
            // those of the files made before it.
            auto a = args;
            a.addArray (what);
            a.addArray ({ "--seconds", "6", "--output", dir().getChildFile (name).getFullPathName() });
            ASSERT_EQ (render (a).exitCode, 0) << name;
        };

        make ("input.wav", { "--generate", "noise" });
        // Differs from input.wav only by the band-level-05 setting, which is why EachInputOnItsOwn
        // expects two different sets of levels.
        make ("input2.wav", { "--generate", "noise", "--set", "band-level-05=6" });
        // The two hidden band changes are what --match has to recover from this reference.
        make ("reference.wav", { "--generate", "noise", "--set", "band-level-18=9", "--set", "band-level-04=-8" });
        make ("silence.wav", { "--generate", "silence" });
        make ("tone.wav", { "--generate", "sine:1000" });
    }

    static void TearDownTestSuite()
    {
        scratch.reset();
    }

    static juce::File dir() { return scratch->root; }
    static juce::String path (const char* name) { return dir().getChildFile (name).getFullPathName(); }

    /** The tone difference the command reports before and after, from its summary line. */
    static std::pair<double, double> reportedDifference (const juce::String& output)
    {
        // Takes the rest of the summary line after the marker. For example, "over 40 Hz - 16 kHz:
        // 3.1 dB before, 0.7 dB after" gives {3.1, 0.7}. If the marker is missing, the line is
        // empty and both values are 0.
        const auto line = output.fromFirstOccurrenceOf ("over 40 Hz - 16 kHz: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return { line.getDoubleValue(), line.fromFirstOccurrenceOf ("before, ", false, false).getDoubleValue() };
    }

    // A single scratch folder is shared by every test in the suite, from SetUpTestSuite until
    // TearDownTestSuite resets it.
    static inline std::unique_ptr<test::ScratchFolder> scratch;
};
} // namespace

TEST_F (MatchCommand, PrintsAndSavesTheLevels)
{
    const auto settings = dir().getChildFile ("blend.xml");
    const auto run = render ({ "--match", path ("reference.wav"), "--analyse-only", "--save-settings", settings.getFullPathName(),
                               path ("input.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The band numbers are padded to two digits, so band 1 is looked for as "band-level-01".
    for (int band = 1; band <= 24; ++band)
        EXPECT_TRUE (run.output.contains ("band-level-" + juce::String (band).paddedLeft ('0', 2))) << band;

    const auto [before, after] = reportedDifference (run.output);
    // The input must start measurably away from the reference, more than 2, and matching must at
    // least halve that gap.
    EXPECT_GT (before, 2.0) << run.output;
    EXPECT_LT (after, 0.5 * before) << run.output;

    // The file is a settings file the plug-in's own checks take.
    auto args = pluginArguments ("VST3");
    // Feeds the saved file back in through --settings, so an exit code of 0 shows the plug-in
    // accepted it.
    args.addArray ({ "--settings", settings.getFullPathName(), "--generate", "noise", "--seconds", "1" });
    const auto applied = render (args);
    EXPECT_EQ (applied.exitCode, 0) << applied.output;
    settings.deleteFile();
}

// The rendered files take on the reference's balance, in either format, and the amount
// scales how far.
TEST_F (MatchCommand, RendersTheInputsTowardsTheReference)
{
    // The same match is rendered through each format, and each gets its own output folder, which
    // is deleted afterwards.
    for (const auto* format : { "VST3", "LV2" })
    {
        const auto out = dir().getChildFile (juce::String ("out-") + format);
        auto args = pluginArguments (format);
        args.addArray ({ "--match", path ("reference.wav"), "--output-dir", out.getFullPathName(), "--quiet", path ("input.wav") });
        const auto run = render (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_TRUE (out.getChildFile ("input.wav").existsAsFile()) << run.output;

        // Analyses the rendered file against the same reference. Its leading value is compared
        // with the leading value from the render run's own summary.
        const auto check = render ({ "--match", path ("reference.wav"), "--analyse-only", out.getChildFile ("input.wav").getFullPathName() });
        const auto original = reportedDifference (run.output).first;
        const auto rendered = reportedDifference (check.output).first;
        EXPECT_LT (rendered, 0.5 * original) << format << ": the rendered file's tone lies closer to the reference\n" << check.output;
        out.deleteRecursively();
    }

    // At --amount 50 the difference left after matching should stay larger than it does at the
    // full amount.
    const auto half = render ({ "--match", path ("reference.wav"), "--analyse-only", "--amount", "50", path ("input.wav") });
    const auto full = render ({ "--match", path ("reference.wav"), "--analyse-only", path ("input.wav") });
    EXPECT_GT (reportedDifference (half.output).second, reportedDifference (full.output).second);
}

TEST_F (MatchCommand, EachInputOnItsOwn)
{
    const auto settings = dir().getChildFile ("each.xml");
    // With --match-each, the settings name each.xml becomes one file per input, named
    // each-<input>.xml.
    const auto run = render ({ "--match", path ("reference.wav"), "--match-each", "--analyse-only", "--save-settings",
                               settings.getFullPathName(), path ("input.wav"), path ("input2.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (dir().getChildFile ("each-input.xml").existsAsFile());
    EXPECT_TRUE (dir().getChildFile ("each-input2.xml").existsAsFile());
    EXPECT_NE (dir().getChildFile ("each-input.xml").loadFileAsString(), dir().getChildFile ("each-input2.xml").loadFileAsString())
        << "each input gets levels of its own";
}

TEST_F (MatchCommand, RefusesWhatCannotBeMatchedAndWritesNothing)
{
    struct Case
    {
        const char* what;
        juce::StringArray references;
        const char* says;
    };

    // Each case pairs a reference with text that the refusal message must contain. The non-audio
    // file blend.txt is written just below, before the loop runs.
    const std::vector<Case> cases {
        { "a silent reference", { path ("silence.wav") }, "the reference is silent" },
        { "a single tone", { path ("tone.wav") }, "a single tone" },
        { "a missing reference", { path ("missing.wav") }, "cannot use" },
        { "a reference that is no audio", { path ("blend.txt") }, "not an audio file" },
    };

    dir().getChildFile ("blend.txt").replaceWithText ("not audio");

    for (const auto& c : cases)
    {
        const auto settings = dir().getChildFile ("refused.xml");
        const auto out = dir().getChildFile ("refused-out");
        auto args = pluginArguments ("VST3");

        // Every reference in a case is passed with its own --match.
        for (const auto& r : c.references)
            args.addArray ({ "--match", r });

        args.addArray ({ "--save-settings", settings.getFullPathName(), "--output-dir", out.getFullPathName(), path ("input.wav") });
        const auto run = render (args);

        // A refusal must exit with code 1, name the cause, and create neither the settings file
        // nor the output folder.
        EXPECT_EQ (run.exitCode, 1) << c.what << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << c.what << "\n" << run.output;
        EXPECT_FALSE (settings.exists()) << c.what;
        EXPECT_FALSE (out.exists()) << c.what;
    }
}
