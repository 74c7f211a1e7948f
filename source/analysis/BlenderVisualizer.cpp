#include "BlenderVisualizer.h"

#include <cmath>

namespace pelmoria
{
namespace
{
constexpr float signalThreshold = 0.0001f;
constexpr float pulseStep = 0.05f;
constexpr float liquidAlpha = 178.0f / 255.0f;
constexpr float captionStep = 1.0f / 72.0f;      // about three seconds at 24 frames a second
constexpr float heldCaptionStep = 1.0f / 36.0f;  // about 1.5 s once a control is let go
constexpr int idleDecayIntervalMs = 41;
constexpr juce::uint32 feedSilentAfterMs = 120;
constexpr float spectrogramOpacity = 0.8f;

struct Inner
{
    float x0, y0, iw, ih;
};

Inner innerArea (juce::Rectangle<float> b) noexcept
{
    return { 0.1f * b.getWidth(), 0.1f * b.getHeight(), 0.8f * b.getWidth(), 0.8f * b.getHeight() };
}
} // namespace

BlenderVisualizer::BlenderVisualizer (VizData* f) : feed (f)
{
    rng.setSeedRandomly();
    bubbles.reserve (maxBubbles);
    waveform.clear();

    if (feed != nullptr)
        feed->addListener (this);

    setSize (200, 200);
}

BlenderVisualizer::~BlenderVisualizer()
{
    stopTimer();

    if (feed != nullptr)
        feed->removeListener (this);
}

juce::Path BlenderVisualizer::jarShape (juce::Rectangle<float> bounds)
{
    const auto a = innerArea (bounds);
    juce::Path jar;
    jar.startNewSubPath (a.x0, a.y0);
    jar.lineTo (a.x0 + a.iw, a.y0);
    jar.lineTo (a.x0 + a.iw - 24.0f, a.y0 + a.ih);
    jar.lineTo (a.x0 + 24.0f, a.y0 + a.ih);
    jar.closeSubPath();
    return jar;
}

void BlenderVisualizer::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        return;

    if (auto* parent = getParentComponent())
        parent->mouseDown (event.getEventRelativeTo (parent));
}

void BlenderVisualizer::resized()
{
    repaint();
}

void BlenderVisualizer::prepareVisualization (const VizData::Frame& frame)
{
    waveform.copyFrom (0, 0, frame.data(), VizData::fftSize);
}

void BlenderVisualizer::decayPulse() noexcept
{
    if (pulse > 0.0f)
        pulse -= pulseStep;

    if (captionLife > 0.0f && ! captionHeld)
    {
        captionLife = std::max (0.0f, captionLife - captionFade);

        if (captionLife == 0.0f)
            caption.clear();
    }
}

void BlenderVisualizer::renderVisualization (const VizData::Frame& frame)
{
    lastFrameMs = juce::Time::getMillisecondCounter();
    std::copy (frame.begin(), frame.begin() + VizData::fftSize, spectrum.begin());

    decayPulse();

    bool signal = false;

    for (int i = 0; i < VizData::fftSize && ! signal; ++i)
        signal = std::abs (frame[(size_t) i]) > signalThreshold;

    const float speedFactor = ! turboActive ? 1.0f
                            : turboAmount > 0.0f ? 1.0f + 2.0f * turboAmount
                                                 : 1.5f;

    for (auto& b : bubbles)
    {
        b.alpha = 1.0f;
        b.y -= b.speed * speedFactor;

        if (b.y <= 0.0f)
        {
            if (signal)
            {
                const auto r1 = rng.nextFloat(), r2 = rng.nextFloat(), r3 = rng.nextFloat(), r4 = rng.nextFloat();
                b.x = r1;
                b.y = 1.0f + 0.2f * r2;
                b.speed = 0.001f + 0.004f * r3;
                b.size = 0.015f + 0.03f * r4;
            }
            else
            {
                b.alpha = 0.0f;
            }
        }
    }

    bubbles.erase (std::remove_if (bubbles.begin(), bubbles.end(), [] (const Bubble& b) { return b.alpha <= 0.0f; }),
                   bubbles.end());

    if (signal)
    {
        while (bubbles.size() < maxBubbles)
        {
            Bubble b;
            const auto r1 = rng.nextFloat(), r2 = rng.nextFloat(), r3 = rng.nextFloat(), r4 = rng.nextFloat();
            b.x = r1;
            b.y = -r2;
            b.speed = 0.002f + 0.005f * r3;
            b.size = 0.02f + 0.07f * r4;
            b.alpha = 1.0f;
            bubbles.push_back (b);
        }
    }

    repaint();
}

