#include "PluginView.h"

#include "Editor.h"
#include "analysis/BlenderVisualizer.h"
#include "core/ParameterIDs.h"
#include "core/Processor.h"

namespace pelmoria
{
PluginView::PluginView (Editor& e) : editor (e), processor (e.getProcessor())
{
    setOpaque (false);

    visualizer = editor.getVisualizer();

    if (visualizer != nullptr)
    {
        addAndMakeVisible (visualizer);
        syncVisualizerTurbo();
    }

    setSize (panelWidth, panelHeight);
}

PluginView::~PluginView() = default;

void PluginView::syncVisualizerTurbo()
{
    if (visualizer == nullptr)
        return;

    visualizer->turboActive = (bool) processor.state.getParameterAsValue (ids::turboEnabled).getValue();
    visualizer->turboAmount = (float) processor.state.getParameterAsValue (ids::turboDrive).getValue() / 11.0f;
}

void PluginView::referIfDifferent (juce::Value& value, const juce::Value& source)
{
    if (! value.refersToSameSourceAs (source))
        value.referTo (source);
}

void PluginView::rebindToState()
{
    syncVisualizerTurbo();
}

void PluginView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        editor.showContextMenu (event.getScreenPosition());
    else
        editor.grabKeyboardFocus(); // so the keys work after a click anywhere on the face
}

const juce::Image& PluginView::artworkHalf (bool upper)
{
    const auto image = backgroundImage();
    const int W = image.isValid() ? image.getWidth() : 0;
    const int H = image.isValid() ? image.getHeight() : 0;
    const int w = getWidth(), h = getHeight();

    // The artwork is scaled to the panel once and then blitted: painting at animation
    // rate never resamples the large picture.
    if (W != cachedArtworkWidth || H != cachedArtworkHeight || w != cachedPanelWidth || h != cachedPanelHeight)
    {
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
                halves[i] = juce::Image (lower ? juce::Image::RGB : juce::Image::ARGB, w, h / 2, true);
                juce::Graphics g (halves[i]);

                if (lower)
                {
                    const juce::Graphics::ScopedSaveState state (g);
                    g.setOrigin (0, -(h / 2));
                    editor.paintBackground (g, h);
                }

                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.drawImage (image, 0, 0, w, h / 2, 0, lower ? H / 2 : 0, W, H / 2);
            }
        }
    }

    return halves[upper ? 0 : 1];
}

void PluginView::paint (juce::Graphics& g)
{
    if (const auto& lower = artworkHalf (false); lower.isValid())
        g.drawImageAt (lower, 0, getHeight() / 2);
}

void PluginView::paintOverChildren (juce::Graphics& g)
{
    if (const auto& upper = artworkHalf (true); upper.isValid())
        g.drawImageAt (upper, 0, 0);
}
} // namespace pelmoria
