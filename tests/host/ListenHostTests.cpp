// Listening to a band through the built modules: their editor opened in a real window as a
// host opens it, a band fader pressed with Shift held by xdotool (XTest, as a user's mouse
// and keyboard; screenshots by ImageMagick's import show when the blender has turned), and
// pink noise played through the plug-in meanwhile. What comes out lies within the band's
// region; when the fader is let go the full sound is back; and the state the host saves is
// the same while listening and after.

#include "BuiltModules.h"
#include "ListenMeasure.h"
#include "MessageLoop.h"
#include "PluginHost.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Band 7's fader and the button that turns the blender around, in the editor at 100 %.
constexpr int listenedBand = 6;
const juce::Point<int> band7Fader { 188, 500 }, turnButton { 611, 13 };

// Runs an X tool; its standard output, or nothing when it failed.
juce::String runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = process.readAllProcessOutput();
    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0 ? output : juce::String();
}

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

// Runs the message loop until `done` holds, for at most about `seconds`.
bool runMessageLoopUntil (const std::function<bool()>& done, int seconds = 10)
{
    for (int i = 0; i < 10 * seconds; ++i)
    {
        if (done())
            return true;

        runMessageLoop (100);
    }

    return done();
}

// Whether the window shows the back's rating plate (bright at 470, 385; the front is
// dark there), from a screenshot as the user would see it.
bool showsRatingPlate (juce::uint64 window)
{
    const juce::TemporaryFile shot (".png");
    runTool ({ "import", "-window", juce::String (window), shot.getFile().getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (shot.getFile());

    if (! image.isValid() || image.getWidth() <= 470 || image.getHeight() <= 385)
        return false;

    const auto c = image.getPixelAt (470, 385);
    return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150;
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
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! xdotool ({ "version" })
        || runTool ({ "import", "-version" }).isEmpty() || runTool ({ "xwininfo", "-root" }).isEmpty())
        GTEST_SKIP() << "needs an X display, xdotool, xwininfo and ImageMagick's import";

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
    runMessageLoop (500);
    ASSERT_NE (window.getPeer(), nullptr);
    const auto id = (juce::uint64) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();

    // The plug-in's own window, inside the host's, takes input once it is there at its size
    // (an LV2 editor is embedded a moment after the window shows).
    ASSERT_TRUE (runMessageLoopUntil ([id]
    {
        return runTool ({ "xwininfo", "-tree", "-id", juce::String (id) }).contains ("624x697+");
    })) << "the editor's window appears in the host's";
    runMessageLoop (300);

    // Turn the blender round to its faders, then hold band 7's fader with Shift. On a busy
    // machine a click can come before the window takes input: each step is repeated until
    // it shows (the rating plate; the fader moving to where it is pressed, which the host
    // sees).
    auto turn = at (id, turnButton);
    turn.addArray ({ "click", "1" });

    for (int attempt = 0; attempt < 5 && ! showsRatingPlate (id); ++attempt)
    {
        ASSERT_TRUE (xdotool (turn));
        runMessageLoopUntil ([id] { return showsRatingPlate (id); }, 3);
    }

    ASSERT_TRUE (showsRatingPlate (id)) << "the blender turned round";

    auto* band7 = host::findParameter (*plugin, "band-level-07");
    ASSERT_NE (band7, nullptr);
    const auto atRest = band7->getValue();
    auto press = at (id, band7Fader);
    press.addArray ({ "keydown", "shift", "mousedown", "1" });
    juce::AudioBuffer<float> silence (2, blockSize);
    const auto faderMoved = [&]
    {
        // An LV2 host reads a plug-in's parameter changes from its next block.
        juce::MidiBuffer midi;
        silence.clear();
        plugin->processBlock (silence, midi);
        return band7->getValue() != atRest;
    };

    for (int attempt = 0; attempt < 3 && ! faderMoved(); ++attempt)
    {
        ASSERT_TRUE (xdotool (press));

        if (! runMessageLoopUntil (faderMoved, 3))
            xdotool ({ "mouseup", "1", "keyup", "shift" });
    }

    ASSERT_TRUE (faderMoved()) << "the press reached band 7's fader";
    runMessageLoop (200);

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
