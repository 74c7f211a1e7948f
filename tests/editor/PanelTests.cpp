/*
 * Tests the editor's two faces through a fixture that builds a prepared processor and the editor
 * it creates. The tests cover fixed pixel bounds of controls on the front and back, band captions
 * and tooltips, frequency formatting, fader and knob drawing, the binding of controls to
 * parameters in both directions, undo steps and host gestures for drags and double-click resets,
 * and listening to a single band. Tests reach a face through front() or back(); back() turns the
 * editor round when needed. Where a value is set from outside a control, the test runs the message
 * loop before it checks the controls.
 */
#include "MessageLoop.h"
#include "ProgramLevels.h"
#include "ProcessorTestUtils.h"
#include "analysis/BlenderVisualizer.h"
#include "editor/Editor.h"
#include "panels/BandFader.h"
#include "panels/Backside.h"
#include "panels/Frontside.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
using R = juce::Rectangle<int>;

// Each test gets a fresh processor and editor, so layout, undo history and listening state never
// carry over between tests.
class PanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        processor = makePrepared();
        // The cast relies on the processor's createEditorIfNeeded returning an Editor; the fixture
        // takes ownership of it.
        editor.reset (static_cast<Editor*> (processor->createEditorIfNeeded()));
    }

    // The editor is destroyed first, while the processor it was created from still exists; the
    // listening test relies on that destruction to end listening.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // Does not turn the editor round, so it is for when the front is showing, as it is straight
    // after SetUp.
    Frontside& front() { return *dynamic_cast<Frontside*> (editor->getView()); }

    // Turns the editor round only when the back is not already showing, so calling it twice in a
    // test leaves the back in view.
    Backside& back()
    {
        if (dynamic_cast<Backside*> (editor->getView()) == nullptr)
            editor->toggleView();

        return *dynamic_cast<Backside*> (editor->getView());
    }

    // Reads the parameter in its own units, which is why the checks compare against dB values such
    // as 6.5 rather than normalised ones.
    float value (const juce::String& id) { return plainValue (*processor, id); }

    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;
};
} // namespace

// Exact rectangles at the editor's default size, so any deliberate move of a front control must
// update these numbers.
TEST_F (PanelTest, FrontLayout)
{
    auto& f = front();
    EXPECT_EQ (f.getDial().getBounds(), R (312, 473, 180, 180));
    EXPECT_EQ (f.getRangeButton (0).getBounds(), R (92, 508, 120, 32));
    EXPECT_EQ (f.getRangeButton (1).getBounds(), R (92, 544, 120, 32));
    EXPECT_EQ (f.getRangeButton (2).getBounds(), R (92, 580, 120, 32));
    EXPECT_EQ (f.getTurboDial().getBounds(), R (514, 525, 52, 52));
    EXPECT_EQ (f.getTurboButton().getBounds(), R (508, 591, 64, 40));
    EXPECT_EQ (f.getTurboLabel().getBounds(), R (508, 575, 64, 24));
    EXPECT_EQ (f.getMakerLabel().getBounds(), R (242, 20, 120, 30));
    EXPECT_EQ (editor->getVisualizer()->getBounds(), R (68, -12, 530, 324));

    // Six buttons on a 79 px pitch with 76 px width leave a 3 px gap; the sixth starts at 94 + 79
    // * 5 = 489.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (f.getStyleButton (i).getBounds(), R (94 + 79 * i, 455, 76, 26)) << i;
}

