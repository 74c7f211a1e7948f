/*
 * Animates up to maxBubbles bubbles as fractions of the inner area. Each update moves them,
 * recycles or drops those past the top and, with signal, tops the pool up. paint only reads the
 * list left by the last update.
 */
#include "Bubbles.h"

#include <algorithm>

namespace pelmoria
{
Bubbles::Bubbles()
{
    rng.setSeedRandomly();
    bubbles.reserve (maxBubbles);
}

void Bubbles::update (bool signal, float speedFactor)
{
    for (auto& b : bubbles)
    {
        // Alpha is reset every frame, so only a bubble dropped in this pass is at 0 when the erase
        // below runs.
        b.alpha = 1.0f;
        b.y -= b.speed * speedFactor;

        if (b.y <= 0.0f)
        {
            if (signal)
            {
                const auto r1 = rng.nextFloat(), r2 = rng.nextFloat(), r3 = rng.nextFloat(), r4 = rng.nextFloat();
                b.x = r1;
                // Respawns 1.0 to 1.2 heights down, below the bottom, slower and smaller than a
                // new bubble.
                b.y = 1.0f + 0.2f * r2;
                b.speed = 0.001f + 0.004f * r3;
                b.size = 0.015f + 0.03f * r4;
            }
            else
            {
                b.alpha = 0.0f;
            }
        }
    }

    bubbles.erase (std::remove_if (bubbles.begin(), bubbles.end(), [] (const Bubble& b) { return b.alpha <= 0.0f; }),
                   bubbles.end());

    if (signal)
    {
        while (bubbles.size() < maxBubbles)
        {
            Bubble b;
            const auto r1 = rng.nextFloat(), r2 = rng.nextFloat(), r3 = rng.nextFloat(), r4 = rng.nextFloat();
            b.x = r1;
            // Starts between -1 and 0, at or above the top, so the next update respawns it below
            // the bottom unless speedFactor is negative.
            b.y = -r2;
            b.speed = 0.002f + 0.005f * r3;
            b.size = 0.02f + 0.07f * r4;
            b.alpha = 1.0f;
            bubbles.push_back (b);
        }
    }
}

void Bubbles::paint (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    for (const auto& b : bubbles)
    {
        if (b.alpha <= 0.0f)
            continue;

        const float alpha = std::min (b.alpha, 1.0f);
        const float bx = inner.getX() + b.x * inner.getWidth();
        const float by = inner.getY() + b.y * inner.getHeight();
        // Scaled by width alone, so bubbles stay round in any area.
        const float d = b.size * inner.getWidth();

        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.5f * alpha), bx + 0.45f * d, by + 0.45f * d,
                                                 juce::Colours::white.withAlpha (0.4f * alpha), bx + 0.9f * d, by + 0.9f * d,
                                                 true));
        g.fillEllipse (bx, by, d, d);

        // A faint small disc offset towards the top-left is drawn as a highlight.
        g.setColour (juce::Colours::white.withAlpha (0.15f * alpha));
        g.fillEllipse (bx + 0.2f * d, by + 0.2f * d, 0.15f * d, 0.15f * d);
    }
}
} // namespace pelmoria
