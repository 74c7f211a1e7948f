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

juce::Rectangle<int> BlenderVisualizer::getLiquidArea() const
{
    const auto a = innerArea (getLocalBounds().toFloat());
    return juce::Rectangle<float> (a.x0, a.y0, a.iw, a.ih).getSmallestIntegerContainer();
}

juce::Rectangle<float> BlenderVisualizer::getOpaqueArea() const
{
    // The widest upright rectangle inside the jar's slanted walls.
    const auto a = innerArea (getLocalBounds().toFloat());
    return juce::Rectangle<float> (a.x0 + 24.0f, a.y0, a.iw - 48.0f, a.ih).reduced (1.0f);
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

    repaint (getLiquidArea());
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
    repaint (getLiquidArea());
}

void BlenderVisualizer::holdCaption (const juce::String& text)
{
    if (captionHeld && text == caption)
        return;

    caption = text;
    captionLife = text.isNotEmpty() ? 1.0f : 0.0f;
    captionHeld = text.isNotEmpty();
    repaint (getLiquidArea());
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
        repaint (getLiquidArea());
}

void BlenderVisualizer::showResponse (bool shouldShow)
{
    if (shouldShow == responseShown)
        return;

    responseShown = shouldShow;
    repaint (getLiquidArea());
}

void BlenderVisualizer::setStatus (const juce::String& text)
{
    if (text == status)
        return;

    status = text;
    repaint (getLiquidArea());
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
        repaint (getLiquidArea());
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

    const float hueStep = turboActive ? 0.001f + 0.004f * turboAmount : 0.001f;
    hue = hue + hueStep;
    hue -= std::floor (hue);

    const float saturation = turboActive ? 0.8f + 0.1f * turboAmount : 0.8f;
    const float brightness = turboActive ? 0.9f + 0.1f * turboAmount : 0.9f;
    tint = juce::Colour::fromHSV (hue, saturation, brightness, liquidAlpha);

    if (showSpectrogram && ! showWaveform)
    {
        // The liquid's colour laid over the spectrum in the same pass.
        paintSpectrogram (g, inner, tint);
    }
    else
    {
        if (showSpectrogram)
            paintSpectrogram (g, inner, juce::Colours::transparentBlack);

        if (showWaveform)
            paintWaveform (g, inner, previousTint);

        g.setColour (showSpectrogram ? tint : tint.withAlpha (1.0f));
        g.fillRect (inner);
    }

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

void BlenderVisualizer::paintSpectrogram (juce::Graphics& g, juce::Rectangle<float> inner, juce::Colour over)
{
    // Kept at the physical pixels it covers (a zoomed editor's, in eighths), so that every
    // frame copies it to the screen rather than resampling it.
    const float scale = std::max (1.0f, std::round (g.getInternalContext().getPhysicalPixelScaleFactor() * 8.0f) / 8.0f);
    const int width = juce::roundToInt (inner.getWidth() * scale);
    const int height = juce::roundToInt (inner.getHeight() * scale);

    if (width <= 0 || height <= 0)
        return;

    if (spectrogram.getWidth() != width || spectrogram.getHeight() != height)
    {
        spectrogram = juce::Image (juce::Image::RGB, width, height, true);
        spectrogramHead = width - 1;
        spectrogramScroll = 0.0f;
    }

    // Drawn opaque, its colours already at 80 %: the same picture as drawing it at 80 %
    // opacity over the dark editor (within a few levels), at the cost of a copy.

    // The history is a ring of columns: the newest is written over the oldest and the
    // ring is drawn from there, which scrolls it left without moving pixels. A frame
    // scrolls it by one of the editor's pixels: as many of the image's columns as that covers.
    spectrogramScroll += scale;
    const int columns = juce::jlimit (1, width, (int) spectrogramScroll);
    spectrogramScroll = std::max (0.0f, spectrogramScroll - (float) columns);

    float largest = 0.00001f;

    for (int i = 0; i < VizData::fftSize / 2; ++i)
        largest = std::max (largest, spectrum[(size_t) i]);

    for (int column = 0; column < columns; ++column)
    {
        spectrogramHead = (spectrogramHead + 1) % width;
        const juce::Image::BitmapData pixels (spectrogram, spectrogramHead, 0, 1, height, juce::Image::BitmapData::readWrite);

        if (column > 0) // the same column again, a pixel on
        {
            const juce::Image::BitmapData previous (spectrogram, (spectrogramHead + width - 1) % width, 0, 1, height,
                                                    juce::Image::BitmapData::readOnly);

            for (int i = 1; i < height; ++i)
                pixels.setPixelColour (0, i, previous.getPixelColour (0, i));

            continue;
        }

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

    const auto x = (float) juce::roundToInt (inner.getX()), y = (float) juce::roundToInt (inner.getY());
    const int older = width - 1 - spectrogramHead; // columns after the newest: the oldest ones

    // Image pixels onto physical pixels: a copy, whatever fraction of a pixel the editor's
    // zoom leaves the jar at.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    if (over.getAlpha() > 0)
    {
        composeLiquid (over, columns);
        g.drawImageTransformed (liquid, juce::AffineTransform::scale (1.0f / scale).translated (x, y));
        return;
    }

    const auto place = [&] (int firstColumn, int count, int at)
    {
        g.drawImageTransformed (spectrogram.getClippedImage ({ firstColumn, 0, count, height }),
                                juce::AffineTransform::translation ((float) at, 0.0f).scaled (1.0f / scale).translated (x, y));
    };

    if (older > 0)
        place (spectrogramHead + 1, older, 0);

    place (0, spectrogramHead + 1, older);
}

namespace
{
// out[k] = a[k] + b[k] over bytes; sums never exceed 255 here.
void addBytes (uint8_t* __restrict out, const uint8_t* __restrict a, const uint8_t* __restrict b, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        out[k] = (uint8_t) (a[k] + b[k]);
}
} // namespace

void BlenderVisualizer::composeLiquid (juce::Colour over, int newColumns)
{
    // Blending a colour of alpha A over a pixel keeps (256 - A) / 256 of each of its
    // components and adds the colour's premultiplied ones. The kept part of every column is
    // worked out once, when the column is written (in `shaded`); each frame only adds the
    // colour: the very pixels a fill of that colour over the spectrum would give.
    const int width = spectrogram.getWidth(), height = spectrogram.getHeight();
    const auto keep = (uint32_t) (256 - over.getAlpha());

    const auto shade = [&] (int firstColumn, int count)
    {
        const juce::Image::BitmapData raw (spectrogram, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData kept (shaded, juce::Image::BitmapData::writeOnly);
        const auto part = [keep] (uint8_t v) { return (uint8_t) (((uint32_t) v * keep) >> 8); };

        for (int row = 0; row < height; ++row)
        {
            const auto* from = reinterpret_cast<const juce::PixelRGB*> (raw.getLinePointer (row));
            auto* to = reinterpret_cast<juce::PixelRGB*> (kept.getLinePointer (row));

            for (int c = firstColumn; c < firstColumn + count; ++c)
                to[c].setARGB (255, part (from[c].getRed()), part (from[c].getGreen()), part (from[c].getBlue()));
        }
    };

    if (shaded.getWidth() != width || shaded.getHeight() != height || shadedKeep != keep)
    {
        shaded = juce::Image (juce::Image::RGB, width, height, false);
        liquid = juce::Image (juce::Image::RGB, width, height, false);
        tintRow.resize ((size_t) width * 3);
        shadedKeep = keep;
        shade (0, width);
    }
    else
    {
        for (int i = newColumns - 1; i >= 0; --i)
            shade ((spectrogramHead - i + width) % width, 1);
    }

    // The colour's premultiplied components, one pixel's worth after another.
    const auto colour = over.getPixelARGB();

    for (int i = 0; i < width; ++i)
        reinterpret_cast<juce::PixelRGB*> (tintRow.data())[i].setARGB (255, colour.getRed(), colour.getGreen(), colour.getBlue());

    const int older = width - 1 - spectrogramHead; // oldest first, at the left
    const juce::Image::BitmapData kept (shaded, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (liquid, juce::Image::BitmapData::writeOnly);
    const int stride = kept.pixelStride;

    for (int row = 0; row < height; ++row)
    {
        const auto* from = kept.getLinePointer (row);
        auto* to = out.getLinePointer (row);
        addBytes (to, from + (spectrogramHead + 1) * stride, tintRow.data(), older * stride);
        addBytes (to + older * stride, from, tintRow.data(), (spectrogramHead + 1) * stride);
    }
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
