#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelmoria
{
class BlenderVisualizer;
class Processor;

/** What a face of the blender needs of the window it sits in, and nothing more. The
    faces reach the editor only through this, so they never depend on the editor's class
    (which builds them). */
class ViewHost
{
public:
    virtual ~ViewHost() = default;

    virtual Processor& getProcessor() const noexcept = 0;

    /** The visualiser both faces show in the jar; may be null. */
    virtual BlenderVisualizer* getVisualizer() const noexcept = 0;

    /** Shows the context menu at a screen position; returns at once. */
    virtual void showContextMenu (const juce::Point<int>& screenPosition) = 0;

    /** Takes the keyboard focus, so the editor's keys work after a click on a face. */
    virtual void focusKeys() = 0;

    /** Starts a new undo step: every user action is undone on its own. */
    virtual void beginUserAction() = 0;

    /** A control is hovered (or, `pressed`, held): its name and value show in the jar. */
    virtual void showControlValue (const juce::String& caption, bool pressed) = 0;

    /** The pointer has left the control or let it go: the caption fades. */
    virtual void releaseControlValue() = 0;

    /** Listens to one band (0 to 23; -1 ends it): the output plays only that band's
        region, the jar names it and its fader lights. A monitoring aid, not a setting:
        the host sees no change and nothing of it is saved. */
    virtual void listenToBand (int band) = 0;

    /** Paints what lies behind the artwork, over the given height. */
    virtual void paintViewBackground (juce::Graphics& g, int height) = 0;

    /** Loads a factory program as the user's own step (one undo step) and names it in the
        jar with the pulse: what a style button or the menu's preset steps do. */
    void loadProgram (int program);
};
} // namespace pelmoria