TEST_F (PanelTest, BackLayout)
{
    auto& b = back();
    // The jar sits at x 30 on the back but at x 68 on the front, so it moves when the face turns.
    EXPECT_EQ (editor->getVisualizer()->getBounds(), R (30, -12, 530, 324));

    for (int i = 0; i < 24; ++i)
    {
        // Faders are 17 px wide on a 19 px pitch, a 2 px gap; band 23 spans 502 to 519. Each
        // caption is 25 px wide and starts 4 px left of its fader, so it is centred under it.
        EXPECT_EQ (b.getFader (i).getBounds(), R (65 + 19 * i, 457, 17, 82)) << i;
        EXPECT_EQ (b.getFrequencyLabel (i).getBounds(), R (61 + 19 * i, 539, 25, 12)) << i;
    }

    for (int k = 0; k < 3; ++k)
    {
        // Range dials sit on a 68 px pitch, with each caption starting at 613, just below its 52
        // px dial that starts at 561.
        EXPECT_EQ (b.getRangeDial (k).getBounds(), R (64 + 68 * k, 561, 52, 52)) << k;
        EXPECT_EQ (b.getRangeLabel (k).getBounds(), R (64 + 68 * k, 613, 52, 20)) << k;
    }

    EXPECT_EQ (b.getTurboDial().getBounds(), R (490, 561, 52, 52));
    EXPECT_EQ (b.getTurboButton().getBounds(), R (426, 569, 60, 36));
}

TEST_F (PanelTest, BackCaptionsAndTooltips)
{
    auto& b = back();
    // Below 1 kHz the captions are whole hertz; from 1 kHz they carry one decimal up to 10 kHz,
    // then whole kilohertz, as the formatFrequency table checks.
    const char* captions[] { "20", "27", "36", "49", "66", "90", "121", "164", "221", "298", "403", "544",
                             "735", "992", "1.3k", "1.8k", "2.4k", "3.3k", "4.5k", "6.0k", "8.1k", "11k", "15k", "20k" };

    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (b.getFrequencyLabel (i).getText(), captions[i]);

    // Tooltips number bands from one while the index is from zero, so fader 14 is Band 15.
    EXPECT_EQ (b.getFader (0).getTooltip(), "Band 1 (20Hz): Adjust gain for this frequency band");
    EXPECT_EQ (b.getFader (14).getTooltip(), "Band 15 (1.3kHz): Adjust gain for this frequency band");
    EXPECT_EQ (b.getFader (21).getTooltip(), "Band 22 (11kHz): Adjust gain for this frequency band");
    EXPECT_EQ (b.getFrequencyLabel (0).getTooltip(), "Band 1: 20.0 Hz center frequency");
    EXPECT_EQ (b.getFrequencyLabel (23).getTooltip(), "Band 24: 20000.0 Hz center frequency");
    // A valid bar image shows that the fader's look-and-feel has its artwork.
    EXPECT_TRUE (b.getFader (0).lookAndFeel.barImage.isValid());
}

TEST (FormatFrequency, Table)
{
    // 999.5 still reads as whole hertz ("1000") and 9950 still gets a decimal ("10.0k"), so the
    // form is picked from the raw value before rounding. Half-way kilohertz values go as listed:
    // 12500 to "12k" but 13500 to "14k".
    const std::pair<float, const char*> cases[] {
        { 999.4f, "999" }, { 999.5f, "1000" }, { 1000.0f, "1.0k" }, { 1250.0f, "1.2k" }, { 9950.0f, "10.0k" },
        { 10000.0f, "10k" }, { 12500.0f, "12k" }, { 13500.0f, "14k" }, { 20000.0f, "20k" }, { 20.0f, "20" },
    };

    for (const auto& [hz, text] : cases)
        EXPECT_EQ (formatFrequency (hz), text) << hz;
}

TEST (BandFaderDrawing, FilledHeights)
{
    // The range -16..16 dB maps onto 0..82 px: 0 dB is halfway, 41 px, and -15.9 dB gives 0.1 / 32
    // * 82, about 0.26 px, which yields 0.
    const std::pair<double, int> cases[] { { -16.0, 0 }, { -15.9, 0 }, { 0.0, 41 }, { 16.0, 82 } };

    for (const auto& [db, height] : cases)
        EXPECT_EQ (BandFaderLookAndFeel::filledHeight (db, -16.0, 16.0, 82), height) << db;

    // Drawn: nothing at the bottom end, the lower half at 0 dB.
    BandFader fader;
    fader.setBounds (0, 0, 17, 82);

    for (const auto& [db, height] : cases)
    {
        fader.setValue (db, juce::dontSendNotification);
        const auto image = fader.createComponentSnapshot (fader.getLocalBounds(), false);
        int painted = 0;

        // Column 8 is the middle of the 17 px fader; every row with any alpha there counts as
        // filled.
        for (int y = 0; y < 82; ++y)
            painted += image.getPixelAt (8, y).getAlpha() > 0 ? 1 : 0;

        // Edge rows of the resampled picture may be partly covered.
        EXPECT_NEAR (painted, height, 2) << db;
    }
}

