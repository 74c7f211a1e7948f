#pragma once

#include "core/settings/SettingsRead.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pelmoria
{
class Processor;

/** The XML form of the parameter state: a root `Pelmoria` with one `PARAM` (id, value)
    per parameter, and the rules for applying one. */
namespace settings
{
/** The document of the live tree, after it has taken in the current values. */
std::unique_ptr<juce::XmlElement> createDocument (juce::AudioProcessorValueTreeState& state);

/** Appends a parameter's entry to a document's tree (or a compare slot's): a `PARAM`
    element with the parameter's ID and `value`, in the parameter's own units. */
void appendEntry (juce::ValueTree& tree, const juce::RangedAudioParameter& parameter, float value);

/** Adds a `PARAM` entry holding the parameter's current value for every parameter the
    tree does not name. Reads the parameters' values only, so any thread may call it. */
void addCurrentValues (juce::AudioProcessor& processor, juce::ValueTree& tree);

/** The document a program's settings text would leave once installed: the program's
    entries, and the current values of the parameters it does not name. Null if the text
    is not a settings document. Parses and allocates, but touches neither the parameter
    tree nor the program cache, so any thread but the audio thread may call it. */
std::unique_ptr<juce::XmlElement> createProgramDocument (juce::AudioProcessor& processor, const char* programText);

/** Installs a tree as the parameter state (it is shared, not copied) and recomputes
    every band. The caller has decided the tree is acceptable. Message thread. */
void apply (Processor& processor, const juce::ValueTree& tree);

/** What installing a document that carries no compare slots does with them: back to A
    live and B a copy of it, or as they are (the document changes the live slot). */
enum class SlotsAbsent { reset, keep };

/** Installs a document that `read` accepted as the whole state, newer than any program
    change still waiting: the compare slots it carries, its values, and `program` as the
    current program (unless negative). Returns false, changing nothing, when it holds no
    settings. Message thread, or with it held. */
bool install (Processor& processor, juce::XmlElement& document, int program, SlotsAbsent whenAbsent);

/** `validate` and `read` (SettingsRead.h) against the parameters of a tree. */
juce::String validate (const juce::XmlElement& document, juce::AudioProcessorValueTreeState& state);
ReadResult read (const void* data, size_t sizeInBytes, juce::AudioProcessorValueTreeState& state);

/** Writes the live tree's document, with the other compare slot, to a file. Returns an
    empty string, or what failed. */
juce::String saveToFile (Processor& processor, const juce::File& file);

/** The document a user preset keeps: the live slot's values (no compare slots). */
std::unique_ptr<juce::XmlElement> createPresetDocument (Processor& processor);

/** Installs a user preset's document, as `read` accepted it: the live slot takes its
    values through the parameters (hosts hear each change, the bands glide, and the
    caller's undo step holds them all), while the other compare slot, the current program,
    the range selection and the mixing parameters (output level, auto gain, stereo mode,
    bypass) stay as they are, as for a factory program. Returns false, changing nothing,
    when it names no parameter. Message thread. */
bool installPreset (Processor& processor, const juce::XmlElement& document);

/** Reads a settings file through `read` and applies it. Returns an empty string when it
    was applied, or what was wrong with the file; a refused file changes nothing. */
juce::String loadFromFile (Processor& processor, const juce::File& file);
} // namespace settings
} // namespace pelmoria
