#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace pelmoria
{
/** The bubbles that rise through the liquid while audio plays. Positions are fractions of
    the jar's inner area: `x` across it, `y` the bubble's top edge down from its top (it
    rises as `y` falls), `size` a diameter in inner widths. */
class Bubbles
{
public:
    struct Bubble
    {
        float x = 0, y = 0, speed = 0, size = 0, alpha = 0;
    };

    static constexpr size_t maxBubbles = 30;

    /** Seeds its generator randomly. */
    Bubbles();

    /** One frame: every bubble rises by its speed times `speedFactor`; one that reaches the
        top starts again below the bottom while there is `signal`, and goes otherwise. With
        signal, new bubbles fill the jar up to `maxBubbles`. */
    void update (bool signal, float speedFactor);

    void paint (juce::Graphics& g, juce::Rectangle<float> inner) const;

    const std::vector<Bubble>& list() const noexcept { return bubbles; }

private:
    std::vector<Bubble> bubbles;
    juce::Random rng;
};
} // namespace pelmoria
