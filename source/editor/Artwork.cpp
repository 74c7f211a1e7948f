#include "Artwork.h"

#include "PelmoriaRes.h"

namespace pelmoria
{
juce::Image artwork (const char* resourceName)
{
    int size = 0;
    const auto* data = res::getNamedResource (resourceName, size);

    if (data == nullptr || size <= 0)
        return {};

    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image artwork (const char* resourceName, int width, int height)
{
    const auto image = artwork (resourceName);
    return image.isValid() ? image.rescaled (width, height) : image;
}
} // namespace pelmoria
