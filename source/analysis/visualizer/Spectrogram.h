#pragma once

#include "analysis/VizData.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace pelmoria
{
/** The live spectrum scrolling faintly behind the liquid: one column per frame, high
    frequencies at the top, each column's levels in decibels below its loudest bin. */
class Spectrogram
{
public:
    /** Keeps the frame's magnitudes for the next paint. */
    void takeFrame (const VizData::Frame& frame) noexcept;

    /** Scrolls the history on by a frame and draws it over `inner`, with `over` laid on it
        in the same pass when it is not clear. */
    void paint (juce::Graphics& g, juce::Rectangle<float> inner, juce::Colour over);

private:
    /** The ring in the order it shows with `over` blended on it, into `liquid`. */
    void composeLiquid (juce::Colour over, int newColumns);

    std::array<float, VizData::fftSize> spectrum {};
    juce::Image history;
    int head = 0;
    float scroll = 0.0f;        // columns owed to the scroll, in the image's own pixels
    juce::Image shaded, liquid; // the spectrum's part of the liquid, and the liquid drawn
    uint32_t shadedKeep = 0;
    std::vector<uint8_t> tintRow;
};
} // namespace pelmoria