TEST (KnobDrawing, TurnsThroughTheRotaryRange)
{
    // A knob picture with one marker at twelve o'clock shows where it is turned.
    KnobImageLookAndFeel lf;
    juce::Image picture (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (picture);
        g.setColour (juce::Colours::white);
        // A 4 x 10 white bar at the top centre, so unturned, its pixels average near (19.5, 4.5),
        // about 15 px above the picture's centre.
        g.fillRect (18, 0, 4, 10);
    }
    lf.knobImage = ScaledArtwork (picture);

    juce::Slider slider;
    slider.setBounds (0, 0, 40, 40);
    // Position p draws at start + p * (end - start), so 0.5 gives 1.2 pi + 0.8 pi = 2 pi, a full
    // turn, which shows the picture as stored.
    const auto start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;

    const auto markerAt = [&] (float position)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 40, 40, position, start, end, slider);
        juce::Point<float> sum;
        float weight = 0;

        // Takes the alpha-weighted centre of the clearly drawn pixels and subtracts the picture's
        // centre, giving the marker's direction; negative y is up.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (const auto a = image.getPixelAt (x, y).getFloatAlpha(); a > 0.5f)
                {
                    sum += juce::Point<float> ((float) x, (float) y) * a;
                    weight += a;
                }

        return sum / weight - juce::Point<float> (19.5f, 19.5f);
    };

    const auto upright = markerAt (0.5f);
    EXPECT_NEAR (upright.x, 0.0f, 1.0f);
    EXPECT_LT (upright.y, -10.0f) << "halfway is 2 pi: shown as stored";

    const auto minimum = markerAt (0.0f), maximum = markerAt (1.0f);
    // Angles run clockwise from twelve o'clock: 1.2 pi is 216 degrees, past six o'clock, so x is
    // negative and y positive; 2.8 pi is 504, that is 144 degrees, so x and y are both positive.
    EXPECT_LT (minimum.x, -5.0f);   // 1.2 pi: down to the left
    EXPECT_GT (minimum.y, 5.0f);
    EXPECT_GT (maximum.x, 5.0f);    // 2.8 pi: down to the right
    EXPECT_GT (maximum.y, 5.0f);
}

TEST_F (PanelTest, ControlsEditTheirParametersAndFollowTheHost)
{
    auto& b = back();
    b.getFader (4).setValue (6.5);
    // A control edit reaches the parameter with no message loop, while a host-side set below needs
    // the loop before the fader shows it.
    EXPECT_FLOAT_EQ (value (ids::bandLevel (4)), 6.5f);

    setParameter (*processor, ids::bandLevel (7), -3.0f);
    runMessageLoop (200);
    EXPECT_DOUBLE_EQ (b.getFader (7).getValue(), -3.0);

    b.getRangeDial (1).setValue (2.0);
    EXPECT_FLOAT_EQ (value (ids::mids), 2.0f);

    // After a program replaces the tree, a control edited afterwards edits the new tree.
    processor->setCurrentProgram (test::sweepProgram);
    b.getFader (4).setValue (1.5);
    EXPECT_FLOAT_EQ (value (ids::bandLevel (4)), 1.5f);
}

TEST_F (PanelTest, ALoadedSettingsFileRebindsTheFace)
{
    auto& b = back();
    const auto file = juce::File::createTempFile (".xml");
    // The file's band-level-05 is what fader 4 shows, so parameter ids number bands from one.
    file.replaceWithText ("<Pelmoria><PARAM id=\"band-level-05\" value=\"-4.5\"/></Pelmoria>");
    ASSERT_TRUE (editor->loadSettingsFrom (file));
    file.deleteFile();

    EXPECT_DOUBLE_EQ (b.getFader (4).getValue(), -4.5);
    b.getFader (4).setValue (2.5);
    EXPECT_FLOAT_EQ (value (ids::bandLevel (4)), 2.5f) << "the fader edits the loaded tree";
}

