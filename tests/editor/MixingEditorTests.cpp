// The output level knob, the stereo mode selector, the auto-gain switch, the level lights
// and the front's engraving.

#include "EditorFixture.h"
#include "MessageLoop.h"
#include "analysis/BlenderVisualizer.h"
#include "panels/Backside.h"
#include "panels/ControlBindings.h"
#include "panels/Frontside.h"

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
class MixingEditor : public EditorFixture
{
protected:
    Backside& back()
    {
        if (dynamic_cast<Backside*> (editor->getView()) == nullptr)
            editor->toggleView();

        return *dynamic_cast<Backside*> (editor->getView());
    }

    Frontside& front() { return *dynamic_cast<Frontside*> (editor->getView()); }

    float value (const juce::String& id) { return plainValue (*processor, id); }
};
} // namespace

// The back's new controls follow their parameters both ways, and the mode's caption
// names the mode.
TEST_F (MixingEditor, BackControlsAreBoundToTheirParameters)
{
    auto& b = back();
    b.getOutputKnob().setValue (-7.5);
    runMessageLoop (50);
    EXPECT_FLOAT_EQ (value (ids::outputGain), -7.5f);

    b.getAutoGainSwitch().triggerClick();
    runMessageLoop (50);
    EXPECT_FLOAT_EQ (value (ids::autoGain), 1.0f);

    processor->getParameterState().getParameterAsValue (ids::stereoMode).setValue (2);
    runMessageLoop (50);
    b.pollChanges();
    EXPECT_EQ (b.getStereoModeKnob().getValue(), 2.0);
    EXPECT_EQ (b.getStereoModeLabel().getText(), "Side");

    b.getStereoModeKnob().setValue (4.0);
    runMessageLoop (50);
    EXPECT_FLOAT_EQ (value (ids::stereoMode), 4.0f);
    EXPECT_EQ (b.getStereoModeLabel().getText(), "Right");
}

// They sit between the range knobs and the turbo controls, clear of each other, with
// their captions in line with the range knobs' captions.
TEST_F (MixingEditor, BackLayoutLeavesEveryControlItsOwnPlace)
{
    auto& b = back();
    const juce::Component* controls[] { &b.getRangeDial (2), &b.getOutputKnob(), &b.getStereoModeKnob(),
                                        &b.getAutoGainSwitch(), &b.getTurboButton(), &b.getTurboDial() };
    const juce::Component* captions[] { &b.getRangeLabel (2), &b.getOutputLabel(), &b.getStereoModeLabel(), &b.getAutoGainLabel() };

    for (size_t i = 0; i + 1 < std::size (controls); ++i)
        EXPECT_LT (controls[i]->getRight(), controls[i + 1]->getX()) << i;

    for (size_t i = 0; i + 1 < std::size (captions); ++i)
        EXPECT_LE (captions[i]->getRight(), captions[i + 1]->getX()) << i;

    for (const auto* caption : captions)
        EXPECT_EQ (caption->getY(), b.getRangeLabel (0).getY());

    // The level lights sit on the rating plate, clear of the point the window tests probe.
    EXPECT_TRUE (juce::Rectangle<int> (437, 368, 97, 53).contains (b.getLevelLights().getBounds()));
    EXPECT_FALSE (b.getLevelLights().getBounds().contains (470, 385));
}

TEST_F (MixingEditor, CaptionsInTheJar)
{
    setParameter (*processor, ids::outputGain, -3.0f);
    setParameter (*processor, ids::stereoMode, 1.0f);
    setParameter (*processor, ids::autoGain, 1.0f);

    const auto caption = [this] (const char* id)
    {
        return ControlBindings::captionFor (*processor->getParameterState().getParameter (id));
    };

    EXPECT_EQ (caption (ids::outputGain), "Output  -3.00 dB");
    EXPECT_EQ (caption (ids::stereoMode), "Stereo Mode  Mid");
    EXPECT_EQ (caption (ids::autoGain), "Auto Gain  On");
    EXPECT_TRUE (caption (ids::bypass).isEmpty()) << "the host's own control";
}

// The lights glow with the level, turn red for a second after an over, and fall back.
TEST_F (MixingEditor, LevelLightsGlowAndHoldRedForASecond)
{
    LevelLights lights (LevelLights::Surface::dark);
    const juce::uint32 t0 = 100000;

    lights.show ({ 0.5f, false }, { 0.001f, false }, t0);
    EXPECT_GT (lights.getGlow (0), 0.8f);
    EXPECT_LT (lights.getGlow (1), 0.1f);
    EXPECT_FALSE (lights.isRed (0));

    lights.show ({ 0.0f, false }, { 1.5f, true }, t0 + 50);
    EXPECT_TRUE (lights.isRed (1));
    EXPECT_FALSE (lights.isRed (0));
    EXPECT_LT (lights.getGlow (0), 0.86f) << "falls back";
    EXPECT_GT (lights.getGlow (0), 0.7f) << "smoothly";

    lights.show ({}, {}, t0 + 50 + LevelLights::overHoldMs - 10);
    EXPECT_TRUE (lights.isRed (1)) << "held";
    lights.show ({}, {}, t0 + 50 + LevelLights::overHoldMs + 10);
    EXPECT_FALSE (lights.isRed (1)) << "for a second";
}

// Both faces take the levels from the processor with the editor's poll.
TEST_F (MixingEditor, FacesTakeTheLevelsFromTheAudio)
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 10, 1.25f);
    juce::MidiBuffer midi;
    front().pollChanges(); // the open editor reads the levels: the feed runs
    processor->processBlock (buffer, midi);
    front().pollChanges();
    EXPECT_TRUE (front().getLevelLights().isRed (0));
    EXPECT_TRUE (front().getLevelLights().isRed (1));

    processor->processBlock (buffer, midi);
    back().pollChanges();
    EXPECT_TRUE (back().getLevelLights().isRed (1));
}

// The front engraves the stereo mode and the output level only when they are not at rest.
TEST_F (MixingEditor, FrontEngravesModeAndLevelAwayFromTheirDefaults)
{
    EXPECT_EQ (MixingEngraving::textFor (0, 0.0f), "");
    EXPECT_EQ (MixingEngraving::textFor (1, 0.0f), "MID");
    EXPECT_EQ (MixingEngraving::textFor (0, -6.0f), "OUT -6.0 dB");
    EXPECT_EQ (MixingEngraving::textFor (2, 2.5f), juce::String::fromUTF8 ("SIDE  \xc2\xb7  OUT +2.5 dB"));
    EXPECT_EQ (MixingEngraving::textFor (0, 0.04f), "") << "what the knob shows as 0.0";
    EXPECT_EQ (MixingEngraving::textFor (0, 0.0f, true), "LINEAR");
    EXPECT_EQ (MixingEngraving::textFor (2, 2.5f, true), juce::String::fromUTF8 ("LINEAR  \xc2\xb7  SIDE  \xc2\xb7  OUT +2.5 dB"));

    auto& f = front();
    EXPECT_TRUE (f.getMixingEngraving().getText().isEmpty());
    setParameter (*processor, ids::stereoMode, 4.0f);
    f.pollChanges();
    EXPECT_EQ (f.getMixingEngraving().getText(), "RIGHT");
}
