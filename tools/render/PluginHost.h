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

/** Finds a parameter by its ID (as the plug-in declared it) or by its name. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName);

/** Sets a parameter from text: a plain value in the parameter's own units (dB, 0-11,
    0/1) or, for parameters with named values, a name such as "On". Goes through the
    host's normalised interface. Returns false if the text cannot be understood. */
bool setFromText (juce::AudioProcessorParameter& parameter, const juce::String& text);

/** Sets a parameter to a plain value; see `setFromText`. */
bool setPlainValue (juce::AudioProcessorParameter& parameter, float plainValue);

/** RMS level of a buffer, all channels, in dB (-inf for silence as -200). */
double rmsDecibels (const juce::AudioBuffer<float>& buffer, int startSample = 0);
} // namespace pelmoria::host
