// The response curve in the jar against the processor itself, the captions the controls
// show while hovered or held, and the choices the editor remembers for its user.

#include "EditorFixture.h"
#include "MessageLoop.h"
#include "ProcessorTestUtils.h"
#include "ProgramLevels.h"
#include "SignalTestUtils.h"
#include "analysis/BlenderVisualizer.h"
#include "core/dsp/FrequencyBands.h"
#include "editor/Editor.h"
#include "editor/ResponseCurve.h"
#include "editor/UserSettings.h"
#include "panels/Backside.h"
#include "panels/ControlBindings.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
// A named setting for the curve test: `name` becomes the test's suffix through the name generator
// in the instantiation below, and `set` puts a fresh processor into that state before the curve is
// read and any sine is rendered.
struct CurveCase
{
    const char* name;
    std::function<void (Processor&)> set;
};

// Parameterised over CurveCase, so each setting runs the same band-by-band check.
class ResponseCurveMatches : public testing::TestWithParam<CurveCase> {};
} // namespace

// A sine at each band's centre, rendered through the processor, comes out as much louder
// as the curve says there.
TEST_P (ResponseCurveMatches, TheProcessorAtEveryBandCentre)
{
    // The sine below is filled at 48000 Hz as well; the prepared rate and the fill rate must
    // match, or each tone would land off its band centre.
    auto p = makePrepared (48000.0);
    GetParam().set (*p);

    std::vector<double> centres;

    for (const auto f : ts::dsp::frequencyBands)
        centres.push_back (f);

    // The curve is computed once from the processor's parameters before any audio runs, and
    // curve[k] pairs with centres[k] for each band.
    const auto curve = ResponseCurve::decibelsAt (*p, centres);
    juce::MidiBuffer midi;

    for (size_t k = 0; k < centres.size(); ++k)
    {
        // Far down a steep cut the single-precision filters' own noise, some 75 dB under
        // the signal, is what comes out: no curve can be measured there.
        if (curve[k] < -60.0f)
            continue;

        // Two channels of 96000 samples, two seconds at 48 kHz per band; at 0.01 amplitude even a
        // +16 dB boost leaves the tone near 0.063, far below full scale.
        juce::AudioBuffer<float> sine (2, 96000);
        fillSine (sine, centres[k], 48000.0, 0.01f);
        // The same processor is reused band after band, so the filters carry their state from one
        // tone into the next; only the lambda runs audio through it.
        const double measured = measureGainDb (sine, 512, [&] (auto& b) { p->processBlock (b, midi); });
        // The rendered gain must agree with the curve to within 0.1 dB; the message names the band
        // counting from 1.
        EXPECT_NEAR (measured, curve[k], 0.1) << "band " << k + 1 << " at " << centres[k] << " Hz";
    }
}

