// Listening to a band through the built modules: their editor opened in a real window as a
// host opens it, a band fader pressed with Shift held by xdotool (XTest, as a user's mouse
// and keyboard), and pink noise played through the plug-in meanwhile. What comes out lies
// within the band's region; when the fader is let go the full sound is back; and the state
// the host saves is the same while listening and after.

#include "BuiltModules.h"
#include "ListenMeasure.h"
#include "MessageLoop.h"
#include "PluginHost.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Band 7's fader and the button that turns the blender around, in the editor at 100 %.
constexpr int listenedBand = 6;
const juce::Point<int> band7Fader { 188, 500 }, turnButton { 611, 13 };

bool xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    return process.start (command, 0) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

juce::StringArray at (juce::uint64 window, juce::Point<int> point)
{
    return { "mousemove", "--window", juce::String (window), juce::String (point.x), juce::String (point.y) };
}

// Pink noise played twice through the plug-in: the second pass.
juce::AudioBuffer<float> pinkNoiseThrough (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> noise (2, aliasingPoints);
    fillPinkNoise (noise, rate);
    juce::MidiBuffer midi;
    return playTwice (noise, blockSize, [&] (juce::AudioBuffer<float>& block)
    {
        plugin.processBlock (block, midi);
        midi.clear();
    });
}

double shareOfBand7 (const juce::AudioBuffer<float>& out)
{
    return bandRegionShare (out.getReadPointer (0), out.getNumSamples(), rate, listenedBand);
}

juce::MemoryBlock savedState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}
} // namespace

class ListenHost : public testing::TestWithParam<Format> {};

TEST_P (ListenHost, AShiftPressedFaderPlaysItsBandsRegionAndIsNotSaved)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! xdotool ({ "version" }))
        GTEST_SKIP() << "needs an X display and xdotool";

    host::PluginHost host (juce::StringArray { lv2Folder });
    juce::String error;
    auto plugin = host.load (GetParam().pathOrUri, rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setPlayConfigDetails (2, 2, rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);

    EXPECT_LT (shareOfBand7 (pinkNoiseThrough (*plugin)), 0.5) << "the full sound";

    auto* editor = plugin->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    juce::DocumentWindow window ("Pelmoria listen", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor, true);
    window.setTopLeftPosition (20, 20);
    window.setVisible (true);
    runMessageLoop (1500);
    ASSERT_NE (window.getPeer(), nullptr);
    const auto id = (juce::uint64) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();

    // Turn the blender round to its faders, then hold band 7's fader with Shift.
    auto turn = at (id, turnButton);
    turn.add ("click");
    turn.add ("1");
    ASSERT_TRUE (xdotool (turn));
    runMessageLoop (500);
    auto press = at (id, band7Fader);
    press.addArray ({ "keydown", "shift", "mousedown", "1" });
    ASSERT_TRUE (xdotool (press));
    runMessageLoop (500);

    const auto listened = pinkNoiseThrough (*plugin);
    const auto whileListening = savedState (*plugin);

    ASSERT_TRUE (xdotool ({ "mouseup", "1", "keyup", "shift" }));
    runMessageLoop (500);

    EXPECT_GT (shareOfBand7 (listened), 0.9) << "while listening";
    EXPECT_LT (shareOfBand7 (pinkNoiseThrough (*plugin)), 0.5) << "let go";
    EXPECT_EQ (savedState (*plugin), whileListening) << "listening is no part of the state";

    window.clearContentComponent();
    delete editor;
    runMessageLoop (200);
}

INSTANTIATE_TEST_SUITE_P (Modules, ListenHost, bothFormats(), formatName);
