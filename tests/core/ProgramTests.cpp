/*
 * Checks the preset catalogue and how the processor installs its programs. The catalogue tests pin
 * where each of the five styles starts, the raw and tidied names, and that every document parses
 * and validates. They also check that seeded random picks cover exactly their group's range. The
 * program tests install through setCurrentProgram and read the results back as plain parameter
 * values. They cover what a preset sets or leaves, edits kept per program, index clamping, and
 * that the last change wins when a program change and a later set or restore come from a host or
 * audio thread. In those thread cases the message loop runs alongside, so pending changes can
 * land.
 */
#include "MessageLoop.h"
#include "ProgramLevels.h"
#include "ProcessorTestUtils.h"

#include "presets/PresetCatalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
// Reads band levels 0 to 23 in band order through ids::bandLevel, so the vectors below can be
// compared band by band.
std::vector<float> bandLevels (Processor& p)
{
    std::vector<float> levels;
    for (int i = 0; i < 24; ++i)
        levels.push_back (plainValue (p, ids::bandLevel (i)));
    return levels;
}
} // namespace

TEST (Catalogue, StylesStartWhereTheTablesSay)
{
    // A program belongs to the style whose start is the last one not above it, e.g. 129 is style 0
    // and 130 is style 1.
    EXPECT_EQ (psets::categoryStartIndexes(), (std::vector<int> { 0, 130, 261, 379, 498 }));

    struct Case { int program; int style; const char* name; };

    // The cases sit on both sides of each style's start and use the raw names, underscores
    // included; the last three fix the order in which variant 10 comes before variant 9.
    for (const auto& c : std::vector<Case> {
             { 0, 0, "EDM_Bass_Clear_Defined" },
             { 29, 0, "EDM_Vocal_Telephone_FX" },
             { 30, 0, "FX_Peak_Sweep_006" },
             { 129, 0, "Transient_Snap_Curve_098" },
             { 130, 1, "808_Anchor_002" },
             { 180, 1, "Hip-Hop_-Tight_Lowend_Defined_Mids" },
             { 260, 1, "pelmoria_rock_variant_20" },
             { 261, 2, "EQ_Additive_EQ_(Gentle_Boost)" },
             { 266, 2, "EQ_Fullness_)Broad_Low-Mid_Boost)" },
             { 268, 2, "EQ_High-Pass_Filter_(Aggressive_Cut)" },
             { 363, 2, "Triple_Notch_Cutter_006" },
             { 378, 2, "Triple_Notch_Cutter_096" },
             { 379, 3, "Acoustic_Body_Boost_003" },
             { 445, 3, "Pop-_Radio_Ready" },
             { 497, 3, "test" },
             { 498, 4, "Amp_Warmth_Scoop_003" },
             { 619, 4, "pelmoria_rock_variant_1" },
             { 620, 4, "pelmoria_rock_variant_10" },
             { 628, 4, "pelmoria_rock_variant_9" } })
    {
        EXPECT_EQ (psets::styleOfProgram (c.program), c.style) << c.program;
        EXPECT_EQ (psets::presetName (c.program), c.name) << c.program;
    }

    // Out-of-range indices give no document at all, rather than an empty text.
    EXPECT_EQ (psets::presetDocument (-1), nullptr);
    EXPECT_EQ (psets::presetDocument (629), nullptr);
}

TEST (Catalogue, EveryDocumentParsesAndInstalls)
{
    // Selecting the program a processor is already at installs nothing, so program 0 visited first
    // would leave its cache empty and fail the cached-tree check.
    Processor p;

    // Program 0 last: a fresh processor is already at it.
    for (int n = 1; n <= psets::numPresets; ++n)
    {
        // n runs from 1 to numPresets, so i visits 1, 2, … numPresets - 1 and then 0.
        const int i = n % psets::numPresets;
        const auto* text = psets::presetDocument (i);
        ASSERT_NE (text, nullptr) << i;
        const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (text));
        ASSERT_NE (xml, nullptr) << i;
        EXPECT_TRUE (xml->hasTagName ("Pelmoria")) << i;
        // An empty result from validate means it found nothing wrong with the document against
        // this processor's parameters.
        EXPECT_TRUE (settings::validate (*xml, p.getParameterState()).isEmpty()) << i;

        p.setCurrentProgram (i);
        EXPECT_EQ (p.getCurrentProgram(), i);
        // ValueTree equality means both refer to the same shared tree, so the installed state is
        // the cached tree itself.
        EXPECT_EQ (p.getParameterState().state, p.getPrograms().getCachedProgram (i)) << "installed tree is the cached one, " << i;
    }

    // Every one of the 629 programs was installed once, so each one is now cached.
    EXPECT_EQ (p.getPrograms().getNumCachedPrograms(), 629u);
}

