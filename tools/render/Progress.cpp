/*
 * Tracks how far each worker's render has got and redraws a block of text bars in place on
 * standard error. A worker calls RenderProgress::begin and then moves position forward. draw reads
 * each worker's atomics and copies its name under nameLock. Before it prints, it calls erase,
 * which moves the cursor back over the lines the last draw counted.
 */
#include "Progress.h"

#include <iostream>

namespace pelmoria::render
{
void RenderProgress::begin (const juce::String& shownName, juce::int64 samples)
{
    {
        const std::lock_guard lock (nameLock);
        name = shownName;
    }
    length = samples;
    position = 0;
}

ProgressDisplay::ProgressDisplay (bool onTerminal) : enabled (onTerminal) {}

void ProgressDisplay::erase()
{
    // Only lines counted by draw are cleared. lines stays 0 while disabled, so nothing is written
    // then.
    if (enabled && lines > 0)
        std::cerr << "\x1b[" << lines << "F\x1b[J" << std::flush;

    lines = 0;
}

void ProgressDisplay::draw (const std::vector<RenderProgress*>& workers, int total, int finished, double seconds, double elapsed)
{
    if (! enabled)
        return;

    erase();
    juce::String text;

    for (auto* worker : workers)
    {
        const auto length = worker->length.load();

        // A worker whose length is 0 (before begin, or after end) gets no bar.
        if (length <= 0)
            continue;

        juce::String name;
        {
            const std::lock_guard lock (worker->nameLock);
            name = worker->name;
        }

        // A long name keeps its end: a 50-character name shows as "..." plus its last 37
        // characters, 40 in all.
        if (name.length() > 40)
            name = "..." + name.getLastCharacters (37);

        text << "  " << bar ((double) worker->position.load() / (double) length, 20) << "  " << name << "\n";
        ++lines;
    }

    text << "  " << bar (total > 0 ? (double) finished / total : 1.0, 20) << "  " << finished << "/" << total
         << " files, " << juce::String (seconds, 1) << " s of audio, "
         << juce::String (juce::roundToInt (elapsed > 0.0 ? seconds / elapsed : 0.0)) << "x real time\n";
    ++lines;
    std::cerr << text << std::flush;
}

juce::String ProgressDisplay::bar (double fraction, int width)
{
    // The fraction is truncated, then clamped. At width 20, 0.57 fills 11 cells and shows " 57%".
    // A fraction above 1 fills the bar and shows 100%.
    const int filled = juce::jlimit (0, width, (int) (fraction * width));
    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "] "
         + juce::String (juce::jlimit (0, 100, (int) (fraction * 100.0))).paddedLeft (' ', 3) + "%";
}
} // namespace pelmoria::render
