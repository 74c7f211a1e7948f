/*
 * Hosts VST3 and LV2 plug-ins and gives a command-line tool helpers to drive them. PluginHost
 * picks a format from the path's suffix, describes the bundle or URI and creates an instance. The
 * free functions fit the instance's buses, find and set parameters, and measure levels.
 * selectProgram combines hostIndexOfProgram, findPluginDocument and findParameter, polling the
 * plug-in's state on the message thread until it matches the program's document or the time runs
 * out.
 */
#include "PluginHost.h"

#include <algorithm>
#include <cmath>

namespace pelmoria::host
{
namespace
{
bool isVst3Path (const juce::String& s)
{
    return s.endsWithIgnoreCase (".vst3") || s.endsWithIgnoreCase (".vst3/");
}

juce::AudioPluginFormat* formatFor (juce::AudioPluginFormatManager& formats, const juce::String& pathOrUri)
{
    // Anything that does not end in a VST3 suffix is taken as an LV2 URI. Null comes back only
    // when the manager holds no format of that name.
    const juce::String wanted = isVst3Path (pathOrUri) ? "VST3" : "LV2";

    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (formats.getFormat (i)->getName() == wanted)
            return formats.getFormat (i);

    return nullptr;
}

// The VST3 wrapper publishes a parameter under the hash of its ID, the top bit cleared.
juce::String vst3IdFor (const juce::String& id)
{
    // Masking the top bit keeps the value non-negative, so the decimal text never has a minus
    // sign.
    const auto hash = (juce::uint32) id.hashCode() & 0x7fffffffu;
    return juce::String (hash);
}
} // namespace

PluginHost::PluginHost (const juce::StringArray& lv2SearchPaths)
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());

    // The "urn:lv2" string only steers formatFor to the LV2 format. The folders are searched
    // recursively, and the list the search returns is discarded.
    if (! lv2SearchPaths.isEmpty())
        if (auto* lv2 = formatFor (formats, "urn:lv2"))
        {
            juce::FileSearchPath paths;

            for (const auto& p : lv2SearchPaths)
                paths.add (juce::File (p));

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

    return formats.createPluginInstance (description, sampleRate, blockSize, error);
}

bool fitChannels (juce::AudioPluginInstance& plugin, int channels, juce::String& error)
{
    auto layout = plugin.getBusesLayout();
    // The original layout is kept unchanged so that, if the new layout is refused, the plug-in's
    // existing main channel counts can still be compared.
    const auto current = layout;
    const bool hasMainBuses = layout.inputBuses.size() > 0 && layout.outputBuses.size() > 0;

    if (hasMainBuses)
    {
        // canonicalChannelSet gives, for example, stereo for 2 and mono for 1, and it is set on
        // both main buses.
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (channels);
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (channels);
    }

    if (plugin.setBusesLayout (layout))
        return true;

    // A refused layout still succeeds when the existing main buses are at least as wide, for
    // example fixed stereo ports for a mono file. The caller must then leave the extra channels
    // silent.
    if (hasMainBuses && current.getMainInputChannels() >= channels && current.getMainOutputChannels() >= channels)
        return true;

    error = "the plug-in does not accept " + juce::String (channels) + " channel(s)";
    return false;
}

juce::AudioProcessorParameter* findParameterById (juce::AudioProcessor& processor, const juce::String& idOrName)
{
    const auto vst3Id = vst3IdFor (idOrName);

    for (auto* p : processor.getParameters())
    {
        juce::String id;

        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            id = hosted->getParameterID();
        else if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            id = withId->getParameterID();

        // An ID ending in ':' or '#' plus the text also matches, so a prefixed ID such as
        // "plugin:gain" or "uri#gain" is found by "gain". The first parameter that matches wins.
        if (id == idOrName || id == vst3Id || id.endsWith (":" + idOrName) || id.endsWith ("#" + idOrName))
            return p;
    }

    return nullptr;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName)
{
    if (auto* p = findParameterById (processor, idOrName))
        return p;

    // Name lookup runs only after every ID form has failed. It compares up to 1024 characters,
    // ignores case and returns the first match.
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

        // A label matches regardless of case; otherwise only plain digits count as an index, so
        // "-1" or "1.5" fails the range check below.
        if (index < 0 && trimmed.containsOnly ("0123456789"))
            index = trimmed.getIntValue();

        if (! juce::isPositiveAndBelow (index, labels.size()))
            return false;

        // The labels are spread evenly over 0..1: with three labels, index 1 gives 0.5 and index 2
        // gives 1.0.
        normalised = (float) index / (float) (labels.size() - 1);
    }
    else
    {
        // Rejects empty text and text whose number is infinite or NaN. Any other text, even text
        // without digits, goes to the parameter's own conversion.
        if (! std::isfinite (trimmed.getFloatValue()) || trimmed.isEmpty())
            return false;

        normalised = parameter.getValueForText (trimmed);
    }

    // The result is clamped to 0..1 before it is set, whatever the conversion returned.
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

bool setPlainValue (juce::AudioProcessorParameter& parameter, float plainValue)
{
    // Non-finite values are refused before formatting; a finite value is turned into text and
    // parsed exactly like user input.
    return std::isfinite (plainValue) && setFromText (parameter, juce::String (plainValue));
}

Level measureLevel (const juce::AudioBuffer<float>& buffer, int startSample)
{
    Level level;
    double sum = 0.0;
    juce::int64 measured = 0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // A negative start counts from 0. A start at or past the end measures nothing and leaves
        // the -200 default.
        for (int i = std::max (0, startSample); i < buffer.getNumSamples(); ++i)
        {
            const auto v = (double) buffer.getSample (c, i);

            if (! std::isfinite (v))
            {
                ++level.nonFiniteSamples;
                continue;
            }

            sum += v * v;
            ++measured;
        }
    }

    if (measured > 0)
    {
        const auto rms = std::sqrt (sum / (double) measured);
        // The RMS is floored at 1e-10 so that log10 never sees zero; for example, an RMS of 0.5
        // gives about -6.02 dB.
        level.rmsDecibels = rms > 1.0e-10 ? 20.0 * std::log10 (rms) : -200.0;
    }

    return level;
}

