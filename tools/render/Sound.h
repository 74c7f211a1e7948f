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
    juce::String userPreset;                           // the user preset's name, when the document is one
    juce::StringArray sets;                            // "ID=VALUE"
};

/** Finds a factory program by its name: exact (ignoring case) or a unique prefix.
    Returns -1 and explains, naming the nearest names, when there is no such program
    or the prefix fits several. */
int findPreset (const juce::String& name, juce::String& error);

/** Finds the sound `--preset NAME` names: a factory program by its exact name (ignoring
    case), else the user's preset of that name (exact, else ignoring case), else a factory
    program whose name begins so. Sets `sound.program`, or the user preset's file and name;
    a user preset that cannot be read is refused by name with the reason. */
bool findSound (const juce::String& name, Sound& sound, juce::String& error);

/** One line per factory program: number, style and name; then one per user preset, marked
    "user" (and "unreadable", with the reason, where it cannot be used). */
juce::StringArray listPresets();

/** Reads a settings file saved by the editor (or the user preset `sound` names) and checks it with the plug-in's own
    checks, against the parameters the hosted instance declares. Message thread. */
bool readSettings (const juce::File& file, juce::AudioPluginInstance& plugin, Sound& sound, juce::String& error);

/** Puts the sound in place on a prepared instance, before the first sample: the program
    (confirmed installed), or the settings document's values (a user preset's without the
    output level, auto gain, stereo mode, bypass and range selection, as the plug-in loads
    it), then the `--set` values.
    `log` (may be null) receives a line per step. Message thread. */
bool applySound (juce::AudioPluginInstance& plugin, const Sound& sound, juce::StringArray* log, juce::String& error);
} // namespace pelmoria::render
