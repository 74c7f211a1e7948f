/*
 * Keeps one Binding per bound control, holding its parameter id, a ControlGesture that turns
 * presses into undo steps and host gestures, and optionally a CaptionWatcher that shows the
 * parameter's caption through the ViewHost. Both bind overloads and bindGestureOnly go through
 * bindingFor, which reuses a control's existing binding or makes one; the bind overloads also
 * refer the control's value to the parameter's Value in the state. resetToDefault writes the
 * default between a gesture's begin and end, so it counts like one press. captionFor and bandName
 * build the jar text from the parameter id and its current value.
 */
#include "ControlBindings.h"

#include "core/dsp/FrequencyBands.h"
#include "core/dsp/FrequencyText.h"
#include "core/settings/ParameterIDs.h"
#include "core/Processor.h"
#include "editor/PluginView.h"

#include <algorithm>

namespace pelmoria
{
ControlBindings::ControlBindings (ViewHost& h) : host (h) {}

ControlBindings::~ControlBindings() = default;

template <typename Control>
ControlBindings::Binding& ControlBindings::bindingFor (Control& control, const juce::String& parameterId, bool withCaption)
{
    // A control that has gone leaves a null pointer behind; its place may be taken by a
    // new control at the same address, which must not inherit the old binding.
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(), [] (const auto& b) { return b->control == nullptr; }),
                    bindings.end());

    // Null for an unknown id; the gesture then still opens undo steps but touches no parameter.
    auto* parameter = host.getProcessor().getParameterState().getParameter (parameterId);

    for (auto& b : bindings)
    {
        if (b->control.getComponent() == &control)
        {
            // Only a changed id repoints the gesture; setParameter first ends any gesture still
            // open on the old parameter.
            if (b->parameterId != parameterId)
            {
                b->parameterId = parameterId;
                b->gesture->setParameter (parameter);

                // A binding made without a caption has no watcher, so only its id and gesture
                // change.
                if (b->caption != nullptr)
                    b->caption->parameterId = parameterId;
            }

            return *b;
        }
    }

    auto b = std::make_unique<Binding>();
    b->control = &control;
    b->parameterId = parameterId;
    b->gesture = std::make_unique<ControlGesture> (host, parameter);
    // The overload follows the template type: a slider is hooked on drag start and end, a button
    // through its mouse presses.
    b->gesture->attachTo (control);

    if (withCaption)
    {
        b->caption = std::make_unique<CaptionWatcher> (*this, control);
        b->caption->parameterId = parameterId;
    }

    bindings.push_back (std::move (b));
    return *bindings.back();
}

void ControlBindings::bind (juce::Slider& slider, const juce::String& parameterId)
{
    bindingFor (slider, parameterId);
    referIfDifferent (slider.getValueObject(), host.getProcessor().getParameterState().getParameterAsValue (parameterId));
}

void ControlBindings::bind (juce::Button& button, const juce::String& parameterId)
{
    bindingFor (button, parameterId);
    referIfDifferent (button.getToggleStateValue(), host.getProcessor().getParameterState().getParameterAsValue (parameterId));
}

// No value link is made: the button writes its parameter itself, and only its presses are wrapped.
void ControlBindings::bindGestureOnly (juce::Button& button, const juce::String& parameterId)
{
    bindingFor (button, parameterId, false);
}

void ControlBindings::resetToDefault (juce::Component& control)
{
    for (auto& b : bindings)
    {
        if (b->control.getComponent() != &control)
            continue;

        auto* parameter = host.getProcessor().getParameterState().getParameter (b->parameterId);

        // An id the state does not know leaves the control alone and opens no gesture.
        if (parameter == nullptr)
            return;

        // The default is stored normalised; converting it gives the real value, e.g. a linear -6
        // to 6 dB range with normalised default 0.5 gives 0.0.
        const auto value = parameter->convertFrom0to1 (parameter->getDefaultValue());
        b->gesture->begin();

        // A slider is set through its own value, which is referred to the parameter; other
        // controls get the parameter's Value written directly. Both happen inside the gesture, so
        // the reset is one undo step.
        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
            slider->setValue (value, juce::sendNotificationAsync);
        else
            host.getProcessor().getParameterState().getParameterAsValue (b->parameterId).setValue (value);

        b->gesture->end();
        return;
    }
}

