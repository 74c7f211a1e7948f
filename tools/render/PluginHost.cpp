/*
 * Loads a plug-in and sets its parameters from text. PluginHost registers the VST3 and LV2 formats
 * and picks one by the path's ending. It then describes the first plug-in found there and creates
 * an instance at the given rate and block size. findParameter matches an id in the several
 * spellings a wrapper may publish, then a display name. setFromText turns a label, an index or a
 * number into a normalised value, and rmsDecibels measures a buffer's level from a given sample
 * onwards.
 */
#include "PluginHost.h"

#include <cmath>

namespace pelmoria::host
{
namespace
{
bool isVst3Path (const juce::String& s)
{
    // Case is ignored, so Foo.VST3/ also counts as a bundle.
    return s.endsWithIgnoreCase (".vst3") || s.endsWithIgnoreCase (".vst3/");
}

juce::AudioPluginFormat* formatFor (juce::AudioPluginFormatManager& formats, const juce::String& pathOrUri)
{
    // Anything that is not a .vst3 path, including any URI, is handed to LV2.
    const juce::String wanted = isVst3Path (pathOrUri) ? "VST3" : "LV2";

    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (formats.getFormat (i)->getName() == wanted)
            return formats.getFormat (i);

    return nullptr;
}

// The VST3 wrapper publishes a parameter under the hash of its ID, the top bit cleared.
juce::String vst3IdFor (const juce::String& id)
{
    // The hash as an unsigned decimal string, never negative once the top bit is cleared.
    const auto hash = (juce::uint32) id.hashCode() & 0x7fffffffu;
    return juce::String (hash);
}
} // namespace

PluginHost::PluginHost (const juce::StringArray& lv2SearchPaths)
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());

    // Any string without the .vst3 ending selects LV2 here; the search runs only when paths were
    // given.
    if (! lv2SearchPaths.isEmpty())
        if (auto* lv2 = formatFor (formats, "urn:lv2"))
        {
            juce::FileSearchPath paths;

            for (const auto& p : lv2SearchPaths)
                paths.add (juce::File (p));

            // The given folders are searched recursively, and plug-ins that need asynchronous
            // creation are left out.
            lv2->searchPathsForPlugins (paths, true, false);
        }
}

PluginHost::~PluginHost() = default;

bool PluginHost::describe (const juce::String& pathOrUri, juce::PluginDescription& result, juce::String& error)
{
    auto* format = formatFor (formats, pathOrUri);

    if (format == nullptr)
    {
        error = "No plug-in format can load " + pathOrUri;
        return false;
    }

    // Checked before scanning so that a missing bundle gets its own message; an LV2 URI has no
    // file to check.
    if (isVst3Path (pathOrUri) && ! juce::File (pathOrUri).exists())
    {
        error = "No VST3 bundle at " + pathOrUri;
        return false;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, pathOrUri);

    if (found.isEmpty())
    {
        error = "No plug-in found at " + pathOrUri;
        return false;
    }

    // When a bundle holds several plug-ins, the first description the format reports is used.
    result = *found.getFirst();
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const juce::String& pathOrUri,
                                                             double sampleRate, int blockSize,
                                                             juce::String& error)
{
    juce::PluginDescription description;

    if (! describe (pathOrUri, description, error))
        return nullptr;

    // Failures in creation come back through the same error string; the caller owns the instance
    // returned.
    return formats.createPluginInstance (description, sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName)
{
    // Worked out once; each parameter's id is compared with the plain id, with this hash, and with
    // endings after ':' or '#'.
    const auto vst3Id = vst3IdFor (idOrName);

    for (auto* p : processor.getParameters())
    {
        juce::String id;

        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            id = hosted->getParameterID();
        else if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            id = withId->getParameterID();

        if (id == idOrName || id == vst3Id || id.endsWith (":" + idOrName) || id.endsWith ("#" + idOrName))
            return p;
    }

    // Names are tried only when no id matched, ignoring case, so an id match always takes
    // precedence over a name.
    for (auto* p : processor.getParameters())
        if (p->getName (1024).equalsIgnoreCase (idOrName))
            return p;

    return nullptr;
}

bool setFromText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto labels = parameter.getAllValueStrings();
    float normalised = 0.0f;

    if (labels.size() > 1)
    {
        // A list of named values (LV2 describes switches this way): take a label or its index.
        int index = labels.indexOf (trimmed, true);

        // A digit string that is not a label counts as an index: with labels Off and On, "1"
        // selects On, while "2" is out of range and fails.
        if (index < 0 && trimmed.containsOnly ("0123456789"))
            index = trimmed.getIntValue();

        if (! juce::isPositiveAndBelow (index, labels.size()))
            return false;

        // Indexes spread evenly over 0 to 1: with three labels, index 1 gives 0.5.
        normalised = (float) index / (float) (labels.size() - 1);
    }
    else
    {
        // Rejects empty text and non-finite readings; the parameter then parses the text itself.
        if (! std::isfinite (trimmed.getFloatValue()) || trimmed.isEmpty())
            return false;

        normalised = parameter.getValueForText (trimmed);
    }

    // Clamped so the value set is always within 0 to 1, whatever getValueForText returned.
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

bool setPlainValue (juce::AudioProcessorParameter& parameter, float plainValue)
{
    // A plain value goes through the parameter's own text parsing, so for a list parameter a whole
    // number is taken as a label or an index.
    return std::isfinite (plainValue) && setFromText (parameter, juce::String (plainValue));
}

double rmsDecibels (const juce::AudioBuffer<float>& buffer, int startSample)
{
    double sum = 0.0;
    const int n = buffer.getNumSamples() - startSample;

    // An empty range or a buffer with no channels reads as -200 dB, the same floor as silence.
    if (n <= 0 || buffer.getNumChannels() == 0)
        return -200.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = startSample; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (c, i) * (double) buffer.getSample (c, i);

    // The mean runs over every channel's samples from startSample: two channels of 480 samples at
    // 0.5 give 0.5 RMS, about -6.0 dB.
    const auto rms = std::sqrt (sum / (n * buffer.getNumChannels()));
    return rms > 1.0e-10 ? 20.0 * std::log10 (rms) : -200.0;
}
} // namespace pelmoria::host