TEST (Catalogue, RandomPicksStayInTheirGroup)
{
    struct Case { psets::PickGroup group; int low, high; };
    // The fixed seed makes the 3000 picks the same on every run, and that many draws must reach
    // both ends of each range; pulse spans all programs.
    juce::Random random (123);

    for (const auto& c : std::vector<Case> { { psets::PickGroup::beat, 0, 129 }, { psets::PickGroup::chop, 130, 260 },
                                             { psets::PickGroup::mix, 261, 378 }, { psets::PickGroup::pop, 379, 497 },
                                             { psets::PickGroup::shred, 498, 628 }, { psets::PickGroup::pulse, 0, 628 } })
    {
        // Start values lie outside every range, so the first pick replaces both.
        int lowest = 1000, highest = -1;

        for (int i = 0; i < 3000; ++i)
        {
            const auto pick = psets::pickProgram (c.group, random);
            lowest = std::min (lowest, pick);
            highest = std::max (highest, pick);
        }

        EXPECT_EQ (lowest, c.low);
        EXPECT_EQ (highest, c.high);
        const auto fresh = psets::pickRandomProgram (c.group);
        EXPECT_TRUE (fresh >= c.low && fresh <= c.high);
    }
}

// Reselecting program 0 on a fresh processor parses nothing: the cache stays empty and every band
// keeps its default of 0.
TEST (Programs, FreshProcessorIsAtProgramZeroAndReselectingChangesNothing)
{
    Processor p;
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentProgram (0);
    EXPECT_EQ (p.getPrograms().getNumCachedPrograms(), 0u);
    EXPECT_EQ (bandLevels (p), std::vector<float> (24, 0.0f));
}

