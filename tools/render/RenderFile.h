#pragma once

#include "FullScale.h"
#include "Planning.h"
#include "Progress.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace pelmoria::render
{
/** A count and its word, the word plural unless the count is one: "1 file", "3 files". */
juce::String plural (juce::int64 n, const char* word);

/** Makes SIGINT and SIGTERM ask every render to stop: the file being written is removed
    and no new one is begun. */
void stopOnSignals();

/** Whether SIGINT or SIGTERM has asked the renders to stop. Any thread. */
bool stopWasRequested();

/** One render's samples, chunk by chunk, on their way through a prepared plug-in. */
struct Stream
{
    juce::int64 length = 0;
    int channels = 0;

    /** Fills the first `numSamples` samples of the buffer with those from `position` on;
        false, with `problem` set, when they cannot be had. */
    std::function<bool (juce::AudioBuffer<float>&, int numSamples, juce::int64 position, juce::String& problem)> read;

    /** Sees each chunk before the plug-in renders it (optional). */
    std::function<void (const juce::AudioBuffer<float>&, int numSamples)> inspectInput;

    /** Takes the first `numSamples` rendered samples, which started at `position`; false,
        with `problem` set, stops the render. */
    std::function<bool (const juce::AudioBuffer<float>&, int numSamples, juce::int64 position, juce::String& problem)> write;

    /** Set to how far the render is, when given. */
    std::atomic<juce::int64>* progress = nullptr;
};

/** Streams `stream` through the plug-in, which is prepared for its rate and channels, in
    blocks of `block` samples. Stops, with `problem` set, when reading or writing fails or
    SIGINT/SIGTERM asked to stop. */
bool renderStream (juce::AudioPluginInstance& plugin, int block, Stream& stream, juce::String& problem);

enum class Outcome { done, skipped, failed };

/** How one file of a batch ended, with its line for the report. */
struct Result
{
    Outcome outcome = Outcome::failed;
    juce::String line;
    double seconds = 0.0; // of audio rendered
    FullScale fullScale {}; // what a fixed-point output cut
};

/** How a batch writes its files. */
struct FileRenderOptions
{
    bool overwrite = false;
    int bits = 0;     // 0: as the input
    int block = 512;
};

/** Prepares the render's plug-in instance for a file's rate and channel count and puts
    the sound in place; false, with the error set, when it cannot. Sets `plugin` to the
    instance prepared. */
using PrepareInstance = std::function<bool (juce::AudioPluginInstance*& plugin, double sampleRate, int channels, juce::String& error)>;

/** Renders one file of a batch into its output, written under a temporary name and
    renamed once complete. A file that fails leaves nothing behind: the file is opened
    and checked, and its output's form too, before the instance is prepared for it, and
    the instance is released whatever happens after. A fixed-point output's line says how
    many samples were cut at full scale. */
Result renderFile (const Item& item, const FileRenderOptions& options, juce::AudioFormatManager& formats,
                   const PrepareInstance& prepare, RenderProgress& progress);
} // namespace pelmoria::render