// Clicking range button 2 must set the selector, switch the toggles, and give the dial the highs
// value and tooltip.
TEST_F (PanelTest, FrontDialFollowsTheSelectedRange)
{
    auto& f = front();
    setParameter (*processor, ids::highs, 4.0f);
    f.getRangeButton (2).triggerClick();
    runMessageLoop (200);

    EXPECT_FLOAT_EQ (value (ids::dialSelector), 2.0f);
    EXPECT_TRUE (f.getRangeButton (2).getToggleState());
    EXPECT_FALSE (f.getRangeButton (1).getToggleState());
    EXPECT_DOUBLE_EQ (f.getDial().getValue(), 4.0);
    EXPECT_TRUE (f.getDial().getTooltip().contains ("Highs"));
    EXPECT_FALSE (f.getDial().getTooltip().contains ("MIDI"));
    // Switching range puts the dial last among the children, so it is drawn on top of the rest.
    EXPECT_EQ (f.getChildComponent (f.getNumChildComponents() - 1), &f.getDial()) << "the new dial is on top";

    f.getDial().setValue (-2.0);
    EXPECT_FLOAT_EQ (value (ids::highs), -2.0f);
}

TEST_F (PanelTest, RangeButtonsFollowTheHostFromAnotherThread)
{
    auto& f = front();
    // The host sets the selector from another thread; after the join, the loop lets the message
    // thread bring the buttons up to date.
    std::thread host ([this] { setParameter (*processor, ids::dialSelector, 0.0f); });
    host.join();

    runMessageLoop (200);
    EXPECT_TRUE (f.getRangeButton (0).getToggleState());
    EXPECT_FALSE (f.getRangeButton (1).getToggleState());
    EXPECT_FALSE (f.getRangeButton (2).getToggleState());
}

TEST_F (PanelTest, RangeTooltipsNameTheKeysThatWork)
{
    auto& f = front();
    EXPECT_TRUE (f.getRangeButton (0).getTooltip().endsWith ("(Keyboard: S)"));
    EXPECT_TRUE (f.getRangeButton (1).getTooltip().endsWith ("(Keyboard: D)"));
    EXPECT_TRUE (f.getRangeButton (2).getTooltip().endsWith ("(Keyboard: F)"));
}

TEST_F (PanelTest, StyleButtonsLoadAProgramOfTheirGroupAndNameIt)
{
    auto& f = front();
    // Button 4 picks a program from 0 to 129; a pulse above 0.5 and a non-empty caption show that
    // the jar announced it.
    f.getStyleButton (4).triggerClick(); // Beat: programs 0 to 129
    runMessageLoop (100);

    const int program = processor->getCurrentProgram();
    EXPECT_GE (program, 0);
    EXPECT_LE (program, 129);
    EXPECT_GT (editor->getVisualizer()->getPulse(), 0.5f);
    EXPECT_FALSE (editor->getVisualizer()->getCaption().isEmpty());
}

TEST_F (PanelTest, EachDragIsOneUndoStep)
{
    auto& b = back();
    processor->getUndoManager().clearUndoHistory();

    // Each drag sets two values between onDragStart and onDragEnd, yet must leave one undo step,
    // so two undos return from 5 to 3 to the default 0.
    for (const double v : { 3.0, 5.0 })
    {
        b.getFader (2).onDragStart();
        b.getFader (2).setValue (v - 1.0);
        b.getFader (2).setValue (v);
        b.getFader (2).onDragEnd();
    }

    EXPECT_FLOAT_EQ (value (ids::bandLevel (2)), 5.0f);
    processor->getUndoManager().undo();
    EXPECT_FLOAT_EQ (value (ids::bandLevel (2)), 3.0f);
    processor->getUndoManager().undo();
    EXPECT_FLOAT_EQ (value (ids::bandLevel (2)), 0.0f);
}

