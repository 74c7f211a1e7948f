#include "SettingsDocument.h"

#include "ParameterIDs.h"
#include "Processor.h"

namespace pelmoria::settings
{
std::unique_ptr<juce::XmlElement> createDocument (juce::AudioProcessorValueTreeState& state)
{
    return state.copyState().createXml();
}

void addCurrentValues (juce::AudioProcessor& processor, juce::ValueTree& tree)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || tree.getChildWithProperty ("id", ranged->paramID).isValid())
            continue;

        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", ranged->paramID, nullptr);
        entry.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        tree.appendChild (entry, nullptr);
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

void apply (Processor& processor, const juce::ValueTree& tree)
{
    // A parameter the document does not name keeps its value. The parameter tree would
    // reset it to its default when it adds the missing entry, so add the entry first,
    // holding the current value; later changes are written into it as usual.
    auto newState = tree;

    // Values set by a host are written into the tree lazily; write them now, so the tree
    // being replaced (a cached program) keeps its edits.
    processor.state.copyState();
    addCurrentValues (processor, newState);

    processor.state.replaceState (newState);
    processor.refreshParameterBindings();
    processor.stateWasReplaced();
}

juce::String validate (const juce::XmlElement& document, juce::AudioProcessorValueTreeState& state)
{
    if (! document.hasTagName (ids::stateType))
        return "the document's root element is <" + document.getTagName() + ">, not <" + ids::stateType + ">";

    for (const auto* child : document.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");

        if (id.isEmpty() || state.getParameter (id) == nullptr || ! child->hasAttribute ("value"))
            continue;

        const auto text = child->getStringAttribute ("value").trim();
        const auto number = text.getDoubleValue();

        if (text.isEmpty() || ! std::isfinite (number)
            || ! text.containsOnly ("0123456789+-.eE")
            || ! text.containsAnyOf ("0123456789"))
            return "the value \"" + text + "\" of parameter " + id + " is not a number";
    }

    return {};
}
} // namespace pelmoria::settings