void ControlBindings::forget (juce::Component& control)
{
    // Destroying a Binding destroys its gesture and watcher, whose destructors remove their mouse
    // listeners and end an open gesture.
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(),
                                    [&control] (const auto& b) { return b->control.getComponent() == &control; }),
                    bindings.end());
}

//==============================================================================
juce::String ControlBindings::captionFor (const juce::RangedAudioParameter& parameter)
{
    const auto id = parameter.getParameterID();
    const auto text = parameter.getCurrentValueAsText();
    // A plus sign is added only for a positive real value; zero gets none, and a negative value
    // keeps whatever sign the parameter's own text carries.
    const auto signedText = (parameter.convertFrom0to1 (parameter.getValue()) > 0.0f ? "+" : "") + text;

    if (id.startsWith ("band-level-"))
    {
        // The number after the last hyphen is 1-based, e.g. "band-level-7" gives 7; a non-numeric
        // tail reads as 0 and fails the range check below.
        const int band = id.fromLastOccurrenceOf ("-", false, false).getIntValue();

        if (band < 1 || band > ts::dsp::numFrequencyBands)
            return {};

        // bandName takes a 0-based index, so band 7 maps to index 6.
        return bandName (band - 1) + "  " + signedText + " dB";
    }

    // Range dials take the parameter's own name, cut to at most 32 characters.
    for (const auto* dial : ids::rangeDials)
        if (id == dial)
            return parameter.getName (32) + "  " + signedText + " dB";

    if (id == ids::turboDrive)
        return "Turbo Drive  " + text;

    if (id == ids::turboEnabled)
        return "Turbo  " + text;

    if (id == ids::outputGain)
        return "Output  " + signedText + " dB";

    if (id == ids::autoGain || id == ids::stereoMode)
        return parameter.getName (32) + "  " + text;

    // Any other parameter has no caption, and show() then leaves the jar as it is.
    return {};
}

juce::String ControlBindings::bandName (int bandIndex)
{
    const auto hz = frequencyText (ts::dsp::frequencyBands[(size_t) bandIndex]).withUnit();
    // Index 6 gives "Band 7" joined to the text of frequencyBands[6] with its unit.
    return "Band " + juce::String (bandIndex + 1) + juce::String::fromUTF8 (" \xc2\xb7 ") + hz;
}

ControlBindings::CaptionWatcher::CaptionWatcher (ControlBindings& o, juce::Component& c) : owner (o), control (&c)
{
    // false: only events on the control itself reach the watcher, not those on its children.
    c.addMouseListener (this, false);
}

ControlBindings::CaptionWatcher::~CaptionWatcher()
{
    // The control is held by SafePointer, so one already deleted needs no detaching.
    if (control != nullptr)
        control->removeMouseListener (this);

    // A watcher destroyed mid-press releases the jar, which mouseUp would otherwise have done.
    if (pressed)
        owner.host.releaseControlValue();
}

void ControlBindings::CaptionWatcher::show()
{
    if (const auto* parameter = owner.host.getProcessor().getParameterState().getParameter (parameterId))
        if (const auto caption = captionFor (*parameter); caption.isNotEmpty())
            owner.host.showControlValue (caption, pressed);
}

void ControlBindings::CaptionWatcher::mouseExit (const juce::MouseEvent&)
{
    // While held, leaving the control keeps the caption; mouseUp releases it instead.
    if (! pressed)
        owner.host.releaseControlValue();
}

void ControlBindings::CaptionWatcher::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    show();
}

void ControlBindings::CaptionWatcher::mouseUp (const juce::MouseEvent&)
{
    // Cleared before show() so the last caption is shown as not held.
    pressed = false;
    show(); // the value the press left, then a fade
    owner.host.releaseControlValue();
}
} // namespace pelmoria
