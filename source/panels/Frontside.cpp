#include "Frontside.h"

#include "analysis/BlenderVisualizer.h"
#include "editor/Artwork.h"

namespace pelmoria
{
Frontside::Frontside (Editor& e) : PluginView (e)
{
    resized();
}

Frontside::~Frontside() = default;

juce::Image Frontside::backgroundImage() { return artwork ("blender_front_png"); }

void Frontside::resized()
{
    if (visualizer != nullptr)
        visualizer->setBounds (68, -12, 530, 324);
}

void Frontside::rebindToState()
{
    PluginView::rebindToState();
}
} // namespace pelmoria