void BlenderVisualizer::triggerPulse (const juce::String& text)
{
    pulse = 1.0f;
    caption = text;
    captionLife = text.isNotEmpty() ? 1.0f : 0.0f;
    captionFade = captionStep;
    captionHeld = false;

    // Without audio no frames arrive to fade the flash, so a timer does it meanwhile.
    startTimer (idleDecayIntervalMs);
    repaint();
}

void BlenderVisualizer::holdCaption (const juce::String& text)
{
    if (captionHeld && text == caption)
        return;

    caption = text;
    captionLife = text.isNotEmpty() ? 1.0f : 0.0f;
    captionHeld = text.isNotEmpty();
    repaint();
}

void BlenderVisualizer::releaseCaption()
{
    if (! captionHeld)
        return;

    captionHeld = false;
    captionFade = heldCaptionStep;

    // Without audio no frames arrive to fade it, so a timer does it meanwhile.
    startTimer (idleDecayIntervalMs);
}

const std::vector<double>& BlenderVisualizer::responseFrequencies()
{
    static const std::vector<double> frequencies = []
    {
        std::vector<double> f (160);

        for (size_t i = 0; i < f.size(); ++i)
            f[i] = 20.0 * std::pow (1000.0, (double) i / (double) (f.size() - 1));

        return f;
    }();
    return frequencies;
}

void BlenderVisualizer::setResponse (std::vector<float> decibels)
{
    response = std::move (decibels);

    if (responseShown)
        repaint();
}

void BlenderVisualizer::showResponse (bool shouldShow)
{
    if (shouldShow == responseShown)
        return;

    responseShown = shouldShow;
    repaint();
}

void BlenderVisualizer::setStatus (const juce::String& text)
{
    if (text == status)
        return;

    status = text;
    repaint();
}

void BlenderVisualizer::timerCallback()
{
    if (pulse <= 0.0f && captionLife <= 0.0f)
    {
        stopTimer();
        return;
    }

    if (juce::Time::getMillisecondCounter() - lastFrameMs > feedSilentAfterMs)
    {
        decayPulse();
        repaint();
    }
}

void BlenderVisualizer::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto a = innerArea (bounds);
    const juce::Rectangle<float> inner (a.x0, a.y0, a.iw, a.ih);

    const juce::Graphics::ScopedSaveState clipState (g);
    g.reduceClipRegion (jarShape (bounds));

    const auto previousTint = tint;

    if (showSpectrogram)
        paintSpectrogram (g, inner);

    if (showWaveform)
        paintWaveform (g, inner, previousTint);

    const float hueStep = turboActive ? 0.001f + 0.004f * turboAmount : 0.001f;
    hue = hue + hueStep;
    hue -= std::floor (hue);

    const float saturation = turboActive ? 0.8f + 0.1f * turboAmount : 0.8f;
    const float brightness = turboActive ? 0.9f + 0.1f * turboAmount : 0.9f;
    tint = juce::Colour::fromHSV (hue, saturation, brightness, liquidAlpha);

    g.setColour (showSpectrogram ? tint : tint.withAlpha (1.0f));
    g.fillRect (inner);

    if (pulse > 0.0f || captionLife > 0.0f)
        paintPulse (g, inner);

    if (responseShown && response.size() == responseFrequencies().size())
        paintResponse (g, inner);

    if (status.isNotEmpty())
        paintStatus (g, inner);

    for (const auto& b : bubbles)
    {
        if (b.alpha <= 0.0f)
            continue;

        const float alpha = std::min (b.alpha, 1.0f);
        const float bx = a.x0 + b.x * a.iw;
        const float by = a.y0 + b.y * a.ih;
        const float d = b.size * a.iw;

        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.5f * alpha), bx + 0.45f * d, by + 0.45f * d,
                                                 juce::Colours::white.withAlpha (0.4f * alpha), bx + 0.9f * d, by + 0.9f * d,
                                                 true));
        g.fillEllipse (bx, by, d, d);

        g.setColour (juce::Colours::white.withAlpha (0.15f * alpha));
        g.fillEllipse (bx + 0.2f * d, by + 0.2f * d, 0.15f * d, 0.15f * d);
    }
}