TEST_F (PanelTest, TurboMirrorsOnTheFrontFollowTheParameters)
{
    // Called only so the front is showing; the turbo amount follows the drive even though turbo
    // stays off.
    front();
    setParameter (*processor, ids::turboDrive, 11.0f);
    runMessageLoop (200);
    EXPECT_FLOAT_EQ (editor->getVisualizer()->getTurboAmount(), 1.0f) << "even while turbo is off";
    EXPECT_FALSE (editor->getVisualizer()->isTurboActive());
}

namespace
{
juce::MouseEvent doubleClickOn (juce::Component& target)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> where { 5.0f, 5.0f };
    const auto now = juce::Time::getCurrentTime();
    // A left-button event at (5, 5) in the target with a click count of 2, passed straight to
    // mouseDown without a real mouse.
    return juce::MouseEvent (source, where, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, now, where, now, 2, false);
}

/** Counts the change gestures a host would see on a parameter. */
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    // The ternary picks which counter to raise, so one full gesture leaves both at 1.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    int begun = 0, ended = 0;
};
} // namespace

// Every double-click reset goes the same way: the parameter back to its default, one undo
// step, one change gesture for the host.
TEST_F (PanelTest, DoubleClickResetsAreOneUndoStepAndOneGesture)
{
    struct Case
    {
        const char* what;
        const char* id;
        std::function<juce::Component&()> control;
        // 3.5 is the value set before each reset; the stereo mode and auto gain cases give their
        // own values.
        float setTo = 3.5f;
    };

    const std::vector<Case> cases {
        { "the front dial (mids)", ids::mids, [this]() -> juce::Component& { return front().getDial(); } },
        { "a back range knob", ids::highs, [this]() -> juce::Component& { return back().getRangeDial (2); } },
        { "a back range caption", ids::lows, [this]() -> juce::Component& { return back().getRangeLabel (0); } },
        { "the output knob", ids::outputGain, [this]() -> juce::Component& { return back().getOutputKnob(); } },
        { "the output caption", ids::outputGain, [this]() -> juce::Component& { return back().getOutputLabel(); } },
        { "the stereo mode selector", ids::stereoMode, [this]() -> juce::Component& { return back().getStereoModeKnob(); }, 3.0f },
        { "the stereo mode caption", ids::stereoMode, [this]() -> juce::Component& { return back().getStereoModeLabel(); }, 2.0f },
        { "the auto gain caption", ids::autoGain, [this]() -> juce::Component& { return back().getAutoGainLabel(); }, 1.0f },
    };

    for (const auto& c : cases)
    {
        // Set in the tree itself: the framework copies host-set values into it only on its
        // own timer, and the controls show the tree.
        processor->getParameterState().getParameterAsValue (ids::dialSelector).setValue (1);
        processor->getParameterState().getParameterAsValue (c.id).setValue (c.setTo);
        runMessageLoop (100);
        // Clearing history here makes the reset the only step that undo can take back.
        processor->getUndoManager().clearUndoHistory();

        auto& control = c.control();
        GestureCount gestures;
        auto* parameter = processor->getParameterState().getParameter (c.id);
        // The listener is attached only around the click and the loop, so only the reset's
        // gestures are counted.
        parameter->addListener (&gestures);
        control.mouseDown (doubleClickOn (control));
        runMessageLoop (100);
        parameter->removeListener (&gestures);

        // Every case's parameter resets to 0, the value this test treats as the default.
        EXPECT_FLOAT_EQ (value (c.id), 0.0f) << c.what;
        EXPECT_EQ (gestures.begun, 1) << c.what;
        EXPECT_EQ (gestures.ended, 1) << c.what;
        processor->getUndoManager().undo();
        EXPECT_FLOAT_EQ (value (c.id), c.setTo) << c.what << ": one undo brings it back";
    }
}

TEST_F (PanelTest, TheFrontDialResetsTheRangeItShowsAfterASwitch)
{
    auto& f = front();
    processor->getParameterState().getParameterAsValue (ids::lows).setValue (2.0f);
    processor->getParameterState().getParameterAsValue (ids::highs).setValue (3.0f);
    f.getRangeButton (2).triggerClick();
    runMessageLoop (200);

    auto& dial = f.getDial();
    dial.mouseDown (doubleClickOn (dial));
    runMessageLoop (100);
    // Lows was 2 before the switch and must stay 2; only the range the dial shows now is reset.
    EXPECT_FLOAT_EQ (value (ids::highs), 0.0f);
    EXPECT_FLOAT_EQ (value (ids::lows), 2.0f) << "the range the dial showed before is left alone";
}