TEST (Programs, TellingPresetsInstallTheirValues)
{
    Processor p;

    p.setCurrentProgram (test::highPassProgram);
    // These levels are whole numbers, so they are compared exactly; the sweep's fractional levels
    // below are compared within 1e-5.
    const std::vector<float> highPass { -16, -16, -16, -16, -16, -16, -16, -16, -15, -13, -11, -9, -7, -5, -3, -1, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ (bandLevels (p), highPass);
    EXPECT_EQ (plainValue (p, "turbo-drive"), 0.0f);

    // The drive is set before the sweep is installed, so the check after it shows whether the
    // sweep touched the drive.
    setParameter (p, "turbo-drive", 4.0f);
    p.setCurrentProgram (test::sweepProgram);
    const std::vector<float> sweep { -2.8f, -2.1f, -1.3f, -1.0f, -0.5f, -0.2f, 0.4f, 1.1f, 1.6f, 2.0f, 2.5f, 3.0f,
                                     3.5f, 3.2f, 3.3f, 2.6f, 2.0f, 1.4f, 0.7f, 0.8f, 0.1f, -0.2f, -0.7f, -1.4f };
    const auto levels = bandLevels (p);

    for (size_t i = 0; i < 24; ++i)
        EXPECT_NEAR (levels[i], sweep[i], 1e-5f) << i;

    EXPECT_EQ (plainValue (p, "turbo-drive"), 4.0f) << "single-line presets leave the drive";

    // Going through program 5 first makes selecting 0 a real change, so program 0 is installed
    // again.
    p.setCurrentProgram (5);
    p.setCurrentProgram (0);
    const std::vector<float> bass { 1.0f, 0.5f, 0, 0, -2.5f, -3.0f, -2.5f, 0.5f, 1.0f, 0.5f, 1.5f, 2.0f, 1.5f, 1.0f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ (bandLevels (p), bass);
}

TEST (Programs, BandGainsFollowTheInstalledLevels)
{
    Processor p;
    // The dial is set before the install; band 0's target gain adds it to the program's level, so
    // -16 + 2 = -14 dB, about 0.1995 linear.
    setParameter (p, "lows", 2.0f);
    p.setCurrentProgram (highPassProgram);
    EXPECT_NEAR (p.getFilterBank().getTargetGain (0), std::pow (10.0f, (-16.0f + 2.0f) / 20.0f), 1e-6f);
    EXPECT_EQ (plainValue (p, "lows"), 2.0f) << "presets leave the range dials";
}

TEST (Programs, NotchCutterLeavesBand24AndTestResetsIt)
{
    Processor p;
    // Band 24 and the drive get non-default values first, so each install shows whether it
    // overwrote them: 363 keeps band 24, while 497 sets both back to 0.
    setParameter (p, "band-level-24", 5.0f);
    setParameter (p, "turbo-drive", 7.0f);

    p.setCurrentProgram (363);
    EXPECT_EQ (plainValue (p, "band-level-24"), 5.0f);

    p.setCurrentProgram (497);
    EXPECT_EQ (plainValue (p, "band-level-24"), 0.0f);
    EXPECT_EQ (plainValue (p, "turbo-drive"), 0.0f);
}

TEST (Programs, ReturningToAProgramRestoresItsEdits)
{
    Processor p;
    // The edit is made while on program 5; leaving for 6 and coming back must bring back the
    // edited tree and not the preset's text.
    p.setCurrentProgram (5);
    const auto preset = plainValue (p, "band-level-03");
    setParameter (p, "band-level-03", preset + 2.0f);

    p.setCurrentProgram (6);
    p.setCurrentProgram (5);
    EXPECT_NEAR (plainValue (p, "band-level-03"), preset + 2.0f, 1e-5f);
}

TEST (Programs, UnnamedParameterTakesItsValueFromThatProgramsLastVisit)
{
    Processor p;
    // The selector is set before program 10 is first installed, and again while on 11, so each
    // install shows where its value comes from.
    auto selector = p.getParameterState().getParameterAsValue ("the-dial-selector");
    selector.setValue (2);

    p.setCurrentProgram (10);
    EXPECT_EQ (plainValue (p, "the-dial-selector"), 2.0f) << "kept on the first install";

    // At 0 while on program 10; then 2 while on program 11. Returning to 10 must give 0, the value
    // it had when 10 was left.
    p.getParameterState().getParameterAsValue ("the-dial-selector").setValue (0);
    p.setCurrentProgram (11);
    p.getParameterState().getParameterAsValue ("the-dial-selector").setValue (2);
    p.setCurrentProgram (10);
    EXPECT_EQ (plainValue (p, "the-dial-selector"), 0.0f);
}

TEST (Programs, IndicesAreClamped)
{
    Processor p;
    // 1000 is clamped to 628 and -5 to 0; since the processor sits at 628 by then, program 0
    // really installs and band 0 reads program 0's level of 1.
    p.setCurrentProgram (1000);
    EXPECT_EQ (p.getCurrentProgram(), 628);
    p.setCurrentProgram (-5);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (bandLevels (p)[0], 1.0f) << "program 0 installed";
}

// The last change wins, whatever the thread: a value set or a state restored right after a
// program change is not overwritten when the program lands.
namespace
{

struct OrderCase
{
    const char* name;
    bool fromAudioThread;  // the program change comes from the audio thread inside a block
    bool restoreState;     // then a state restore instead of a parameter set
};

class LastChangeWins : public testing::TestWithParam<OrderCase> {};
} // namespace

TEST_P (LastChangeWins, AfterAProgramChange)
{
    const auto& c = GetParam();
    auto p = makePrepared();
    // The saved state comes from a separate processor with band 0 at 7 and every other band at its
    // default.
    juce::MemoryBlock saved;
    {
        Processor source;
        setParameter (source, ids::bandLevel (0), 7.0f);
        source.getStateInformation (saved);
    }

    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        buffer.clear();

        // A block processed first makes this a thread that has run audio before the program change
        // is asked for.
        p->processBlock (buffer, midi);

        if (c.fromAudioThread)
        {
            // The guard is in scope while the change is asked for, as inside a block; its braces
            // close it before the set or restore that follows.
            const ProgramSwitcher::AudioBlock inBlock { p->getPrograms() };
            p->setCurrentProgram (highPassProgram);
        }
        else
        {
            p->setCurrentProgram (highPassProgram);
        }

        if (c.restoreState)
            p->setStateInformation (saved.getData(), (int) saved.getSize());
        else
            setParameter (*p, ids::bandLevel (0), 5.0f);

        p->processBlock (buffer, midi);
        done = true;
    });

    // The message loop runs while the host's thread works, as in a host.
    while (! done)
        test::runMessageLoop (5);

    host.join();
    // A change still pending when the thread finishes gets this time on the message loop to land
    // before the checks.
    test::runMessageLoop (200);

    // Band 0 shows which change came last; band 1 shows whether the program's levels are present:
    // -16 from the high-pass program, 0 from the restored state.
    EXPECT_FLOAT_EQ (plainValue (*p, ids::bandLevel (0)), c.restoreState ? 7.0f : 5.0f);
    EXPECT_FLOAT_EQ (plainValue (*p, ids::bandLevel (1)), c.restoreState ? 0.0f : -16.0f)
        << (c.restoreState ? "the restored state has none of the program" : "the program landed");
}

