#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace pelmoria::render
{
/** What one worker is rendering, and how far it is: written by the worker, read by the
    progress display. */
struct RenderProgress
{
    std::atomic<juce::int64> position { 0 }, length { 0 }; // length 0: rendering nothing
    std::mutex nameLock;
    juce::String name;

    void begin (const juce::String& shownName, juce::int64 samples);
    void end() { length = 0; }
};

/** Progress on standard error, redrawn in place: one bar per worker, one overall. Draws
    nothing unless enabled (standard error is a terminal and not --quiet). */
class ProgressDisplay
{
public:
    explicit ProgressDisplay (bool enabled);

    /** Removes what was drawn, before lines are printed on standard output. */
    void erase();

    void draw (const std::vector<RenderProgress*>& workers, int total, int finished, double seconds, double elapsed);

private:
    static juce::String bar (double fraction, int width);

    bool enabled;
    int lines = 0;
};
} // namespace pelmoria::render
