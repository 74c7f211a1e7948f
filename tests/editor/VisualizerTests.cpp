/*
 * Drives a BlenderVisualizer frame by frame with synthetic spectra and checks its bubbles, turbo
 * speed-up, pulse and caption fade, mouse routing, feed registration and painting. Each frame is
 * zeroed except for one bin, so a test picks signal or silence with a single magnitude. Bubble
 * tests compare each bubble's y with its previous y minus its speed, matching by index, so they
 * rely on getBubbles keeping its order from one frame to the next. Most visualizers get a null
 * feed and are fed through renderVisualization directly; one test attaches a real VizData and lets
 * its timerCallback deliver the frame.
 */
#include "MessageLoop.h"
#include "analysis/BlenderVisualizer.h"

#include <gtest/gtest.h>

using namespace pelmoria;

namespace
{
// Builds a frame that the empty braces value-initialise, then sets only bin 100, so one number
// decides the whole spectrum; the frame must have more than 100 bins.
VizData::Frame frameWith (float magnitude)
{
    VizData::Frame f {};
    f[100] = magnitude;
    return f;
}

// Shared read-only frames: magnitude 1 in bin 100, or all zero.
const auto signalFrame = frameWith (1.0f);
const auto silentFrame = frameWith (0.0f);

// Inclusive bounds that every bubble's y, speed and size must fall within after a given frame.
struct BubbleRange
{
    float yMin, yMax, speedMin, speedMax, sizeMin, sizeMax;
};

// On an empty bubble list nothing is checked, which is why each caller asserts the bubble count
// first.
void expectBubblesWithin (const BlenderVisualizer& v, const BubbleRange& r)
{
    for (const auto& b : v.getBubbles())
    {
        EXPECT_GE (b.y, r.yMin); EXPECT_LE (b.y, r.yMax);
        EXPECT_GE (b.speed, r.speedMin); EXPECT_LE (b.speed, r.speedMax);
        EXPECT_GE (b.size, r.sizeMin); EXPECT_LE (b.size, r.sizeMax);
        EXPECT_GE (b.x, 0.0f); EXPECT_LT (b.x, 1.0f);
        EXPECT_EQ (b.alpha, 1.0f);
    }
}

/** Remembers the presses it is handed. */
struct RecordingParent : juce::Component
{
    // Keeps the position the parent receives, so the right-click test can check that the event was
    // converted into the parent's coordinates.
    void mouseDown (const juce::MouseEvent& e) override { presses.push_back (e.getPosition()); }
    std::vector<juce::Point<int>> presses;
};

// Builds a single click from the main mouse source with target as both event component and
// originator; where is both the position and the mouse-down position, and pressure, orientation,
// rotation and tilt are all zero.
juce::MouseEvent pressAt (juce::Component& target, juce::Point<float> where, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, where, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, juce::Time::getCurrentTime(), where, juce::Time::getCurrentTime(), 1, false);
}
} // namespace

TEST (BlenderVisualizer, BubblesFollowTheSignal)
{
    BlenderVisualizer v (nullptr);

    // The first frame with signal fills the jar with 30 bubbles whose tops start at or
    // above the top of the jar.
    v.renderVisualization (signalFrame);
    ASSERT_EQ (v.getBubbles().size(), BlenderVisualizer::maxBubbles);
    expectBubblesWithin (v, { -1.0f, 0.0f, 0.002f, 0.007f, 0.02f, 0.09f });

    // The second moves every one of them to the band just below the bottom.
    v.renderVisualization (signalFrame);
    ASSERT_EQ (v.getBubbles().size(), BlenderVisualizer::maxBubbles);
    // The respawn band's speed range (0.001–0.005) and size range (0.015–0.045) differ from the
    // first fill's, so these bounds also show that the second frame gave the bubbles new values.
    expectBubblesWithin (v, { 1.0f, 1.2f, 0.001f, 0.005f, 0.015f, 0.045f });

    // Silence spawns nothing; the bubbles under way keep rising and vanish at the top.
    const auto before = v.getBubbles();
    v.renderVisualization (silentFrame);
    ASSERT_EQ (v.getBubbles().size(), before.size());

    // With turbo off a silent frame moves each bubble up by exactly its speed, e.g. y 1.1 at speed
    // 0.003 becomes 1.097.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ (v.getBubbles()[i].y, before[i].y - before[i].speed);

    // Bounded so a bubble that never leaves fails the check below instead of hanging the test; at
    // the slowest respawn speed, 0.001, a bubble starting at 1.2 needs about 1200 frames to rise
    // to 0.
    for (int frame = 0; frame < 2000 && ! v.getBubbles().empty(); ++frame)
        v.renderVisualization (silentFrame);

    EXPECT_TRUE (v.getBubbles().empty());
}

TEST (BlenderVisualizer, SilenceOnAnEmptyJarSpawnsNothing)
{
    BlenderVisualizer v (nullptr);
    v.renderVisualization (silentFrame);
    EXPECT_TRUE (v.getBubbles().empty());

    // A magnitude at the threshold is still silence; just above it is signal.
    v.renderVisualization (frameWith (0.0001f));
    EXPECT_TRUE (v.getBubbles().empty());
    // A negative magnitude of -0.00011 must fill the jar, so the expected threshold test is on the
    // size of the magnitude, not its sign.
    v.renderVisualization (frameWith (-0.00011f));
    EXPECT_EQ (v.getBubbles().size(), BlenderVisualizer::maxBubbles);
}