namespace
{
juce::MouseEvent pressOn (juce::Component& target, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> where { 5.0f, 5.0f };
    const auto now = juce::Time::getCurrentTime();
    // Like doubleClickOn but with a click count of 1, and the left button added to the modifiers
    // given.
    return juce::MouseEvent (source, where, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, now, where, now, 1, false);
}
} // namespace

// Listening: a Shift-press on a band fader, or the L key held over one, plays that band
// alone; the jar names it and its fader lights, until the fader or the key is let go.
TEST_F (PanelTest, ListeningToABandFromItsFaderOrTheKey)
{
    auto& b = back();
    const auto lit = [&b]
    {
        juce::Array<int> bands;

        for (int i = 0; i < Processor::numBands; ++i)
            if (b.getFader (i).isListening())
                bands.add (i);

        return bands;
    };

    const auto expectListening = [&] (int band, const char* how)
    {
        EXPECT_EQ (processor->getListenBand(), band) << how;
        EXPECT_EQ (lit(), band >= 0 ? juce::Array<int> { band } : juce::Array<int>()) << how;
        // Band index 6 is shown as Band 7 at 121 Hz, matching its caption; with no band listened
        // to, the status is empty.
        EXPECT_EQ (editor->getVisualizer()->getStatus(),
                   band == 6 ? juce::String::fromUTF8 ("Listening \xc2\xb7 Band 7 \xc2\xb7 121 Hz") : juce::String()) << how;
    };

    expectListening (-1, "at rest");

    auto& fader = b.getFader (6);
    // A press without Shift must not start listening.
    fader.mouseDown (pressOn (fader, {}));
    fader.mouseUp (pressOn (fader, {}));
    expectListening (-1, "a plain press");

    fader.mouseDown (pressOn (fader, juce::ModifierKeys::shiftModifier));
    expectListening (6, "Shift held on the fader");
    fader.mouseUp (pressOn (fader, juce::ModifierKeys::shiftModifier));
    expectListening (-1, "the fader let go");

    // The key, with the pointer over the fader; no parameter moves for it.
    GestureCount gestures;
    auto* parameter = processor->getParameterState().getParameter (ids::bandLevel (6));
    parameter->addListener (&gestures);
    const auto valueBefore = parameter->getValue();
    // Moves the main mouse source to the fader's centre, so getMouseXYRelative reports a point
    // over band index 6.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (fader.getScreenBounds().getCentre().toFloat());

    ASSERT_EQ (b.bandAt (b.getMouseXYRelative()), 6) << "the pointer over band 7's fader";
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('l')));
    expectListening (6, "L held over the fader");
    // A key-up, with no key held now, ends listening that the L key started.
    editor->keyStateChanged (false);
    expectListening (-1, "L let go");

    parameter->removeListener (&gestures);
    // Listening moves no parameter: no gesture began and the value is unchanged.
    EXPECT_EQ (gestures.begun, 0);
    EXPECT_EQ (parameter->getValue(), valueBefore);

    EXPECT_EQ (b.bandAt (b.getFader (0).getBounds().getCentre()), 0);
    EXPECT_EQ (b.bandAt (b.getFader (23).getBounds().getCentre()), 23);
    // A point outside every fader maps to no band, -1.
    EXPECT_EQ (b.bandAt ({ 1, 1 }), -1);

    // Turning the blender round, and closing the editor, end listening.
    editor->listenToBand (6);
    // Turning the view round ends listening; destroying the editor ends it too.
    editor->toggleView();
    EXPECT_EQ (processor->getListenBand(), -1);
    editor->listenToBand (6);
    EXPECT_EQ (processor->getListenBand(), 6);
    editor.reset();
    EXPECT_EQ (processor->getListenBand(), -1);
}
