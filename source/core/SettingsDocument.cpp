#include "SettingsDocument.h"

#include "core/settings/ParameterIDs.h"
#include "Processor.h"

namespace pelmoria::settings
{
std::unique_ptr<juce::XmlElement> createDocument (juce::AudioProcessorValueTreeState& state)
{
    return state.copyState().createXml();
}

void appendEntry (juce::ValueTree& tree, const juce::RangedAudioParameter& parameter, float value)
{
    juce::ValueTree entry (parameterElement);
    entry.setProperty ("id", parameter.paramID, nullptr);
    entry.setProperty ("value", value, nullptr);
    tree.appendChild (entry, nullptr);
}

void addCurrentValues (juce::AudioProcessor& processor, juce::ValueTree& tree)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged != nullptr && ! tree.getChildWithProperty ("id", ranged->paramID).isValid())
            appendEntry (tree, *ranged, ranged->convertFrom0to1 (ranged->getValue()));
    }
}

std::unique_ptr<juce::XmlElement> createProgramDocument (juce::AudioProcessor& processor, const char* programText)
{
    if (programText == nullptr)
        return {};

    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (programText));

    if (xml == nullptr || ! xml->hasTagName (ids::stateType))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return {};

    addCurrentValues (processor, tree);
    return tree.createXml();
}

namespace
{
// A document that names none of the mixing parameters was saved before they existed; it
// holds them at their defaults. (A newer document that leaves out only some of them is
// treated like any document: what it does not name keeps its value.)
void addMixingDefaults (juce::AudioProcessorValueTreeState& state, juce::ValueTree& tree)
{
    for (const char* id : ids::mixing)
        if (tree.getChildWithProperty ("id", juce::String (id)).isValid())
            return;

    for (const char* id : ids::mixing)
        if (auto* parameter = state.getParameter (id))
            appendEntry (tree, *parameter, parameter->convertFrom0to1 (parameter->getDefaultValue()));
}

// The phase mode is the user's way of working, which only a saved state or settings file
// carries: one that does not name it was saved before it existed, in the natural mode.
void addPhaseModeDefault (juce::AudioProcessorValueTreeState& state, juce::ValueTree& tree)
{
    if (tree.getChildWithProperty ("id", juce::String (ids::phaseMode)).isValid())
        return;

    if (auto* parameter = state.getParameter (ids::phaseMode))
        appendEntry (tree, *parameter, parameter->convertFrom0to1 (parameter->getDefaultValue()));
}
} // namespace

void apply (Processor& processor, const juce::ValueTree& tree)
{
    // A parameter the document does not name keeps its value. The parameter tree would
    // reset it to its default when it adds the missing entry, so add the entry first,
    // holding the current value; later changes are written into it as usual.
    auto newState = tree;

    // Values set by a host are written into the tree lazily; write them now, so the tree
    // being replaced (a cached program) keeps its edits.
    processor.getParameterState().copyState();
    addCurrentValues (processor, newState);

    processor.getParameterState().replaceState (newState);
    processor.refreshParameterBindings();
    processor.stateWasReplaced();
}

bool install (Processor& processor, juce::XmlElement& document, int program, SlotsAbsent whenAbsent)
{
    auto slots = CompareSlots::take (document);
    auto tree = juce::ValueTree::fromXml (document);

    if (! tree.isValid())
        return false;

    addMixingDefaults (processor.getParameterState(), tree);
    addPhaseModeDefault (processor.getParameterState(), tree);

    if (slots.other.isValid())
        addMixingDefaults (processor.getParameterState(), slots.other);

    processor.getPrograms().replaceState (program, [&]
    {
        if (slots.present || whenAbsent == SlotsAbsent::reset)
            processor.getCompareSlots().restore (slots);

        apply (processor, tree);
    });

    return true;
}

juce::String validate (const juce::XmlElement& document, juce::AudioProcessorValueTreeState& state)
{
    return validate (document, [&state] (const juce::String& id) { return state.getParameter (id) != nullptr; });
}
} // namespace pelmoria::settings

namespace pelmoria::settings
{
ReadResult read (const void* data, size_t sizeInBytes, juce::AudioProcessorValueTreeState& state)
{
    return read (data, sizeInBytes, [&state] (const juce::String& id) { return state.getParameter (id) != nullptr; });
}

juce::String saveToFile (Processor& processor, const juce::File& file)
{
    const auto document = createDocument (processor.getParameterState());

    if (document == nullptr)
        return "the settings could not be written as XML";

    processor.getCompareSlots().addTo (*document);

    // Written beside the target and moved over it, so a failed write never leaves a
    // damaged file under the chosen name.
    juce::TemporaryFile temporary (file);

    if (! document->writeTo (temporary.getFile()))
        return "the file could not be written";

    if (! temporary.overwriteTargetFileWithTemporary())
        return "the file could not be replaced";

    return {};
}

std::unique_ptr<juce::XmlElement> createPresetDocument (Processor& processor)
{
    return createDocument (processor.getParameterState());
}

bool installPreset (Processor& processor, const juce::XmlElement& document)
{
    // A preset is a sound: the level, routing and bypass it was saved with give way to the
    // current ones, and so does the range the big dial drives. Its other values are set as
    // a user's would be, each one a gesture the host hears, so that the caller's undo step
    // takes them all and the bands glide.
    auto& state = processor.getParameterState();

    int numSet = 0;

    for (const auto* entry : document.getChildWithTagNameIterator (parameterElement))
    {
        const auto id = entry->getStringAttribute ("id");
        auto* parameter = state.getParameter (id);

        if (parameter == nullptr || ids::keptByUserPresets (id) || ! entry->hasAttribute ("value"))
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) entry->getDoubleAttribute ("value")));
        parameter->endChangeGesture();
        ++numSet;
    }

    // The tree takes host-set values in lazily; take them in now, into the caller's undo step.
    state.copyState();
    return numSet > 0;
}

juce::String loadFromFile (Processor& processor, const juce::File& file)
{
    const auto isParameter = [&processor] (const juce::String& id) { return processor.getParameterState().getParameter (id) != nullptr; };
    auto result = readFile (file, isParameter);

    if (result.document == nullptr)
        return result.error;

    // A file saved with both slots brings both back; an older one changes the live slot.
    if (! install (processor, *result.document, -1, SlotsAbsent::keep))
        return "it holds no settings";

    return {};
}
} // namespace pelmoria::settings
