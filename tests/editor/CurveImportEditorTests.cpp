// Import Curve in the editor: a headphone curve becomes the band levels, the range dials
// at 0 and the output level, as one undo step; the processor's own response follows the
// file's curve; the jar shows the curve beneath the response until a preset replaces it;
// a damaged file changes nothing and the banner names its line.

#include "EditorFixture.h"
#include "MessageLoop.h"
#include "ScratchFolder.h"
#include "analysis/BlenderVisualizer.h"
#include "analysis/blend/EqualiserCurve.h"
#include "editor/ResponseCurve.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
const char* const parametric = "Preamp: -5.0 dB\n"
                               "Filter 1: ON LSC Fc 90 Hz Gain 5.5 dB Q 0.70\n"
                               "Filter 2: ON PK Fc 2800 Hz Gain 3.5 dB Q 1.30\n"
                               "Filter 3: ON PK Fc 7000 Hz Gain -4.5 dB Q 2.00\n";

class CurveImportTest : public EditorFixture
{
protected:
    juce::File write (const juce::String& name, const juce::String& text)
    {
        const auto file = scratch / name;
        file.replaceWithText (text);
        return file;
    }

    juce::String state() { return processor->getParameterState().copyState().toXmlString(); }

    ScratchFolder scratch { "pelmoria-curve-import" };
};
} // namespace

TEST_F (CurveImportTest, TheProcessorFollowsTheCurveAndTheOutputLevelCarriesThePreamp)
{
    setParameter (*processor, ids::mids, 3.0f);
    const auto before = state();
    processor->getUndoManager().clearUndoHistory();

    const auto file = write ("ParametricEQ.txt", parametric);
    ASSERT_TRUE (editor->importCurveFrom (file));
    EXPECT_EQ (editor->getNoticeBanner().getKind(), NoticeBanner::Kind::info);
    EXPECT_TRUE (editor->getNoticeBanner().getMessage().contains ("dB RMS")) << editor->getNoticeBanner().getMessage();
    EXPECT_FLOAT_EQ (plainValue (*processor, ids::mids), 0.0f);

    // What the processor now does (bands and output level) against the file (curve and
    // preamp), at the third octaves: the same shape within 1 dB RMS and the same level.
    const auto curve = blend::readCurve (parametric).curve.value();
    std::vector<double> centres;

    for (int i = -17; i <= 13; ++i)
        centres.push_back (1000.0 * std::pow (2.0, i / 3.0));

    const auto bands = ResponseCurve::decibelsAt (*processor, centres);
    const double output = plainValue (*processor, ids::outputGain);
    double mean = 0.0, squares = 0.0;

    for (size_t i = 0; i < centres.size(); ++i)
        mean += (bands[i] + output - (curve.decibelsAt (centres[i]) - 5.0)) / (double) centres.size();

    for (size_t i = 0; i < centres.size(); ++i)
        squares += std::pow (bands[i] + output - (curve.decibelsAt (centres[i]) - 5.0) - mean, 2.0);

    EXPECT_LT (std::sqrt (squares / (double) centres.size()), 1.0);
    EXPECT_NEAR (mean, 0.0, 0.05);

    // The jar shows it, on the front too; one undo step takes it all back.
    EXPECT_EQ (editor->getVisualizer()->getTarget().size(), BlenderVisualizer::responseFrequencies().size());
    EXPECT_TRUE (editor->getVisualizer()->isResponseShown());
    processor->getUndoManager().undo();
    EXPECT_EQ (state(), before);
}

TEST_F (CurveImportTest, ADamagedFileChangesNothingAndTheBannerNamesTheLine)
{
    setParameter (*processor, ids::bandLevel (3), -2.0f);
    const auto before = state();

    for (const auto& [name, text] : { std::pair<const char*, const char*> { "cut.txt", "Preamp: -5 dB\nFilter 1: ON PK Fc 100 Hz Gain" },
                                      { "letters.txt", "GraphicEQ: 20 -1; 30 loud\n" },
                                      { "empty.txt", "" } })
    {
        EXPECT_FALSE (editor->importCurveFrom (write (name, text)));
        EXPECT_EQ (editor->getNoticeBanner().getKind(), NoticeBanner::Kind::error) << name;
        EXPECT_TRUE (editor->getNoticeBanner().getMessage().contains ("Nothing was changed")) << name;
        EXPECT_EQ (state(), before) << name;
        EXPECT_TRUE (editor->getVisualizer()->getTarget().empty()) << name;
    }

    EXPECT_TRUE (editor->getNoticeBanner().getMessage().contains ("holds no curve"));
    EXPECT_FALSE (editor->importCurveFrom (scratch / "missing.txt"));
}

TEST_F (CurveImportTest, APresetOrAResetTakesTheCurveOutOfTheJar)
{
    const auto file = write ("GraphicEQ.txt", "GraphicEQ: 20 4; 200 0; 2000 2; 20000 -3\n");

    ASSERT_TRUE (editor->importCurveFrom (file));
    EXPECT_FALSE (editor->getVisualizer()->getTarget().empty());
    editor->stepPreset (1);
    runMessageLoop (200);
    EXPECT_TRUE (editor->getVisualizer()->getTarget().empty());
    EXPECT_FALSE (editor->getVisualizer()->isResponseShown()); // the front face again

    ASSERT_TRUE (editor->importCurveFrom (file));
    editor->resetToDefaults();
    EXPECT_TRUE (editor->getVisualizer()->getTarget().empty());
}
