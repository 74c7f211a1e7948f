#include "Spectrogram.h"

#include <algorithm>
#include <cmath>

namespace pelmoria
{
namespace
{
constexpr float spectrogramOpacity = 0.8f;

// out[k] = a[k] + b[k] over bytes; sums never exceed 255 here.
void addBytes (uint8_t* __restrict out, const uint8_t* __restrict a, const uint8_t* __restrict b, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        out[k] = (uint8_t) (a[k] + b[k]);
}
} // namespace

void Spectrogram::takeFrame (const VizData::Frame& frame) noexcept
{
    std::copy (frame.begin(), frame.begin() + VizData::fftSize, spectrum.begin());
}

void Spectrogram::paint (juce::Graphics& g, juce::Rectangle<float> inner, juce::Colour over)
{
    // Kept at the physical pixels it covers (a zoomed editor's, in eighths), so that every
    // frame copies it to the screen rather than resampling it.
    const float scale = std::max (1.0f, std::round (g.getInternalContext().getPhysicalPixelScaleFactor() * 8.0f) / 8.0f);
    const int width = juce::roundToInt (inner.getWidth() * scale);
    const int height = juce::roundToInt (inner.getHeight() * scale);

    if (width <= 0 || height <= 0)
        return;

    if (history.getWidth() != width || history.getHeight() != height)
    {
        history = juce::Image (juce::Image::RGB, width, height, true);
        head = width - 1;
        scroll = 0.0f;
    }

    // Drawn opaque, its colours already at 80 %: the same picture as drawing it at 80 %
    // opacity over the dark editor (within a few levels), at the cost of a copy.

    // The history is a ring of columns: the newest is written over the oldest and the
    // ring is drawn from there, which scrolls it left without moving pixels. A frame
    // scrolls it by one of the editor's pixels: as many of the image's columns as that covers.
    scroll += scale;
    const int columns = juce::jlimit (1, width, (int) scroll);
    scroll = std::max (0.0f, scroll - (float) columns);

    float largest = 0.00001f;

    for (int i = 0; i < VizData::fftSize / 2; ++i)
        largest = std::max (largest, spectrum[(size_t) i]);

    for (int column = 0; column < columns; ++column)
    {
        head = (head + 1) % width;
        const juce::Image::BitmapData pixels (history, head, 0, 1, height, juce::Image::BitmapData::readWrite);

        if (column > 0) // the same column again, a pixel on
        {
            const juce::Image::BitmapData previous (history, (head + width - 1) % width, 0, 1, height,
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
    const int older = width - 1 - head; // columns after the newest: the oldest ones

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
        g.drawImageTransformed (history.getClippedImage ({ firstColumn, 0, count, height }),
                                juce::AffineTransform::translation ((float) at, 0.0f).scaled (1.0f / scale).translated (x, y));
    };

    if (older > 0)
        place (head + 1, older, 0);

    place (0, head + 1, older);
}

void Spectrogram::composeLiquid (juce::Colour over, int newColumns)
{
    // Blending a colour of alpha A over a pixel keeps (256 - A) / 256 of each of its
    // components and adds the colour's premultiplied ones. The kept part of every column is
    // worked out once, when the column is written (in `shaded`); each frame only adds the
    // colour: the very pixels a fill of that colour over the spectrum would give.
    const int width = history.getWidth(), height = history.getHeight();
    const auto keep = (uint32_t) (256 - over.getAlpha());

    const auto shade = [&] (int firstColumn, int count)
    {
        const juce::Image::BitmapData raw (history, juce::Image::BitmapData::readOnly);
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
            shade ((head - i + width) % width, 1);
    }

    // The colour's premultiplied components, one pixel's worth after another.
    const auto colour = over.getPixelARGB();

    for (int i = 0; i < width; ++i)
        reinterpret_cast<juce::PixelRGB*> (tintRow.data())[i].setARGB (255, colour.getRed(), colour.getGreen(), colour.getBlue());

    const int older = width - 1 - head; // oldest first, at the left
    const juce::Image::BitmapData kept (shaded, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (liquid, juce::Image::BitmapData::writeOnly);
    const int stride = kept.pixelStride;

    for (int row = 0; row < height; ++row)
    {
        const auto* from = kept.getLinePointer (row);
        auto* to = out.getLinePointer (row);
        addBytes (to, from + (head + 1) * stride, tintRow.data(), older * stride);
        addBytes (to + older * stride, from, tintRow.data(), (head + 1) * stride);
    }
}
} // namespace pelmoria
