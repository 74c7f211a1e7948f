#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelmoria
{
/** A compiled-in image by its resource name (such as "blender_front_png"), decoded once
    through the image cache; an invalid image for an unknown name. */
juce::Image artwork (const char* resourceName);

/** The same image resampled to a size, once per call (do it when a control is built). */
juce::Image artwork (const char* resourceName, int width, int height);

/** The picture rendered at twice its size ("large_knob_png" -> "large_knob_2x_png"), or the
    picture itself where there is no such rendering. */
juce::Image doubleSizeArtwork (const char* resourceName);

/** How many physical pixels one of the context's pixels covers where it draws (above 1 in a
    zoomed editor or on a scaled screen), in steps of an eighth so that caches made for it are
    not rebuilt for rounding noise; never below 1. */
float physicalScale (juce::Graphics& g);

/** A picture drawn at a fixed size in the editor's own coordinates and crisp at any zoom.
    Where the context covers one physical pixel per pixel it draws exactly as
    `Graphics::drawImage (picture, area, placement)`; where it covers more, it draws the
    twice-size rendering, resampled once to the physical pixels it covers and kept until the
    scale or the size changes, so a zoomed editor shows the drawing's own detail. */
class ScaledArtwork
{
public:
    ScaledArtwork() = default;

    /** The picture by resource name, at its own size or resampled to width x height. */
    explicit ScaledArtwork (const char* resourceName, int width = 0, int height = 0);

    /** A picture made elsewhere; zoomed, it is drawn from the named resource's twice-size
        rendering, or without a name from itself. */
    explicit ScaledArtwork (juce::Image picture, const char* detailName = nullptr);

    bool isValid() const noexcept { return picture.isValid(); }
    int getWidth() const noexcept { return picture.getWidth(); }
    int getHeight() const noexcept { return picture.getHeight(); }

    /** The picture at its size in the editor's coordinates (what 100 % draws). */
    const juce::Image& getImage() const noexcept { return picture; }

    void draw (juce::Graphics& g, juce::Rectangle<float> area,
               juce::RectanglePlacement placement = juce::RectanglePlacement::stretchToFit);

private:
    const char* name = nullptr; // a resource name lives as long as the program
    juce::Image picture, detailed, physical;
};
} // namespace pelmoria
