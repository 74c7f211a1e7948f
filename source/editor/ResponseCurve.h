#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace pelmoria
{
class BlenderVisualizer;
class Processor;

/** Keeps the visualiser's response curve in line with the processor: the exact magnitude
    response of the 24 bands (range dials included) at the current sample rate, from the
    gains the audio heads for (where a glide ends), recomputed only when a parameter has
    changed, never per frame. */
class ResponseCurve : private juce::AudioProcessorParameter::Listener
{
public:
    ResponseCurve (Processor& processor, BlenderVisualizer& visualizer);
    ~ResponseCurve() override;

    /** The response in dB at each frequency, as the processor stands now. */
    static std::vector<float> decibelsAt (const Processor& processor, const std::vector<double>& frequencies);

    /** Recomputes now. */
    void refresh();

    /** Recomputes if a parameter or the sample rate changed since (the editor calls it with
        its other polls; parameters may change on any thread). */
    void poll();

private:
    void parameterValueChanged (int, float) override { dirty.store (true); }
    void parameterGestureChanged (int, bool) override {}

    Processor& processor;
    BlenderVisualizer& visualizer;
    std::atomic<bool> dirty { true };
    double lastSampleRate = 0.0;
};
} // namespace pelmoria
