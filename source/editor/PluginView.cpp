#include "PluginView.h"

#include "Artwork.h"

#include "analysis/BlenderVisualizer.h"
#include "core/settings/ParameterIDs.h"
#include "core/Processor.h"

namespace pelmoria
{
PluginView::PluginView (ViewHost& h) : host (h), processor (h.getProcessor())
{
    setOpaque (false);

    visualizer = host.getVisualizer();

    if (visualizer != nullptr)
        addAndMakeVisible (visualizer);

    PluginView::rebindToState();
    setSize (panelWidth, panelHeight);
}

PluginView::~PluginView() = default;

PluginView::TurboMirror::TurboMirror (PluginView& o) : owner (o)
{
    enabled.addListener (this);
    drive.addListener (this);
}

PluginView::TurboMirror::~TurboMirror()
{
    enabled.removeListener (this);
    drive.removeListener (this);
}

void PluginView::TurboMirror::sync()
{
    if (owner.visualizer == nullptr)
        return;

    owner.visualizer->setTurbo ((bool) enabled.getValue(), (float) drive.getValue() / TurboState::maxDrive);
}

void referIfDifferent (juce::Value& value, const juce::Value& source)
{
    if (! value.refersToSameSourceAs (source))
        value.referTo (source);
}

void PluginView::rebindToState()
{
    referIfDifferent (turboMirror.enabled, processor.getParameterState().getParameterAsValue (ids::turboEnabled));
    referIfDifferent (turboMirror.drive, processor.getParameterState().getParameterAsValue (ids::turboDrive));
    turboMirror.sync();
}

void PluginView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        host.showContextMenu (event.getScreenPosition());
    else
        host.focusKeys(); // so the keys work after a click anywhere on the face
}

namespace
{
// A cached half at its logical place: copied pixel for pixel at 100 %, scaled down into the
// same area when it was made for more pixels.
void drawHalf (juce::Graphics& g, const juce::Image& half, int y, int width, int height)
{
    if (half.getWidth() == width && half.getHeight() == height)
        g.drawImageAt (half, 0, y);
    else
        g.drawImage (half, 0, y, width, height, 0, 0, half.getWidth(), half.getHeight());
}
} // namespace

juce::RectangleList<int> PluginView::inkedArea (const juce::Image& image, int width, int height)
{
    // In tiles of the panel's pixels: a tile holding any pixel that is not fully clear is
    // inked; runs of inked tiles along a row become one rectangle. Tile edges lie on whole
    // pixels of a picture made at any scale in eighths.
    constexpr int tile = 8;
    juce::RectangleList<int> ink;

    if (! image.isValid() || width <= 0 || height <= 0)
        return ink;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const double sx = (double) image.getWidth() / width, sy = (double) image.getHeight() / height;

    const auto inked = [&] (int tx, int ty)
    {
        const int x0 = (int) std::floor (tx * tile * sx), x1 = std::min (image.getWidth(), (int) std::ceil ((tx + 1) * tile * sx));
        const int y0 = (int) std::floor (ty * tile * sy), y1 = std::min (image.getHeight(), (int) std::ceil ((ty + 1) * tile * sy));

        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pixels.getPixelColour (x, y).getAlpha() != 0)
                    return true;

        return false;
    };

    const int columns = (width + tile - 1) / tile, rows = (height + tile - 1) / tile;

    for (int ty = 0; ty < rows; ++ty)
    {
        for (int tx = 0; tx < columns;)
        {
            if (! inked (tx, ty))
            {
                ++tx;
                continue;
            }

            const int first = tx++;

            while (tx < columns && inked (tx, ty))
                ++tx;

            ink.addWithoutMerging (juce::Rectangle<int>::leftTopRightBottom (first * tile, ty * tile, tx * tile, (ty + 1) * tile)
                                       .getIntersection ({ width, height }));
        }
    }

    return ink;
}

