#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace pelmoria::render
{
/** The sound a render applies: a factory program or a saved settings document (or
    neither), then single parameter values on top. */
struct Sound
{
    int program = -1;
    std::shared_ptr<const juce::XmlElement> settings; // checked by settings::read
    juce::String settingsFile;
    juce::StringArray sets;                            // "ID=VALUE"
};

/** Finds a factory program by its name: exact (ignoring case) or a unique prefix.
    Returns -1 and explains, naming the nearest names, when there is no such program
    or the prefix fits several. */
int findPreset (const juce::String& name, juce::String& error);

/** One line per factory program: number, style and name. */
juce::StringArray listPresets();

/** Reads a settings file saved by the editor and checks it with the plug-in's own
    checks, against the parameters the hosted instance declares. Message thread. */
bool readSettings (const juce::File& file, juce::AudioPluginInstance& plugin, Sound& sound, juce::String& error);

/** Puts the sound in place on a prepared instance, before the first sample: the program
    (confirmed installed), or the settings document's values, then the `--set` values.
    `log` (may be null) receives a line per step. Message thread. */
bool applySound (juce::AudioPluginInstance& plugin, const Sound& sound, juce::StringArray* log, juce::String& error);
} // namespace pelmoria::render
