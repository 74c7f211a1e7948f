#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace pelmoria::host
{
/** Loads VST3 and LV2 plug-ins through JUCE's own hosting, as a DAW would.
    Create, use and destroy it on the message thread; it must outlive its instances. */
class PluginHost
{
public:
    /** `lv2SearchPaths`: folders with LV2 bundles to load besides the default ones. */
    explicit PluginHost (const juce::StringArray& lv2SearchPaths = {});
    ~PluginHost();

    /** A `.vst3` bundle path, or an LV2 plug-in URI. Returns null and sets `error` on failure. */
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& pathOrUri,
                                                     double sampleRate, int blockSize,
                                                     juce::String& error);

    /** The plug-in's description as the host's scan found it. */
    bool describe (const juce::String& pathOrUri, juce::PluginDescription& result, juce::String& error);

private:
    juce::AudioPluginFormatManager formats;
};

/** Sets the plug-in's main buses to `channels` channels. A plug-in with fixed channels (an
    LV2 plug-in's ports) that has at least as many keeps them: the caller renders the audio
    in its first channels and leaves the others silent. Returns false, with `error` set,
    when neither works. Message thread. */
bool fitChannels (juce::AudioPluginInstance& plugin, int channels, juce::String& error);

/** Finds a parameter by the ID the plug-in declared it with, whichever form the plug-in
    format publishes it in. */
juce::AudioProcessorParameter* findParameterById (juce::AudioProcessor& processor, const juce::String& id);

/** Finds a parameter by its ID (as the plug-in declared it) or by its name. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName);

/** Sets a parameter from text: a plain value in the parameter's own units (dB, 0-11,
    0/1) or, for parameters with named values, a name such as "On". Goes through the
    host's normalised interface. Returns false if the text cannot be understood. */
bool setFromText (juce::AudioProcessorParameter& parameter, const juce::String& text);

/** Sets a parameter to a plain value; see `setFromText`. */
bool setPlainValue (juce::AudioProcessorParameter& parameter, float plainValue);

/** The level of a buffer, all channels: the RMS of its finite samples in dB (-200 for
    silence or when no sample is finite), and how many samples were NaN or infinite. */
struct Level
{
    double rmsDecibels = -200.0;
    juce::int64 nonFiniteSamples = 0;
};

Level measureLevel (const juce::AudioBuffer<float>& buffer, int startSample = 0);

/** RMS level of a buffer's finite samples, all channels, in dB (-200 for silence). */
double rmsDecibels (const juce::AudioBuffer<float>& buffer, int startSample = 0);

/** Finds a plug-in's own XML document (root element `rootTag`) inside a state that
    JUCE's VST3 or LV2 host took from it: both carry the plug-in's chunk in JUCE's base64
    form, the VST3 host in its XML, the LV2 host in its Turtle text. Null if there is none. */
std::unique_ptr<juce::XmlElement> findPluginDocument (const juce::MemoryBlock& hostState, const juce::String& rootTag);

/** The host's index of Pelmoria's factory program `program` (0-based), whose name is
    `name`: the program the plug-in offers under that name (JUCE's LV2 host lists presets in
    an order of its own, so the index may differ from the number). -1 if there is none. */
int hostIndexOfProgram (juce::AudioProcessor& plugin, int program, const juce::String& name);

/** Selects Pelmoria's factory program `program` (0-based), named `name`, whose settings
    document is `programText`, and makes sure it is in place before the caller processes
    anything. The host index is found by `hostIndexOfProgram`. The plug-in may install a program from its
    own message thread a little later, so the program counts as confirmed once the state
    the plug-in reports names it and holds its values (as the host's parameters map them);
    that state is then loaded back, which installs it at once. Gives up with an error when
    no confirmation comes within `timeoutMs`. Message thread. */
bool selectProgram (juce::AudioPluginInstance& plugin, int program, const juce::String& name, const juce::String& programText,
                    int timeoutMs, juce::String& error);
} // namespace pelmoria::host
