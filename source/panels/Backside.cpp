#include "Backside.h"

#include "analysis/BlenderVisualizer.h"
#include "editor/Artwork.h"

namespace pelmoria
{
Backside::Backside (Editor& e) : PluginView (e)
{
    resized();
}

Backside::~Backside() = default;

juce::Image Backside::backgroundImage() { return artwork ("blender_back_png"); }

void Backside::resized()
{
    if (visualizer != nullptr)
        visualizer->setBounds (30, -12, 530, 324);
}

void Backside::rebindToState()
{
    PluginView::rebindToState();
}
} // namespace pelmoria
