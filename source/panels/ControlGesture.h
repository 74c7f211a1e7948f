#pragma once

#include "editor/ViewHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pelmoria
{
/** What a press on a control means beyond its value: a new undo step, and a change
    gesture on its parameter for the host (begun on press, ended on release), so hosts
    can record touch automation and group the change. */
class ControlGesture : private juce::MouseListener
{
public:
    ControlGesture (ViewHost& host, juce::AudioProcessorParameter* parameter);
    ~ControlGesture() override;

    /** Begins on the slider's drag start and ends on its drag end. */
    void attachTo (juce::Slider& slider);

    /** Begins on a press of the button and ends on its release (after its click). */
    void attachTo (juce::Button& button);

    void setParameter (juce::AudioProcessorParameter* parameter);

    void begin();
    void end();

private:
    void mouseDown (const juce::MouseEvent&) override { begin(); }
    void mouseUp (const juce::MouseEvent&) override { end(); }

    ViewHost& host;
    juce::AudioProcessorParameter* parameter = nullptr;
    juce::Component::SafePointer<juce::Component> listenedTo;
    bool active = false;
};
} // namespace pelmoria
