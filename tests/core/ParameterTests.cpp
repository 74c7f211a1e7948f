/*
 * Tests the processor's parameter set: the 35 parameters in the order the host sees them, with
 * their ids, names and defaults, and the subclasses bound to band, dial and turbo ids. It then
 * checks how set values snap to stored values and text, that lookup by id is exact, and how band
 * levels and range dials combine into filter bank target gains and active flags. The current-range
 * Value is checked to follow the dial selector and to be undoable. The turbo switch is checked to
 * hold only 0 or 1 in host value, plain value and saved document. Each test builds its own
 * Processor, so tests share no state.
 */
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

TEST (Parameters, ThirtyFiveInHostOrderWithNamesAndDefaults)
{
    Processor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 35);

    struct Expected { juce::String id, name; float defaultValue; };
    std::vector<Expected> expected;

    // The 24 bands come first, and their names pad the one-based number to two digits, so index 4
    // is named "Band Level 05".
    for (int i = 0; i < 24; ++i)
        expected.push_back ({ ids::bandLevel (i), "Band Level " + juce::String (i + 1).paddedLeft ('0', 2), 0.0f });

    expected.push_back ({ "lows", "Lows", 0.0f });
    expected.push_back ({ "mids", "Mids", 0.0f });
    expected.push_back ({ "highs", "Highs", 0.0f });
    expected.push_back ({ "turbo-enabled", "Turbo Enabled", 0.0f });
    expected.push_back ({ "turbo-drive", "Turbo Drive", 0.0f });
    // The dial selector's default is 1, which selects mids: an edit through currentRangeValue
    // without touching the selector lands on "mids" in the undo test.
    expected.push_back ({ "the-dial-selector", "Dial Selector", 1.0f });
    expected.push_back ({ "output-gain", "Output", 0.0f });
    expected.push_back ({ "auto-gain", "Auto Gain", 0.0f });
    expected.push_back ({ "stereo-mode", "Stereo Mode", 0.0f });
    expected.push_back ({ "bypass", "Bypass", 0.0f });
    expected.push_back ({ "phase-mode", "Phase", 0.0f });

    for (int i = 0; i < 35; ++i)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), expected[(size_t) i].id) << i;
        // Asking for up to 100 characters is long enough that no expected name is cut short.
        EXPECT_EQ (param->getName (100), expected[(size_t) i].name) << i;
        EXPECT_EQ (param->getVersionHint(), 1) << i;
        EXPECT_TRUE (param->getLabel().isEmpty()) << i;
        EXPECT_TRUE (param->isAutomatable()) << i;
        EXPECT_FALSE (param->isMetaParameter()) << i;
        EXPECT_EQ (plainValue (p, expected[(size_t) i].id), expected[(size_t) i].defaultValue) << i;
    }
}

TEST (Parameters, ClassesAndBindings)
{
    Processor p;

    for (int i = 0; i < 24; ++i)
    {
        auto* band = dynamic_cast<BandLevelParameter*> (p.getParameterState().getParameter (ids::bandLevel (i)));
        ASSERT_NE (band, nullptr);
        // Each band subclass carries its zero-based index, which must match its id's position and
        // the processor's cached pointer for that band.
        EXPECT_EQ (band->bandIndex, (unsigned) i);
        EXPECT_EQ (p.getBandParameter (i), band);
    }

    for (unsigned j = 0; j < 3; ++j)
        EXPECT_EQ (p.getDialParameter ((int) j), dynamic_cast<TheDialParameter*> (p.getParameterState().getParameter (ids::rangeDials[j])));

    EXPECT_NE (dynamic_cast<TurboDriveParameter*> (p.getParameterState().getParameter ("turbo-drive")), nullptr);
    EXPECT_NE (dynamic_cast<TurboEnabledParameter*> (p.getParameterState().getParameter ("turbo-enabled")), nullptr);
    EXPECT_NE (dynamic_cast<TheDialSelectorParameter*> (p.getParameterState().getParameter ("the-dial-selector")), nullptr);
}

struct SnapCase
{
    const char* id;
    float set;
    float stored;
    const char* text;
};

class ParameterSnapping : public testing::TestWithParam<SnapCase> {};

TEST_P (ParameterSnapping, StoresSnappedValueAndText)
{
    const auto& c = GetParam();
    Processor p;
    setParameter (p, c.id, c.set);
    EXPECT_NEAR (plainValue (p, c.id), c.stored, 1e-5f);
    EXPECT_EQ (p.getParameterState().getParameter (c.id)->getCurrentValueAsText(), juce::String (c.text));
}

