#pragma once

#include "ControlGesture.h"

#include <memory>
#include <vector>

namespace pelmoria
{
/** The one way a face ties its controls to the parameters. Binding a control refers its
    value to the parameter's value in the tree and makes every press of it a new undo step
    and a change gesture for the host; binding it again (after the tree was replaced, or
    to point it at another parameter) only re-refers what changed. A reset sets the
    parameter's default the same way, as one undo step and one gesture. */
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

private:
    struct Binding
    {
        juce::Component::SafePointer<juce::Component> control;
        juce::String parameterId;
        std::unique_ptr<ControlGesture> gesture;
    };

    /** The control's binding, made (with its gesture attached) if it has none yet. */
    template <typename Control>
    Binding& bindingFor (Control& control, const juce::String& parameterId);

    ViewHost& host;
    std::vector<std::unique_ptr<Binding>> bindings;

    JUCE_DECLARE_NON_COPYABLE (ControlBindings)
};
} // namespace pelmoria
