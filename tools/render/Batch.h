#pragma once

#include "PluginHost.h"
#include "Planning.h"
#include "RenderFile.h"
#include "Sound.h"

namespace pelmoria::render
{
struct BatchOptions
{
    juce::String plugin;
    juce::StringArray lv2Paths;
    juce::StringArray inputs;    // files and folders
    juce::File outputDir;
    bool recursive = false, overwrite = false, quiet = false;
    juce::String format;         // "", "wav", "aiff", "flac" or "ogg"
    int bits = 0;                // 0: as the input
    int jobs = 1, block = 512;
};

/** Renders every input file through its own prepared plug-in instance, `jobs` files at
    a time, into the output folder under the input's relative name. Reports one line per
    file on standard output and a summary line last; progress goes to standard error when
    it is a terminal. Returns the exit status. Message thread. */
int runBatch (const BatchOptions& options, const Sound& sound);
} // namespace pelmoria::render
