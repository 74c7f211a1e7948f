#pragma once

#include "PluginHost.h"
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

/** The files the inputs name, as a batch lists them (files as given, the audio files of
    folders), each with the name to show for it. */
std::vector<std::pair<juce::File, juce::String>> listAudioFiles (const juce::StringArray& inputs, bool recursive);

/** Opens an audio file for reading: in the format its extension names first, then in the
    others. A file that holds no audio or is cut short is refused. Null, with `problem`
    saying why, when it cannot be read. */
std::unique_ptr<juce::AudioFormatReader> openAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                        juce::AudioFormat*& format, juce::String& problem);

/** The audio file formats the tool reads and writes, by file extension (without the dot),
    or null. */
juce::AudioFormat* formatForExtension (juce::AudioFormatManager& formats, const juce::String& extension);

/** Writes `from` (a finished temporary file) over `to` in one step. */
bool replaceFile (const juce::File& from, const juce::File& to);
} // namespace pelmoria::render