INSTANTIATE_TEST_SUITE_P (Programs, LastChangeWins, testing::Values (
    OrderCase { "ParameterAfterAProgramFromAHostThread",  false, false },
    OrderCase { "ParameterAfterAProgramFromTheAudioThread", true, false },
    OrderCase { "StateAfterAProgramFromAHostThread",      false, true },
    OrderCase { "StateAfterAProgramFromTheAudioThread",   true, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Preset names as hosts show them: readable, with the style first, and one name each.
TEST (Catalogue, TidyNames)
{
    struct Case { const char* raw; int style; const char* tidy; };

    // Tidying drops a leading style word that matches the style, turns underscores into single
    // spaces and puts spaces around hyphens, e.g. "A__B_-_C-_D_" becomes "A B - C - D"; "Trap" in
    // style 1 stays, and only the first "EQ" goes.
    for (const auto& c : { Case { "EDM_Bass_Clear_Defined", 0, "Bass Clear Defined" },
                           Case { "Hip-Hop_-Tight_Lowend_Defined_Mids", 1, "Tight Lowend Defined Mids" },
                           Case { "Trap_Vocal_Lift_043", 1, "Trap Vocal Lift 043" },
                           Case { "Pop-_Radio_Ready", 3, "Radio Ready" },
                           Case { "EQ_Airy_(High-End_Shelf_Boost)", 2, "Airy (High-End Shelf Boost)" },
                           Case { "EQ_Additive_EQ_(Gentle_Boost)", 2, "Additive EQ (Gentle Boost)" },
                           Case { "Rock_Subtle_liveness", 4, "Subtle liveness" },
                           Case { "pelmoria_rock_variant_11", 4, "Pelmoria Rock Variant 11" },
                           Case { "A__B_-_C-_D_", 0, "A B - C - D" },
                           Case { "_-Rock_", 4, "Rock" },
                           Case { "Rock", 4, "Rock" } })
        EXPECT_EQ (psets::tidyPresetName (c.raw, c.style), juce::String (c.tidy)) << c.raw;
}

TEST (Catalogue, EveryProgramHasItsOwnName)
{
    juce::StringArray names;

    for (int p = 0; p < psets::numPresets; ++p)
    {
        // A program name puts the style's name and ": " in front of the tidied preset name, so no
        // underscores, double spaces or trailing spaces and hyphens may remain.
        const auto name = psets::programName (p);
        EXPECT_TRUE (name.startsWith (psets::styleName (psets::styleOfProgram (p)) + ": ")) << name;
        EXPECT_FALSE (name.contains ("_") || name.contains ("  ") || name.endsWith (" ") || name.endsWith ("-")) << name;
        names.add (name);
    }

    // The false argument makes duplicate removal case-sensitive, so the size stays at numPresets
    // only if every name differs.
    names.removeDuplicates (false);
    EXPECT_EQ (names.size(), psets::numPresets);
}
