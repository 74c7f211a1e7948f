#include "ControlBindings.h"

#include "core/Processor.h"

#include <algorithm>

namespace pelmoria
{
namespace
{
void referIfDifferent (juce::Value& value, const juce::Value& source)
{
    if (! value.refersToSameSourceAs (source))
        value.referTo (source);
}
} // namespace

ControlBindings::ControlBindings (ViewHost& h) : host (h) {}

ControlBindings::~ControlBindings() = default;

template <typename Control>
ControlBindings::Binding& ControlBindings::bindingFor (Control& control, const juce::String& parameterId)
{
    // A control that has gone leaves a null pointer behind; its place may be taken by a
    // new control at the same address, which must not inherit the old binding.
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(), [] (const auto& b) { return b->control == nullptr; }),
                    bindings.end());

    auto* parameter = host.getProcessor().state.getParameter (parameterId);

    for (auto& b : bindings)
    {
        if (b->control.getComponent() == &control)
        {
            if (b->parameterId != parameterId)
            {
                b->parameterId = parameterId;
                b->gesture->setParameter (parameter);
            }

            return *b;
        }
    }

    auto b = std::make_unique<Binding>();
    b->control = &control;
    b->parameterId = parameterId;
    b->gesture = std::make_unique<ControlGesture> (host, parameter);
    b->gesture->attachTo (control);
    bindings.push_back (std::move (b));
    return *bindings.back();
}

void ControlBindings::bind (juce::Slider& slider, const juce::String& parameterId)
{
    bindingFor (slider, parameterId);
    referIfDifferent (slider.getValueObject(), host.getProcessor().state.getParameterAsValue (parameterId));
}

void ControlBindings::bind (juce::Button& button, const juce::String& parameterId)
{
    bindingFor (button, parameterId);
    referIfDifferent (button.getToggleStateValue(), host.getProcessor().state.getParameterAsValue (parameterId));
}

void ControlBindings::bindGestureOnly (juce::Button& button, const juce::String& parameterId)
{
    bindingFor (button, parameterId);
}

void ControlBindings::resetToDefault (juce::Component& control)
{
    for (auto& b : bindings)
    {
        if (b->control.getComponent() != &control)
            continue;

        auto* parameter = host.getProcessor().state.getParameter (b->parameterId);

        if (parameter == nullptr)
            return;

        const auto value = parameter->convertFrom0to1 (parameter->getDefaultValue());
        b->gesture->begin();

        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
            slider->setValue (value, juce::sendNotificationAsync);
        else
            host.getProcessor().state.getParameterAsValue (b->parameterId).setValue (value);

        b->gesture->end();
        return;
    }
}

void ControlBindings::forget (juce::Component& control)
{
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(),
                                    [&control] (const auto& b) { return b->control.getComponent() == &control; }),
                    bindings.end());
}
} // namespace pelmoria
