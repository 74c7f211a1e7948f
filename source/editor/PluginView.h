#pragma once

#include "ViewHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelmoria
{
class BlenderVisualizer;
class Processor;

/** Points a value at a tree value, unless it already refers to it: re-referring would call
    its listeners for nothing. Faces and their control bindings re-bind with this. */
void referIfDifferent (juce::Value& value, const juce::Value& source);

/** One face of the blender. Paints the lower half of its artwork behind its controls and
    the upper half in front of them, so the visualiser (a child) shows through the jar;
    routes right-clicks to the context menu. It keeps the visualiser's turbo mirror in
    line with the turbo parameters, whichever face or host moves them. */
class PluginView : public juce::Component
{
public:
    static constexpr int panelWidth = 624;
    static constexpr int panelHeight = 697;

    explicit PluginView (ViewHost& host);
    ~PluginView() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    /** The resource name of the face's artwork. */
    virtual const char* backgroundName() const = 0;

    /** Brings the face in line with a parameter tree that has replaced the old one. */
    virtual void rebindToState();

    /** Takes up what changed on other threads since the last call (the editor calls it a
        few times a second). */
    virtual void pollChanges() {}

    /** The band being listened to (-1: none): a face that shows the band faders lights
        that band's. */
    virtual void showListening (int /*band*/) {}

    /** The band whose fader lies under a point of this face, -1 for none. */
    virtual int bandAt (juce::Point<int> /*point*/) const { return -1; }

    BlenderVisualizer* getVisualizer() const noexcept { return visualizer; }

protected:
    BlenderVisualizer* visualizer = nullptr;
    ViewHost& host;
    Processor& processor;

private:
    /** Hands the turbo parameters to the visualiser whenever either changes. */
    struct TurboMirror : juce::Value::Listener
    {
        explicit TurboMirror (PluginView& owner);
        ~TurboMirror() override;
        void valueChanged (juce::Value&) override { sync(); }
        void sync();

        PluginView& owner;
        juce::Value enabled, drive;
    };

    /** The upper or lower half of the artwork at the panel's size times `scale` (the
        physical pixels it is drawn on, so a zoomed editor gets the artwork's own detail). */
    const juce::Image& artworkHalf (bool upper, float scale);

    /** Where a picture drawn over width x height pixels is not fully clear. */
    static juce::RectangleList<int> inkedArea (const juce::Image& image, int width, int height);

    TurboMirror turboMirror { *this };
    juce::Image halves[2];
    juce::RectangleList<int> upperInk; // where the upper half is not clear, in the panel's pixels
    int cachedArtworkWidth = -1, cachedArtworkHeight = -1, cachedPanelWidth = -1, cachedPanelHeight = -1;
    float cachedScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginView)
};
} // namespace pelmoria
