/*
 * Loads compiled-in images by resource name through the image cache and draws them crisply on
 * scaled contexts. ScaledArtwork keeps the picture at its size in editor coordinates. At a
 * physical scale above 1 it draws a cached copy resampled from the twice-size resource, or from
 * the picture itself, and rebuilds that copy only when the target pixel size changes.
 */
#include "Artwork.h"

#include "PelmoriaRes.h"

#include <cmath>

namespace pelmoria
{
juce::Image artwork (const char* resourceName)
{
    int size = 0;
    const auto* data = res::getNamedResource (resourceName, size);

    // An unknown name or an empty resource yields a null image, which callers test with isValid.
    if (data == nullptr || size <= 0)
        return {};

    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image artwork (const char* resourceName, int width, int height)
{
    const auto image = artwork (resourceName);
    return image.isValid() ? image.rescaled (width, height) : image;
}

juce::Image doubleSizeArtwork (const char* resourceName)
{
    const juce::String name (resourceName);

    // The name swap works like this: "large_knob_png" drops its last 4 characters to become
    // "large_knob", then gains "_2x_png".
    if (name.endsWith ("_png"))
    {
        const auto doubleName = name.dropLastCharacters (4) + "_2x_png";

        if (auto image = artwork (doubleName.toRawUTF8()); image.isValid())
            return image;
    }

    return artwork (resourceName);
}

float physicalScale (juce::Graphics& g)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The scale is rounded to eighths, so 1.27 becomes 10/8 = 1.25, and anything below 1 counts as
    // 1.
    return std::max (1.0f, std::round (s * 8.0f) / 8.0f);
}

//==============================================================================
ScaledArtwork::ScaledArtwork (const char* resourceName, int width, int height)
    : name (resourceName),
      picture (width > 0 && height > 0 ? artwork (resourceName, width, height) : artwork (resourceName))
{
}

ScaledArtwork::ScaledArtwork (juce::Image image, const char* detailName) : name (detailName), picture (std::move (image)) {}

void ScaledArtwork::draw (juce::Graphics& g, juce::Rectangle<float> area, juce::RectanglePlacement placement)
{
    if (! picture.isValid())
        return;

    const float scale = physicalScale (g);

    if (scale <= 1.0f)
    {
        g.drawImage (picture, area, placement);
        return;
    }

    // target is the placed rectangle in editor coordinates, and its pixel size is that size times
    // the scale. For example, 100x50 at a scale of 1.5 gives 150x75, and never less than 1x1.
    const auto target = placement.appliedTo (picture.getBounds().toFloat(), area);
    const int w = std::max (1, juce::roundToInt (target.getWidth() * scale));
    const int h = std::max (1, juce::roundToInt (target.getHeight() * scale));

    // The resampled copy is kept while the physical size stays the same, so repaints at the same
    // zoom do no resampling.
    if (physical.getWidth() != w || physical.getHeight() != h)
    {
        // The twice-size picture is decoded only once an editor is zoomed.
        if (! detailed.isValid())
            detailed = name != nullptr ? doubleSizeArtwork (name) : picture;

        physical = detailed.rescaled (w, h, juce::Graphics::highResamplingQuality);
    }

    g.drawImage (physical, target);
}
} // namespace pelmoria
