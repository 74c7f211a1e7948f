/*
 * Turns a press on a control into one undo step and one host change gesture: begin asks the host
 * for a new user action and opens the parameter's gesture, end closes it. The active flag makes
 * repeated begins or ends do nothing, keeping each begin paired with one end.
 */
#include "ControlGesture.h"

namespace pelmoria
{
ControlGesture::ControlGesture (ViewHost& h, juce::AudioProcessorParameter* p) : host (h), parameter (p) {}

ControlGesture::~ControlGesture()
{
    if (listenedTo != nullptr)
        listenedTo->removeMouseListener (this);

    // A gesture still open when the control goes is closed here, so the host never keeps a begin
    // without an end.
    end();
}

void ControlGesture::attachTo (juce::Slider& slider)
{
    slider.onDragStart = [this] { begin(); };
    slider.onDragEnd = [this] { end(); };
}

void ControlGesture::attachTo (juce::Button& button)
{
    listenedTo = &button;
    button.addMouseListener (this, false);
}

void ControlGesture::setParameter (juce::AudioProcessorParameter* p)
{
    // Ending first keeps begin and end on the same parameter when the binding is repointed.
    end();
    parameter = p;
}

void ControlGesture::begin()
{
    if (active)
        return;

    host.beginUserAction();

    if (parameter != nullptr)
        parameter->beginChangeGesture();

    active = true;
}

void ControlGesture::end()
{
    if (! active)
        return;

    active = false;

    if (parameter != nullptr)
        parameter->endChangeGesture();
}
} // namespace pelmoria