// Band levels snap to 0.1 and clamp at -16 (3.14159 stores 3.1, -30 stores -16), and dials snap to
// 0.01 (-3.456 gives -3.46). Turbo drive snaps to whole steps capped at 11 (4.4 gives 4, 20 gives
// 11). Text uses two decimals, except the selector, which shows an integer, and the switch, which
// shows "On".
INSTANTIATE_TEST_SUITE_P (Parameters, ParameterSnapping, testing::Values (
    SnapCase { "band-level-05", 7.26f, 7.3f, "7.30" },
    SnapCase { "band-level-05", -30.0f, -16.0f, "-16.00" },
    SnapCase { "band-level-24", 3.14159f, 3.1f, "3.10" },
    SnapCase { "lows", -6.0f, -6.0f, "-6.00" },
    SnapCase { "highs", 6.0f, 6.0f, "6.00" },
    SnapCase { "mids", -3.456f, -3.46f, "-3.46" },
    SnapCase { "turbo-drive", 5.0f, 5.0f, "5.00" },
    SnapCase { "turbo-drive", 4.4f, 4.0f, "4.00" },
    SnapCase { "turbo-drive", 20.0f, 11.0f, "11.00" },
    SnapCase { "the-dial-selector", 2.0f, 2.0f, "2" },
    SnapCase { "turbo-enabled", 1.0f, 1.0f, "On" }));

TEST (Parameters, NormalisedHalfOfADialIsZero)
{
    Processor p;
    // A normalised 0.5 must map to plain 0, so a dial's range is centred on zero (lows reaches -6,
    // highs reaches 6).
    p.getParameterState().getParameter ("lows")->setValueNotifyingHost (0.5f);
    EXPECT_EQ (plainValue (p, "lows"), 0.0f);
    EXPECT_EQ (p.getParameterState().getParameter ("lows")->getCurrentValueAsText(), "0.00");
}

TEST (Parameters, TextIsReadBackByItsLeadingNumber)
{
    Processor p;
    auto* band = p.getParameterState().getParameter ("band-level-02");
    // The text is parsed by its leading number, so the " dB" suffix is ignored and -3.5 comes
    // back.
    EXPECT_NEAR (band->convertFrom0to1 (band->getValueForText ("-3.50 dB")), -3.5f, 1e-5f);
}

TEST (Parameters, IdsAreExact)
{
    Processor p;

    // Unpadded, wrongly cased, out-of-range and empty ids all return null.
    for (const char* id : { "band-level-1", "Band-Level-01", "LOWS", "band-level-25", "" })
        EXPECT_EQ (p.getParameterState().getParameter (id), nullptr) << id;
}

//==============================================================================
struct LevelCase
{
    const char* name;
    int bandIndex;
    float bandLevel;
    float dial;
    float expectedGain;
    bool expectedActive;
};

class BandLevelRules : public testing::TestWithParam<LevelCase> {};

TEST_P (BandLevelRules, GainAndFlag)
{
    const auto& c = GetParam();
    Processor p;
    setParameter (p, ids::bandLevel (c.bandIndex), c.bandLevel);
    setParameter (p, ids::rangeDials[rangeOfBand (c.bandIndex)], c.dial);

    // The target gain is the linear value of band level plus range dial in dB: 16 + 6 = 22 dB
    // gives 12.589, and -16 - 6 = -22 dB gives 0.0794. The tolerance scales with the expected
    // gain.
    EXPECT_NEAR (p.getFilterBank().getTargetGain (c.bandIndex), c.expectedGain, c.expectedGain * 1e-4f);
    EXPECT_EQ (p.getFilterBank().isBandActive (c.bandIndex), c.expectedActive);
}