TEST (BlenderVisualizer, TurboSpeedsTheBubblesUp)
{
    struct Case { bool active; float amount; float factor; };

    // Expected factors: 1 whenever turbo is off, whatever the amount; with turbo on they grow with
    // the amount but not in a straight line, 1.5, 2.0 and 3.0 at 0, 0.5 and 1.
    for (const auto& c : { Case { false, 0.0f, 1.0f }, Case { false, 1.0f, 1.0f }, Case { true, 0.0f, 1.5f },
                           Case { true, 0.5f, 2.0f }, Case { true, 1.0f, 3.0f } })
    {
        BlenderVisualizer v (nullptr);
        v.setTurbo (c.active, c.amount);

        // Two frames with signal: the jar fills, then every bubble starts below the bottom.
        v.renderVisualization (signalFrame);
        v.renderVisualization (signalFrame);
        const auto before = v.getBubbles();
        // This third signal frame is the one measured. After the second frame every bubble sits in
        // the respawn band, so this frame must move each one by speed times factor and must not
        // respawn any, keeping both count and order.
        v.renderVisualization (signalFrame);

        ASSERT_EQ (v.getBubbles().size(), before.size());

        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR (v.getBubbles()[i].y, before[i].y - before[i].speed * c.factor, 1.0e-6f) << c.active << " " << c.amount;
    }
}

TEST (BlenderVisualizer, PulseFadesWithTheFramesAndCarriesItsCaption)
{
    BlenderVisualizer v (nullptr);
    v.triggerPulse ("EDM_Kick_Punchy_Attack");
    EXPECT_EQ (v.getPulse(), 1.0f);
    EXPECT_EQ (v.getCaption(), "EDM_Kick_Punchy_Attack");

    for (int i = 0; i < 20; ++i)
        v.renderVisualization (silentFrame);

    // The flash and the caption fade on different clocks: the pulse is gone within 20 frames, but
    // the caption lasts past that and is cleared by frame 100.
    EXPECT_LE (v.getPulse(), 0.0001f);
    EXPECT_EQ (v.getCaption(), "EDM_Kick_Punchy_Attack") << "the caption outlasts the flash, to be read";

    for (int i = 0; i < 80; ++i)
        v.renderVisualization (silentFrame);

    EXPECT_TRUE (v.getCaption().isEmpty());
}

TEST (BlenderVisualizer, PulseFadesWithoutAudioToo)
{
    BlenderVisualizer v (nullptr);
    v.triggerPulse();
    // With a null feed no frames arrive here, so the pulse must fall by some means other than
    // renderVisualization while the message loop runs.
    test::runMessageLoop (1500);
    EXPECT_LE (v.getPulse(), 0.0001f);
}

TEST (BlenderVisualizer, RightClicksGoToTheParentLeftClicksNowhere)
{
    RecordingParent parent;
    parent.setSize (600, 400);
    BlenderVisualizer v (nullptr);
    parent.addAndMakeVisible (v);
    // The negative y places the visualizer partly above its parent, so the expected point (10 +
    // 68, 20 - 12) = (78, 8) checks both offsets, one of them negative.
    v.setBounds (68, -12, 530, 324);

    // Called directly on the visualizer rather than dispatched, so only its own mouseDown decides
    // whether the parent hears of the press.
    v.mouseDown (pressAt (v, { 10.0f, 20.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE (parent.presses.empty());

    v.mouseDown (pressAt (v, { 10.0f, 20.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    ASSERT_EQ (parent.presses.size(), 1u);
    EXPECT_EQ (parent.presses[0], juce::Point<int> (78, 8)) << "in the parent's coordinates";
    parent.removeChildComponent (&v);
}

TEST (BlenderVisualizer, RegistersWithItsFeedForItsLifetime)
{
    VizData feed;

    {
        // Built with the feed, so it listens to it; leaving this scope must unregister it before
        // the feed's next callback.
        BlenderVisualizer v (&feed);

        // fftSize + 1 samples of a constant 0.5 are pushed and timerCallback is called by hand, so
        // the frame reaches v at once; the test expects it to count as signal and fill the jar.
        for (int i = 0; i <= VizData::fftSize; ++i)
            feed.pushSample (0.5f);

        feed.timerCallback();
        EXPECT_EQ (v.getBubbles().size(), BlenderVisualizer::maxBubbles);
    }

    for (int i = 0; i <= VizData::fftSize; ++i)
        feed.pushSample (0.5f);

    feed.timerCallback(); // would reach a destroyed listener if it had not left
    SUCCEED();
}

TEST (BlenderVisualizer, PaintsTheLiquidOnlyInsideTheJar)
{
    BlenderVisualizer v (nullptr);
    v.setSize (530, 324);
    v.renderVisualization (signalFrame);
    const auto image = v.createComponentSnapshot (v.getLocalBounds(), false);

    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0) << "outside the inner area";
    // (60, 280) lies inside the component's rectangle but must stay transparent, because the
    // painted jar narrows towards its bottom.
    EXPECT_EQ (image.getPixelAt (60, 280).getAlpha(), 0) << "outside the narrowing bottom of the jar";
    // (265, 160) is the middle of the 530 x 324 component, where the liquid must be mostly opaque.
    EXPECT_GT (image.getPixelAt (265, 160).getAlpha(), 150) << "the liquid";
    EXPECT_GT (v.getTint().getSaturation(), 0.5f);
}
