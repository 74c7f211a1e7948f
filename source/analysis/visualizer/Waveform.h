#pragma once

#include "analysis/VizData.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace pelmoria
{
/** The last block of samples as a wavy line across the liquid. */
class Waveform
{
public:
    Waveform();

    /** Keeps the frame's samples for the next paint. */
    void takeFrame (const VizData::Frame& frame);

    /** Strokes the line over `inner` in the colour that contrasts with `liquid`. */
    void paint (juce::Graphics& g, juce::Rectangle<float> inner, juce::Colour liquid);

private:
    juce::AudioBuffer<float> samples { 1, VizData::fftSize };
    juce::Path path;
};
} // namespace pelmoria