// Four settings; gtest needs each generated name to hold only letters, digits and underscores, so
// `name` must keep that form.
INSTANTIATE_TEST_SUITE_P (Settings, ResponseCurveMatches, testing::Values (
    CurveCase { "FactoryPreset", [] (Processor& p) { p.setCurrentProgram (sweepProgram); } },
    CurveCase { "EveryBandAtTheTop", [] (Processor& p)
                {
                    // All 24 band levels raised to +16 dB, the value the caption test shows for
                    // the top of a band.
                    for (int k = 0; k < 24; ++k)
                        setParameter (p, ids::bandLevel (k), 16.0f);
                } },
    CurveCase { "DialsAtTheirEnds", [] (Processor& p)
                {
                    // The three dials at plus or minus 6 dB with every band flat.
                    setParameter (p, ids::lows, 6.0f);
                    setParameter (p, ids::mids, -6.0f);
                    setParameter (p, ids::highs, 6.0f);
                } },
    CurveCase { "DialsOnAHighPass", [] (Processor& p)
                {
                    // The program is set first and the dials after it, so their cuts act on top of
                    // the high-pass program's band levels.
                    p.setCurrentProgram (highPassProgram);
                    setParameter (p, ids::lows, -6.0f);
                    setParameter (p, ids::highs, -6.0f);
                } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A caption is the parameter's name, two spaces, then its value text; band names carry their
// centre frequency, and a selector parameter gives no caption at all.
TEST (ControlCaptions, NameAndValueInTheParametersOwnText)
{
    auto p = makePrepared();
    struct Case
    {
        juce::String id;
        float value;
        const char* caption;
    };

    // Positive values get a "+", zero is shown unsigned as "0.00 dB", and the boolean shows On or
    // Off.
    const Case cases[] {
        { ids::bandLevel (6), 3.5f, "Band 7 \xc2\xb7 121 Hz  +3.50 dB" },
        { ids::bandLevel (15), -1.0f, "Band 16 \xc2\xb7 1.8 kHz  -1.00 dB" },
        { ids::bandLevel (0), 0.0f, "Band 1 \xc2\xb7 20 Hz  0.00 dB" },
        { ids::bandLevel (23), 16.0f, "Band 24 \xc2\xb7 20 kHz  +16.00 dB" },
        { ids::mids, 2.25f, "Mids  +2.25 dB" },
        { ids::lows, -6.0f, "Lows  -6.00 dB" },
        { ids::turboDrive, 7.0f, "Turbo Drive  7.00" },
        { ids::turboEnabled, 1.0f, "Turbo  On" },
        { ids::turboEnabled, 0.0f, "Turbo  Off" },
        { ids::dialSelector, 2.0f, "" },
    };

    for (const auto& c : cases)
    {
        // The caption reads the parameter's current value, so the value must be set before
        // captionFor is called.
        setParameter (*p, c.id, c.value);
        EXPECT_EQ (ControlBindings::captionFor (*p->getParameterState().getParameter (c.id)), juce::String::fromUTF8 (c.caption)) << c.id;
    }
}

namespace
{
class EditorCurve : public EditorFixture
{
protected:
    BlenderVisualizer& jar() { return *editor->getVisualizer(); }
};
} // namespace

// The curve shows on the back face, and on the front only while a control is held; hovering alone
// shows just the caption.
TEST_F (EditorCurve, OnTheBackAlwaysOnTheFrontWhileAControlIsHeld)
{
    EXPECT_FALSE (jar().isResponseShown()) << "front face, nothing held";

    // The second argument separates held (true) from hovered (false); the caption counts as held
    // in both cases until it is released.
    editor->showControlValue ("Mids  +1.00 dB", false);
    EXPECT_FALSE (jar().isResponseShown()) << "hovered only";
    EXPECT_EQ (jar().getCaption(), "Mids  +1.00 dB");
    EXPECT_TRUE (jar().isCaptionHeld());

    editor->showControlValue ("Mids  +2.00 dB", true);
    EXPECT_TRUE (jar().isResponseShown()) << "held";

    editor->releaseControlValue();
    EXPECT_FALSE (jar().isResponseShown());
    EXPECT_FALSE (jar().isCaptionHeld());
    // 1800 ms leaves room past the fade of about 1.5 s that follows the release.
    runMessageLoop (1800);
    EXPECT_TRUE (jar().getCaption().isEmpty()) << "faded about 1.5 s after the release";

    editor->toggleView();
    EXPECT_TRUE (jar().isResponseShown()) << "back face";
}

TEST_F (EditorCurve, FollowsTheParametersAndNotTheFrames)
{
    editor->toggleView();
    runMessageLoop (100);
    // The response holds one value per frequency in responseFrequencies.
    ASSERT_EQ (jar().getResponse().size(), BlenderVisualizer::responseFrequencies().size());
    EXPECT_NEAR (*std::max_element (jar().getResponse().begin(), jar().getResponse().end()), 0.0f, 1e-6f) << "flat at first";

    // Band index 12 raised by 9 dB; the peak should read about 9 dB near 735 Hz, within 60 Hz. The
    // run of the message loop lets the jar take up the parameter change, since no audio frames are
    // processed here.
    setParameter (*processor, ids::bandLevel (12), 9.0f);
    runMessageLoop (200);
    const auto& response = jar().getResponse();
    const auto peak = std::max_element (response.begin(), response.end());
    EXPECT_NEAR (*peak, 9.0f, 0.1f);
    EXPECT_NEAR (BlenderVisualizer::responseFrequencies()[(size_t) std::distance (response.begin(), peak)], 735.0, 60.0);
}

TEST_F (EditorCurve, TheMenuTurnsItOffForThisUser)
{
    editor->toggleView();
    ASSERT_TRUE (jar().isResponseShown());

    // The menu item turns the curve off at once and writes the choice to the user's settings.
    editor->handleMenuResult (Editor::showResponseCurveItem);
    EXPECT_FALSE (jar().isResponseShown());
    EXPECT_FALSE (UserSettings::load().showResponseCurve) << "remembered";

    // A new editor opens as the user left it.
    openEditor();
    // A new editor opens on the front face, so it must be turned round before the curve can be
    // checked.
    editor->toggleView();
    EXPECT_FALSE (jar().isResponseShown());
}

TEST (UserSettingsFile, WrittenDamagedAndMissing)
{
    // A temp file made and then deleted gives a path with no file behind it.
    const auto file = juce::File::createTempFile (".xml");
    file.deleteFile();
    EXPECT_TRUE (UserSettings::load (file).showResponseCurve) << "missing: the defaults";

    UserSettings off;
    off.showResponseCurve = false;
    ASSERT_TRUE (off.save (file));
    EXPECT_FALSE (UserSettings::load (file).showResponseCurve);

    // Empty, a value that is not a boolean, a root with another tag, cut-off XML and bytes that
    // are not text: each one falls back to the default, the curve shown.
    for (const char* damaged : { "", "<PelmoriaUserSettings showResponseCurve=\"maybe\"/>", "<Other showResponseCurve=\"0\"/>",
                                 "<PelmoriaUserSettings showResponseCurve=\"", "\xff\xfe garbage" })
    {
        file.replaceWithText (damaged);
        EXPECT_TRUE (UserSettings::load (file).showResponseCurve) << damaged;
    }

    // Only 150 is kept. 300, the exponent form and a negative value each fall back to 100.
    for (const auto& [text, percent] : { std::pair { "<PelmoriaUserSettings sizePercent=\"150\"/>", 150 },
                                         std::pair { "<PelmoriaUserSettings sizePercent=\"300\"/>", 100 },
                                         std::pair { "<PelmoriaUserSettings sizePercent=\"1.5e2\"/>", 100 },
                                         std::pair { "<PelmoriaUserSettings sizePercent=\"-75\"/>", 100 } })
    {
        file.replaceWithText (text);
        EXPECT_EQ (UserSettings::load (file).sizePercent, percent) << text;
    }

    file.deleteFile();
}
