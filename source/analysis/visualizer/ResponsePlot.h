#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace pelmoria
{
/** The band stage's response as a line through the liquid: 20 Hz to 20 kHz across it,
    ±16 dB over most of its height. */
class ResponsePlot
{
public:
    /** The frequencies the response is given at: 20 Hz to 20 kHz, evenly on a log axis. */
    static const std::vector<double>& frequencies();

    /** The response in dB at `frequencies()`. */
    void set (std::vector<float> decibels) { response = std::move (decibels); }
    const std::vector<float>& get() const noexcept { return response; }

    /** A curve the response was fitted to, in dB at `frequencies()`, drawn dashed beneath
        it while the response shows; empty for none. */
    void setTarget (std::vector<float> decibels) { target = std::move (decibels); }
    const std::vector<float>& getTarget() const noexcept { return target; }

    /** False when it is shown (or hidden) already. */
    bool show (bool shouldShow);
    bool isShown() const noexcept { return shown; }

    /** Draws it over `inner` while it is shown and complete. */
    void paint (juce::Graphics& g, juce::Rectangle<float> inner) const;

private:
    std::vector<float> response, target;
    bool shown = false;
};
} // namespace pelmoria
