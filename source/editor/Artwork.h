#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelmoria
{
/** A compiled-in image by its resource name (such as "blender_front_png"), decoded once
    through the image cache; an invalid image for an unknown name. */
juce::Image artwork (const char* resourceName);

/** The same image resampled to a size, once per call (do it when a control is built). */
juce::Image artwork (const char* resourceName, int width, int height);
} // namespace pelmoria
