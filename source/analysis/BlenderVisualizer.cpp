/*
 * Draws a blender jar's liquid from the frames a `VizData` feed sends, and registers as its
 * listener when one is given. Each time-domain frame goes to the waveform layer. Each spectrum
 * goes to the spectrogram and decides whether bubbles rise, and it also fades the pulse and
 * captions by one step. When no frames arrive, a timer takes over that fading. Every paint moves
 * the hue on and then stacks the liquid, flash, captions, response curve, status and bubbles
 * inside the jar-shaped clip.
 */
#include "BlenderVisualizer.h"

#include "visualizer/JarGeometry.h"

#include <cmath>

namespace pelmoria
{
namespace
{
// A spectrum counts as carrying sound when any of its bins is above this.
constexpr float signalThreshold = 0.0001f;
// A pulse raised to 1.0 fades out after about 20 decays, roughly 0.8 s at one decay per 41 ms.
constexpr float pulseStep = 0.05f;
// This is about 0.7 opacity, so the spectrum drawn beneath shows through the liquid.
constexpr float liquidAlpha = 178.0f / 255.0f;
// Matches the feed's own frame interval, so the flash fades at the same rate with or without
// audio.
constexpr int idleDecayIntervalMs = 41;
// The timer decays only after about three missed frames, so a running feed and the timer never
// both decay the same pulse.
constexpr juce::uint32 feedSilentAfterMs = 120;
} // namespace

BlenderVisualizer::BlenderVisualizer (VizData* f) : feed (f)
{
    // A null feed is accepted; the component then gets no frames and fades only through its timer.
    if (feed != nullptr)
        feed->addListener (this);

    setSize (200, 200);
}

BlenderVisualizer::~BlenderVisualizer()
{
    // The timer is stopped first, so no callback can run while the object is being torn down.
    stopTimer();

    if (feed != nullptr)
        feed->removeListener (this);
}

juce::Path BlenderVisualizer::jarShape (juce::Rectangle<float> bounds)
{
    return jar::outline (jar::innerArea (bounds));
}

void BlenderVisualizer::mouseDown (const juce::MouseEvent& event)
{
    // Only right clicks are handed on to the parent, translated into its coordinates; other clicks
    // are ignored.
    if (! event.mods.isRightButtonDown())
        return;

    if (auto* parent = getParentComponent())
        parent->mouseDown (event.getEventRelativeTo (parent));
}

void BlenderVisualizer::resized()
{
    repaint();
}

juce::Rectangle<int> BlenderVisualizer::getLiquidArea() const
{
    return jar::innerArea (getLocalBounds().toFloat()).getSmallestIntegerContainer();
}

juce::Rectangle<float> BlenderVisualizer::getOpaqueArea() const
{
    // The widest upright rectangle inside the jar's slanted walls.
    const auto inner = jar::innerArea (getLocalBounds().toFloat());
    // `jar::taper` is inset from both sides, so the rectangle clears the slanted walls for the
    // jar's full height.
    return juce::Rectangle<float> (inner.getX() + jar::taper, inner.getY(), inner.getWidth() - 2.0f * jar::taper, inner.getHeight())
        .reduced (1.0f);
}

void BlenderVisualizer::setTurbo (bool active, float amount) noexcept
{
    turboActive = active;
    turboAmount = amount;
}

void BlenderVisualizer::prepareVisualization (const VizData::Frame& frame)
{
    waveform.takeFrame (frame);
}

void BlenderVisualizer::decayPulse() noexcept
{
    if (pulse > 0.0f)
        pulse -= pulseStep;

    captions.fade();
}

void BlenderVisualizer::renderVisualization (const VizData::Frame& frame)
{
    lastFrameMs = juce::Time::getMillisecondCounter();
    spectrogram.takeFrame (frame);

    decayPulse();

    bool signal = false;

    // The scan stops at the first loud bin and covers only the first `fftSize` entries, because
    // the rest are zeros.
    for (int i = 0; i < VizData::fftSize && ! signal; ++i)
        signal = std::abs (frame[(size_t) i]) > signalThreshold;

    // With turbo off the speed is 1.0; with amount 0.5 it is 2.0; with turbo on but amount 0 or
    // less it is 1.5.
    const float speedFactor = ! turboActive ? 1.0f
                            : turboAmount > 0.0f ? 1.0f + 2.0f * turboAmount
                                                 : 1.5f;
    bubbles.update (signal, speedFactor);
    repaint (getLiquidArea());
}

void BlenderVisualizer::triggerPulse (const juce::String& text)
{
    pulse = 1.0f;
    captions.show (text);

    // Without audio no frames arrive to fade the flash, so a timer does it meanwhile.
    startTimer (idleDecayIntervalMs);
    // The timer stops itself in `timerCallback` once the pulse and the caption have both faded.
    repaint (getLiquidArea());
}

void BlenderVisualizer::holdCaption (const juce::String& text)
{
    // A repaint happens only when the caption layer reports that something changed.
    if (captions.hold (text))
        repaint (getLiquidArea());
}

void BlenderVisualizer::releaseCaption()
{
    // Without audio no frames arrive to fade it, so a timer does it meanwhile.
    if (captions.release())
        startTimer (idleDecayIntervalMs);
}

void BlenderVisualizer::setResponse (std::vector<float> decibels)
{
    responsePlot.set (std::move (decibels));

    if (responsePlot.isShown())
        repaint (getLiquidArea());
}

void BlenderVisualizer::setTarget (std::vector<float> decibels)
{
    responsePlot.setTarget (std::move (decibels));

    if (responsePlot.isShown())
        repaint (getLiquidArea());
}

void BlenderVisualizer::showResponse (bool shouldShow)
{
    if (responsePlot.show (shouldShow))
        repaint (getLiquidArea());
}

void BlenderVisualizer::setStatus (const juce::String& text)
{
    if (captions.setStatus (text))
        repaint (getLiquidArea());
}

void BlenderVisualizer::timerCallback()
{
    // Both values spent means nothing is left to fade, so the timer shuts off until the next
    // trigger or release.
    if (pulse <= 0.0f && captions.getLife() <= 0.0f)
    {
        stopTimer();
        return;
    }

    // The unsigned subtraction still gives the right gap when the millisecond counter wraps.
    if (juce::Time::getMillisecondCounter() - lastFrameMs > feedSilentAfterMs)
    {
        decayPulse();
        repaint (getLiquidArea());
    }
}

void BlenderVisualizer::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto inner = jar::innerArea (bounds);