double rmsDecibels (const juce::AudioBuffer<float>& buffer, int startSample)
{
    return measureLevel (buffer, startSample).rmsDecibels;
}

std::unique_ptr<juce::XmlElement> findPluginDocument (const juce::MemoryBlock& hostState, const juce::String& rootTag)
{
    // JUCE's base64 form is "<byte count>.<characters>", the characters drawn from
    // ".A-Za-z0-9+". Try every such run long enough to hold a document.
    const auto* bytes = static_cast<const char*> (hostState.getData());
    const auto size = hostState.getSize();
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto isCode = [&] (char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit (c) || c == '.' || c == '+';
    };

    for (size_t start = 0; start < size;)
    {
        // Only the first digit of a run is a candidate. A digit preceded by a code character lies
        // inside another run and is skipped.
        if (! isDigit (bytes[start]) || (start > 0 && isCode (bytes[start - 1])))
        {
            ++start;
            continue;
        }

        size_t end = start;

        while (end < size && isDigit (bytes[end]))
            ++end;

        const auto dot = end;

        while (end < size && isCode (bytes[end]))
            ++end;

        // The count must fit the characters (six bits each), or decoding would allocate
        // whatever a damaged count asks for.
        const auto declared = dot - start <= 10 ? juce::String (bytes + start, dot - start).getLargeIntValue() : -1;

        // A run needs a '.' after the count, more than 16 characters after that '.', and a count
        // no larger than those characters can decode to. With 40 characters after the dot, the
        // limit is 40 * 6 / 8 + 1 = 31 bytes.
        if (dot < size && bytes[dot] == '.' && end - dot > 16
            && declared > 0 && (size_t) declared <= (end - dot - 1) * 6 / 8 + 1)
        {
            juce::MemoryBlock decoded;

            if (decoded.fromBase64Encoding (juce::String (bytes + start, end - start)) && decoded.getSize() > 0)
            {
                // The VST3 component state continues after the document with binary data.
                const auto* text = static_cast<const char*> (decoded.getData());
                // Only the text up to the first NUL is parsed, or all of it when there is no NUL.
                const auto length = (size_t) (std::find (text, text + decoded.getSize(), '\0') - text);
                auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) length));

                if (xml != nullptr && xml->hasTagName (rootTag))
                    return xml;
            }
        }

        start = std::max (end, start + 1);
    }

    return nullptr;
}

int hostIndexOfProgram (juce::AudioProcessor& plugin, int program, const juce::String& name)
{
    // Where the plug-in's own order is kept (VST3), the number is the index.
    if (juce::isPositiveAndBelow (program, plugin.getNumPrograms()) && plugin.getProgramName (program) == name)
        return program;

    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == name)
            return i;

    return -1;
}

bool selectProgram (juce::AudioPluginInstance& plugin, int program, const juce::String& name, const juce::String& programText,
                    int timeoutMs, juce::String& error)
{
    // The program's own settings document gives the values the state must hold; without it,
    // nothing can be confirmed.
    const auto programDocument = juce::parseXML (programText);

    if (programDocument == nullptr)
    {
        error = "no settings for program " + juce::String (program);
        return false;
    }

    const auto hostIndex = hostIndexOfProgram (plugin, program, name);

    if (hostIndex < 0)
    {
        error = "the plug-in offers no program " + juce::String (program) + " (\"" + name + "\")";
        return false;
    }

    // The state names the program and holds every value the program's document sets,
    // compared as the host's parameter maps them (so clamped to its range).
    const auto holdsProgram = [&] (const juce::MemoryBlock& state)
    {
        const auto document = findPluginDocument (state, programDocument->getTagName());

        if (document == nullptr || document->getStringAttribute ("program") != juce::String (program))
            return false;

        for (const auto* entry : programDocument->getChildIterator())
        {
            auto* parameter = findParameter (plugin, entry->getStringAttribute ("id"));

            if (parameter == nullptr || ! entry->hasAttribute ("value"))
                continue;

            const auto* reported = document->getChildByAttribute ("id", entry->getStringAttribute ("id"));

            // Both texts go through the same parameter's mapping, so they are compared as
            // normalised values to within 0.001.
            if (reported == nullptr
                || std::abs (parameter->getValueForText (reported->getStringAttribute ("value"))
                             - parameter->getValueForText (entry->getStringAttribute ("value"))) > 1.0e-3f)
                return false;
        }

        return true;
    };

    plugin.setCurrentProgram (hostIndex);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    juce::MemoryBlock state;

    for (;;)
    {
        state.reset();
        plugin.getStateInformation (state);

        if (holdsProgram (state))
            break;

        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            error = "program " + juce::String (program) + " could not be confirmed installed within "
                  + juce::String (timeoutMs) + " ms";
            return false;
        }

        // Runs the message loop for 10 ms between reads so that work the plug-in posts to the
        // message thread can take place; this is why the call must come from that thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    // Loading the plug-in's own state installs it before this returns, wherever the
    // plug-in's message thread is with the program change.
    plugin.setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock check;
    plugin.getStateInformation (check);

    // Reads the state again after loading it, so a plug-in that reverted or ignored the state is
    // reported.
    if (! holdsProgram (check))
    {
        error = "the plug-in did not keep program " + juce::String (program);
        return false;
    }

    return true;
}
} // namespace pelmoria::host
