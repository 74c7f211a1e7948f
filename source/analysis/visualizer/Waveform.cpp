/*
 * Keeps the latest frame's first `fftSize` samples in a one-channel buffer. Each paint rebuilds
 * one path across the rectangle and strokes it in the liquid colour's contrasting colour.
 */
#include "Waveform.h"

#include <cmath>

namespace pelmoria
{
Waveform::Waveform()
{
    samples.clear();
}

void Waveform::takeFrame (const VizData::Frame& frame)
{
    samples.copyFrom (0, 0, frame.data(), VizData::fftSize);
}

void Waveform::paint (juce::Graphics& g, juce::Rectangle<float> inner, juce::Colour liquid)
{
    const auto* values = samples.getReadPointer (0);
    const int n = samples.getNumSamples();

    path.clear();
    path.preallocateSpace (3 * n + 1);

    for (int i = 0; i < n; ++i)
    {
        const float x = inner.getX() + inner.getWidth() * (float) i / (float) n;
        // The offset from mid-height is 0.3 of the height × sample × sin(0.1·i). A sample of 1 at
        // i = 16 (sin 1.6 ≈ 1) lies about 0.3 of the height below the middle.
        const float y = inner.getY() + 0.5f * inner.getHeight()
                      + 0.3f * inner.getHeight() * values[i] * std::sin (0.1f * (float) i);

        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }

    g.setColour (liquid.contrasting());
    g.strokePath (path, juce::PathStrokeType (2.0f));
}
} // namespace pelmoria