    const juce::Graphics::ScopedSaveState clipState (g);
    g.reduceClipRegion (jarShape (bounds));

    // The waveform is drawn with the colour of the previous paint, one hue step behind the fill.
    const auto previousTint = tint;

    // At 0.001 per paint the hue takes 1000 paints to go round; full turbo (0.005) takes 200.
    const float hueStep = turboActive ? 0.001f + 0.004f * turboAmount : 0.001f;
    hue = hue + hueStep;
    // This keeps the hue in [0, 1).
    hue -= std::floor (hue);

    const float saturation = turboActive ? 0.8f + 0.1f * turboAmount : 0.8f;
    const float brightness = turboActive ? 0.9f + 0.1f * turboAmount : 0.9f;
    tint = juce::Colour::fromHSV (hue, saturation, brightness, liquidAlpha);

    // With the spectrogram alone, the tint is blended in as the spectrogram paints, in a single
    // pass.
    if (showSpectrogram && ! showWaveform)
    {
        // The liquid's colour laid over the spectrum in the same pass.
        spectrogram.paint (g, inner, tint);
    }
    else
    {
        if (showSpectrogram)
            spectrogram.paint (g, inner, juce::Colours::transparentBlack);

        if (showWaveform)
            waveform.paint (g, inner, previousTint);

        // The fill stays translucent over the spectrum and is fully opaque when there is no
        // spectrum.
        g.setColour (showSpectrogram ? tint : tint.withAlpha (1.0f));
        g.fillRect (inner);
    }

    if (pulse > 0.0f)
        paintFlash (g, inner);

    // Layers painted later lie on top, so bubbles cover the status line and the status covers the
    // curve.
    captions.paintCaption (g, inner);
    responsePlot.paint (g, inner);
    captions.paintStatus (g, inner);
    bubbles.paint (g, inner);
}

void BlenderVisualizer::paintFlash (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    // A flash that rises from the blades and a ring that spreads as it fades.
    const float p = juce::jlimit (0.0f, 1.0f, pulse);
    // The flash's centre sits 10% of the jar's height above its bottom.
    const auto centre = juce::Point<float> (inner.getCentreX(), inner.getBottom() - 0.1f * inner.getHeight());
    // At p = 1 the glow reaches 0.35 of the width; as p falls to 0 it grows to the full width.
    const float reach = inner.getWidth() * (0.35f + 0.65f * (1.0f - p));

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.55f * p), centre,
                                             juce::Colours::white.withAlpha (0.0f), centre.translated (reach, 0.0f),
                                             true));
    g.fillRect (inner);

    // At p = 1 the ring's radius is 12 px; at p = 0 in a 180 px jar it is 0.9 × 180 + 12 = 174 px.
    const float ring = inner.getWidth() * 0.9f * (1.0f - p) + 12.0f;
    g.setColour (juce::Colours::white.withAlpha (0.6f * p));
    // The ellipse is 0.9 of its width tall, so the ring looks flattened, as if lying on the jar's
    // floor.
    g.drawEllipse (centre.x - ring, centre.y - 0.45f * ring, 2.0f * ring, 0.9f * ring, 3.0f);
}
} // namespace pelmoria
