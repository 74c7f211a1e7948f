#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <utility>
#include <vector>

namespace pelmoria::render
{
/** One file of a batch: where it is read from and written to, the name to show for it
    (as the user named it, relative to its folder), and a problem found while planning,
    which the file fails with. */
struct Item
{
    juce::File input, output;
    juce::String shownName;
    juce::String problem;
};

/** Plans a batch: every file the inputs name (files as given, the audio files of folders),
    each with its output in `outputDir` under its relative name, in `format` ("", "wav",
    "aiff", "flac" or "ogg") or its own. An input that does not exist, an output that would
    be its own input, and a second input for one output get a problem. */
std::vector<Item> planBatch (const juce::StringArray& inputs, bool recursive, const juce::File& outputDir,
                             const juce::String& format);

/** The files the inputs name, as a batch lists them (files as given, the audio files of
    folders), each with the name to show for it. */
std::vector<std::pair<juce::File, juce::String>> listAudioFiles (const juce::StringArray& inputs, bool recursive);

/** A file's extension, lower case, without the dot. */
juce::String extensionOf (const juce::File& file);

/** A hidden name beside `output` for writing it until it is complete, unique within the
    process. */
juce::String temporaryNameFor (const juce::File& output);

/** Writes `from` (a finished temporary file) over `to` in one step. */
bool replaceFile (const juce::File& from, const juce::File& to);
} // namespace pelmoria::render