void BlenderVisualizer::paintSpectrogram (juce::Graphics& g, juce::Rectangle<float> inner)
{
    const int width = juce::roundToInt (inner.getWidth());
    const int height = juce::roundToInt (inner.getHeight());

    if (width <= 0 || height <= 0)
        return;

    if (spectrogram.getWidth() != width || spectrogram.getHeight() != height)
    {
        spectrogram = juce::Image (juce::Image::RGB, width, height, true);
        spectrogramHead = width - 1;
    }

    // Drawn opaque, its colours already at 80 %: the same picture as drawing it at 80 %
    // opacity over the dark editor (within a few levels), at the cost of a copy.

    // The history is a ring of columns: the newest is written over the oldest and the
    // ring is drawn from there, which scrolls it left by one column without moving pixels.
    spectrogramHead = (spectrogramHead + 1) % width;

    float largest = 0.00001f;

    for (int i = 0; i < VizData::fftSize / 2; ++i)
        largest = std::max (largest, spectrum[(size_t) i]);

    {
        const juce::Image::BitmapData pixels (spectrogram, spectrogramHead, 0, 1, height, juce::Image::BitmapData::writeOnly);

        for (int i = 1; i < height; ++i)
        {
            const int bin = juce::jlimit (0, VizData::fftSize / 2,
                                          (int) (std::pow (1.0f - (float) i / (float) height, 0.2f) * (float) (VizData::fftSize / 2)));
            // Decibels below the loudest bin, over a 60 dB window: a linear scale would
            // show only the loudest partial and leave the rest of the column black.
            const float relative = spectrum[(size_t) bin] / largest;
            const float level = juce::jlimit (0.0f, 1.0f, 1.0f + juce::Decibels::gainToDecibels (relative, -60.0f) / 60.0f);
            pixels.setPixelColour (0, i, juce::Colour::fromHSV (level, 1.0f, spectrogramOpacity * level, 1.0f));
        }
    }

    const int x = juce::roundToInt (inner.getX()), y = juce::roundToInt (inner.getY());
    const int older = width - 1 - spectrogramHead; // columns after the newest: the oldest ones

    if (older > 0)
        g.drawImage (spectrogram, x, y, older, height, spectrogramHead + 1, 0, older, height);

    g.drawImage (spectrogram, x + older, y, spectrogramHead + 1, height, 0, 0, spectrogramHead + 1, height);
}

void BlenderVisualizer::paintWaveform (juce::Graphics& g, juce::Rectangle<float> inner, juce::Colour previousTint)
{
    const auto* samples = waveform.getReadPointer (0);
    const int n = waveform.getNumSamples();

    waveformPath.clear();
    waveformPath.preallocateSpace (3 * n + 1);

    for (int i = 0; i < n; ++i)
    {
        const float x = inner.getX() + inner.getWidth() * (float) i / (float) n;
        const float y = inner.getY() + 0.5f * inner.getHeight()
                      + 0.3f * inner.getHeight() * samples[i] * std::sin (0.1f * (float) i);

        if (i == 0)
            waveformPath.startNewSubPath (x, y);
        else
            waveformPath.lineTo (x, y);
    }

    g.setColour (previousTint.contrasting());
    g.strokePath (waveformPath, juce::PathStrokeType (2.0f));
}

