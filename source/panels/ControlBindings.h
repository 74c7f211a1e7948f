#pragma once

#include "ControlGesture.h"

#include <memory>
#include <vector>

namespace pelmoria
{
/** The one way a face ties its controls to the parameters. Binding a control refers its
    value to the parameter's value in the tree and makes every press of it a new undo step
    and a change gesture for the host; while the control is hovered or held, its name and
    value show in the jar. Binding it again (after the tree was replaced, or to point it at
    another parameter) only re-refers what changed. A reset sets the parameter's default
    the same way, as one undo step and one gesture. */
class ControlBindings
{
public:
    explicit ControlBindings (ViewHost& host);
    ~ControlBindings();

    void bind (juce::Slider& slider, const juce::String& parameterId);
    void bind (juce::Button& button, const juce::String& parameterId);

    /** For a control that sets its parameter itself: its presses become undo steps and
        gestures, its value is left alone. */
    void bindGestureOnly (juce::Button& button, const juce::String& parameterId);

    /** Puts the control's parameter back to its default (a double-click reset). */
    void resetToDefault (juce::Component& control);

    /** Drops the binding of a control that is about to go. */
    void forget (juce::Component& control);

    /** What the jar shows for a control of a parameter: "Band 7 · 121 Hz  +3.50 dB",
        "Mids  +2.25 dB", "Turbo Drive  7.00", "Turbo  On" (the value in the parameter's own
        text). Empty for a parameter that has no caption. */
    static juce::String captionFor (const juce::RangedAudioParameter& parameter);

    /** A band's name in the jar, "Band 7 · 121 Hz" (0-based index). */
    static juce::String bandName (int bandIndex);

private:
    /** Shows the caption while the control is hovered or held. */
    struct CaptionWatcher : juce::MouseListener
    {
        CaptionWatcher (ControlBindings& owner, juce::Component& control);
        ~CaptionWatcher() override;

        void mouseEnter (const juce::MouseEvent&) override { show(); }
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override { show(); }
        void mouseUp (const juce::MouseEvent&) override;
        void show();

        ControlBindings& owner;
        juce::Component::SafePointer<juce::Component> control;
        juce::String parameterId;
        bool pressed = false;
    };

    struct Binding
    {
        juce::Component::SafePointer<juce::Component> control;
        juce::String parameterId;
        std::unique_ptr<ControlGesture> gesture;
        std::unique_ptr<CaptionWatcher> caption;
    };

    /** The control's binding, made (with its gesture attached) if it has none yet. */
    template <typename Control>
    Binding& bindingFor (Control& control, const juce::String& parameterId, bool withCaption = true);

    ViewHost& host;
    std::vector<std::unique_ptr<Binding>> bindings;

    JUCE_DECLARE_NON_COPYABLE (ControlBindings)
};
} // namespace pelmoria