const juce::Image& PluginView::artworkHalf (bool upper, float scale)
{
    // Zoomed, from the picture rendered at twice the size: the drawing's own detail.
    const auto image = scale > 1.0f ? doubleSizeArtwork (backgroundName()) : artwork (backgroundName());
    const int W = image.isValid() ? image.getWidth() : 0;
    const int H = image.isValid() ? image.getHeight() : 0;
    const int w = getWidth(), h = getHeight();

    // The artwork is scaled to the panel once and then blitted: painting at animation
    // rate never resamples the large picture.
    if (W != cachedArtworkWidth || H != cachedArtworkHeight || w != cachedPanelWidth || h != cachedPanelHeight
        || scale != cachedScale)
    {
        cachedScale = scale;
        cachedArtworkWidth = W;
        cachedArtworkHeight = H;
        cachedPanelWidth = w;
        cachedPanelHeight = h;
        halves[0] = {};
        halves[1] = {};

        if (W > 0 && H > 0 && w > 0 && h / 2 > 0)
        {
            for (int i = 0; i < 2; ++i)
            {
                // The lower half lies behind everything: it is composed over the editor's
                // background once, into an opaque image that is copied rather than blended.
                const bool lower = i == 1;
                halves[i] = juce::Image (lower ? juce::Image::RGB : juce::Image::ARGB, juce::roundToInt ((float) w * scale),
                                         juce::roundToInt ((float) (h / 2) * scale), true);
                juce::Graphics g (halves[i]);
                g.addTransform (juce::AffineTransform::scale ((float) halves[i].getWidth() / (float) w,
                                                              (float) halves[i].getHeight() / (float) (h / 2)));

                if (lower)
                {
                    const juce::Graphics::ScopedSaveState state (g);
                    g.setOrigin (0, -(h / 2));
                    host.paintViewBackground (g, h);
                }

                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.drawImage (image, 0, 0, w, h / 2, 0, lower ? H / 2 : 0, W, H / 2);
            }

            upperInk = inkedArea (halves[0], w, h / 2);
        }
    }

    return halves[upper ? 0 : 1];
}

void PluginView::paint (juce::Graphics& g)
{
    if (! g.getClipBounds().intersects (juce::Rectangle<int> (0, getHeight() / 2, getWidth(), getHeight() - getHeight() / 2)))
        return;

    if (const auto& lower = artworkHalf (false, physicalScale (g)); lower.isValid())
        drawHalf (g, lower, getHeight() / 2, getWidth(), getHeight() / 2);
}

void PluginView::paintOverChildren (juce::Graphics& g)
{
    if (const auto& upper = artworkHalf (true, physicalScale (g)); upper.isValid())
    {
        // Most of it is the jar's clear glass over the liquid, repainted at animation rate:
        // only where it has ink is it blended, piece by piece, each piece a copy of the
        // picture's own pixels where it was made at a scale in eighths.
        const int w = getWidth(), h = getHeight() / 2;
        const double rx = (double) upper.getWidth() / (double) w, ry = (double) upper.getHeight() / (double) h;
        const auto inEighths = [] (double r) { return r * 8.0 == std::floor (r * 8.0); };

        if (rx == ry && inEighths (rx))
        {
            const auto clip = g.getClipBounds();

            for (const auto& r : upperInk)
                if (r.intersects (clip))
                    g.drawImage (upper, r.getX(), r.getY(), r.getWidth(), r.getHeight(), juce::roundToInt (r.getX() * rx),
                                 juce::roundToInt (r.getY() * ry), juce::roundToInt (r.getWidth() * rx),
                                 juce::roundToInt (r.getHeight() * ry));
        }
        else
        {
            // Resampled: clipped a pixel wide of the ink, so the edges lose nothing.
            juce::RectangleList<int> around;

            for (const auto& r : upperInk)
                around.add (r.expanded (1));

            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (around);
            drawHalf (g, upper, 0, w, h);
        }
    }
}
} // namespace pelmoria