void BlenderVisualizer::paintPulse (juce::Graphics& g, juce::Rectangle<float> inner)
{
    const float p = juce::jlimit (0.0f, 1.0f, pulse);

    if (p > 0.0f)
    {
        // A flash that rises from the blades and a ring that spreads as it fades.
        const auto centre = juce::Point<float> (inner.getCentreX(), inner.getBottom() - 0.1f * inner.getHeight());
        const float reach = inner.getWidth() * (0.35f + 0.65f * (1.0f - p));

        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.55f * p), centre,
                                                 juce::Colours::white.withAlpha (0.0f), centre.translated (reach, 0.0f),
                                                 true));
        g.fillRect (inner);

        const float ring = inner.getWidth() * 0.9f * (1.0f - p) + 12.0f;
        g.setColour (juce::Colours::white.withAlpha (0.6f * p));
        g.drawEllipse (centre.x - ring, centre.y - 0.45f * ring, 2.0f * ring, 0.9f * ring, 3.0f);
    }

    if (captionLife > 0.0f && caption.isNotEmpty())
    {
        const float alpha = juce::jlimit (0.0f, 1.0f, captionLife * 4.0f);
        const auto box = inner.withTrimmedTop (inner.getHeight() * 0.30f).withHeight (inner.getHeight() * 0.28f)
                             .reduced (inner.getWidth() * 0.08f, 0.0f);
        const auto text = caption.replaceCharacter ('_', ' ');

        const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 22.0f, juce::Font::bold);
        g.setFont (font);

        g.setColour (juce::Colours::black.withAlpha (0.45f * alpha));
        g.drawFittedText (text, box.toNearestInt().translated (1, 2), juce::Justification::centred, 2, 0.8f);
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.drawFittedText (text, box.toNearestInt(), juce::Justification::centred, 2, 0.8f);
    }
}

void BlenderVisualizer::paintStatus (juce::Graphics& g, juce::Rectangle<float> inner)
{
    // In the caption's style, smaller, low in the jar above the blades.
    const auto box = inner.withTrimmedTop (inner.getHeight() * 0.62f).withHeight (inner.getHeight() * 0.16f)
                         .reduced (inner.getWidth() * 0.1f, 0.0f).toNearestInt();
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::bold));
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawFittedText (status, box.translated (1, 1), juce::Justification::centred, 1, 0.8f);
    g.setColour (juce::Colours::white.withAlpha (0.95f));
    g.drawFittedText (status, box, juce::Justification::centred, 1, 0.8f);
}

void BlenderVisualizer::paintResponse (juce::Graphics& g, juce::Rectangle<float> inner)
{
    // 20 Hz to 20 kHz across the liquid, +16 dB just under the lid and -16 dB at the
    // blades, the 0 dB line faintly behind the curve.
    const auto area = inner.withTrimmedTop (inner.getHeight() * 0.2f).withTrimmedBottom (inner.getHeight() * 0.1f)
                          .reduced (inner.getWidth() * 0.04f, 0.0f);
    const auto y = [&area] (float db) { return area.getCentreY() - area.getHeight() * 0.5f * juce::jlimit (-16.0f, 16.0f, db) / 16.0f; };

    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawHorizontalLine (juce::roundToInt (area.getCentreY()), area.getX(), area.getRight());

    juce::Path path;

    for (size_t i = 0; i < response.size(); ++i)
    {
        const float x = area.getX() + area.getWidth() * (float) i / (float) (response.size() - 1);

        if (i == 0)
            path.startNewSubPath (x, y (response[i]));
        else
            path.lineTo (x, y (response[i]));
    }

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.strokePath (path, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (0xfffff3d6));
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace pelmoria