// Band 4 at -3 with mids at +3 sums to 0 dB, so its gain is 1 and the band is inactive. Band index
// 16 is in the highs range, so the mids dial has no effect on it.
INSTANTIATE_TEST_SUITE_P (Ranges, BandLevelRules, testing::Values (
    LevelCase { "LowsAddToBandOne",     0,  16.0f,  6.0f, 12.589254f, true },
    LevelCase { "DialCancelsBand",      4,  -3.0f,  3.0f, 1.0f,       false },
    LevelCase { "DeepestCombination",   12, -16.0f, -6.0f, 0.0794328f, true },
    LevelCase { "HighsReachBand24",     23, 0.0f,   -6.0f, 0.5011872f, true },
    LevelCase { "MidsDoNotReachBand17", 16, 2.0f,   0.0f,  1.2589254f, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (BandLevelRules, RangeMembership)
{
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (rangeOfBand (i), i <= 8 ? 0 : i <= 15 ? 1 : 2) << i;
}

TEST (BandLevelRules, DialChangeTouchesOnlyItsRange)
{
    Processor p;

    // Setting every band to 1 dB first makes any change in target gain visible.
    for (int i = 0; i < 24; ++i)
        setParameter (p, ids::bandLevel (i), 1.0f);

    std::array<float, 24> before {};
    for (size_t i = 0; i < 24; ++i)
        before[i] = p.getFilterBank().getTargetGain ((int) i);

    // Moving mids must change exactly bands 9 to 15 and leave every other target gain unchanged.
    setParameter (p, "mids", 2.5f);

    for (size_t i = 0; i < 24; ++i)
    {
        if (i >= 9 && i <= 15)
            EXPECT_NE (p.getFilterBank().getTargetGain ((int) i), before[i]) << i;
        else
            EXPECT_EQ (p.getFilterBank().getTargetGain ((int) i), before[i]) << i;
    }
}

TEST (BandLevelRules, MissingParameterLeavesBandAlone)
{
    Processor p;
    setParameter (p, "band-level-03", 5.0f);
    const auto gain = p.getFilterBank().getTargetGain (2);

    // With bindings forgotten, updateBandLevel has no parameter to read and leaves band 2's gain
    // and active flag as they were. Refreshing the bindings restores the pointer.
    p.forgetParameterBindings();
    p.updateBandLevel (2);
    EXPECT_EQ (p.getFilterBank().getTargetGain (2), gain);
    EXPECT_TRUE (p.getFilterBank().isBandActive (2));

    p.refreshParameterBindings();
    EXPECT_NE (p.getBandParameter (2), nullptr);
}

TEST (CurrentRangeValue, FollowsTheSelector)
{
    Processor p;
    auto selector = p.getParameterState().getParameterAsValue ("the-dial-selector");
    // With the selector at 2, the Value writes to highs and mids stays at 0. After the selector
    // returns to 0, the Value is fetched again and writes to lows.
    selector.setValue (2);
    auto v = p.currentRangeValue();
    v.setValue (1.5f);
    EXPECT_NEAR (plainValue (p, "highs"), 1.5f, 1e-6f);
    EXPECT_EQ (plainValue (p, "mids"), 0.0f);

    selector.setValue (0);
    p.currentRangeValue().setValue (-2.0f);
    EXPECT_NEAR (plainValue (p, "lows"), -2.0f, 1e-6f);
}

TEST (CurrentRangeValue, EditsAreUndoable)
{
    Processor p;
    // Opening a transaction groups the single edit, so one undo returns mids to its default of 0.
    p.getUndoManager().beginNewTransaction();
    p.currentRangeValue().setValue (3.0f);
    EXPECT_NEAR (plainValue (p, "mids"), 3.0f, 1e-6f);
    EXPECT_TRUE (p.getUndoManager().undo());
    EXPECT_EQ (plainValue (p, "mids"), 0.0f);
}

// The turbo switch holds off or on, never a host's in-between value: what a host reads
// back, what the audio thread acts on and what a saved state holds agree.
TEST (TurboEnabled, SnapsToOffOrOn)
{
    struct Case { float set; float expected; };

    // Inputs below 0.5 snap to off, and 0.5 and above snap to on.
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 0.08f, 0.0f }, Case { 0.44f, 0.0f }, Case { 0.4999f, 0.0f },
                           Case { 0.5f, 1.0f }, Case { 0.51f, 1.0f }, Case { 0.95f, 1.0f }, Case { 1.0f, 1.0f } })
    {
        SCOPED_TRACE (c.set);
        Processor p;
        auto* turbo = p.getParameterState().getParameter (ids::turboEnabled);
        turbo->setValueNotifyingHost (c.set);

        EXPECT_EQ (turbo->getValue(), c.expected);
        EXPECT_EQ (plainValue (p, ids::turboEnabled), c.expected);

        // The settings document's entry for the switch must hold the same snapped value as the
        // parameter.
        const auto document = settings::createDocument (p.getParameterState());
        ASSERT_NE (document, nullptr);
        const auto* entry = document->getChildByAttribute ("id", ids::turboEnabled);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ ((float) entry->getDoubleAttribute ("value"), c.expected);
    }
}
