#include "PluginView.h"

#include "analysis/BlenderVisualizer.h"
#include "core/ParameterIDs.h"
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

    owner.visualizer->turboActive = (bool) enabled.getValue();
    owner.visualizer->turboAmount = (float) drive.getValue() / TurboState::maxDrive;
}

void PluginView::referIfDifferent (juce::Value& value, const juce::Value& source)
{
    if (! value.refersToSameSourceAs (source))
        value.referTo (source);
}

void PluginView::rebindToState()
{
    referIfDifferent (turboMirror.enabled, processor.state.getParameterAsValue (ids::turboEnabled));
    referIfDifferent (turboMirror.drive, processor.state.getParameterAsValue (ids::turboDrive));
    turboMirror.sync();
}

void PluginView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        host.showContextMenu (event.getScreenPosition());
    else
        host.focusKeys(); // so the keys work after a click anywhere on the face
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
                    host.paintViewBackground (g, h);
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
