/*
 * Draws a band-response curve in decibels across a rectangle, and optionally a dashed target curve
 * under it. Both curves are sampled on one fixed log-spaced frequency grid. Callers hand in
 * vectors with `set` and `setTarget` and toggle visibility with `show`. `paint` draws nothing
 * until the plot is shown and the response has exactly one value per grid frequency.
 */
#include "ResponsePlot.h"

#include <cmath>

namespace pelmoria
{
const std::vector<double>& ResponsePlot::frequencies()
{
    // Built once by the lambda on first call; C++ makes this static's initialisation thread-safe.
    static const std::vector<double> list = []
    {
        // f[i] = 20 · 1000^(i/159): i = 0 gives 20 Hz, i = 53 gives 200 Hz (1000^(1/3) = 10), and
        // i = 159 gives 20 kHz.
        std::vector<double> f (160);

        for (size_t i = 0; i < f.size(); ++i)
            f[i] = 20.0 * std::pow (1000.0, (double) i / (double) (f.size() - 1));

        return f;
    }();
    return list;
}

bool ResponsePlot::show (bool shouldShow)
{
    // Returns whether anything changed, so a caller can repaint only then.
    if (shouldShow == shown)
        return false;

    shown = shouldShow;
    return true;
}

void ResponsePlot::paint (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    // A response of any other length, including empty, draws nothing.
    if (! shown || response.size() != frequencies().size())
        return;

    // 20 Hz to 20 kHz across the liquid, +16 dB just under the lid and -16 dB at the
    // blades, the 0 dB line faintly behind the curve.
    const auto area = inner.withTrimmedTop (inner.getHeight() * 0.2f).withTrimmedBottom (inner.getHeight() * 0.1f)
                          .reduced (inner.getWidth() * 0.04f, 0.0f);
    // Clamps to ±16 dB: +16 maps to the area's top, −16 to its bottom and 0 to its centre, so +8
    // dB sits a quarter of the height above the centre.
    const auto y = [&area] (float db) { return area.getCentreY() - area.getHeight() * 0.5f * juce::jlimit (-16.0f, 16.0f, db) / 16.0f; };

    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawHorizontalLine (juce::roundToInt (area.getCentreY()), area.getX(), area.getRight());

    const auto line = [&] (const std::vector<float>& decibels)
    {
        juce::Path path;

        for (size_t i = 0; i < decibels.size(); ++i)
        {
            // Spreads the points evenly: with 160 points each step is width/159, and the last
            // point lands on the right edge.
            const float x = area.getX() + area.getWidth() * (float) i / (float) (decibels.size() - 1);

            if (i == 0)
                path.startNewSubPath (x, y (decibels[i]));
            else
                path.lineTo (x, y (decibels[i]));
        }

        return path;
    };

    // The curve the bands were fitted to, dashed in ice blue, so the response is seen to follow it.
    if (target.size() == frequencies().size())
    {
        juce::Path dashed;
        const float dashes[] { 6.0f, 4.0f };
        // Turns the target into the outline of 2-px-wide dashes, 6 px long with 4-px gaps; that
        // outline is stroked dark as a shadow and then filled.
        juce::PathStrokeType (2.0f).createDashedStroke (dashed, line (target), dashes, 2);
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.strokePath (dashed, juce::PathStrokeType (1.5f));
        g.setColour (juce::Colour (0xffa8dcf0));
        g.fillPath (dashed);
    }

    const auto path = line (response);

    // A dark 4-px stroke under a light 2-px stroke outlines the curve against whatever is beneath
    // it.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.strokePath (path, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (0xfffff3d6));
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace pelmoria
