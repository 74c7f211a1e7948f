#include "SettingsDocument.h"

#include "ParameterIDs.h"
#include "Processor.h"

#include <limits>

namespace pelmoria::settings
{
namespace
{
// Deepest element nesting in an XML text, read cheaply before the recursive parser
// sees it; an absurd depth would exhaust the stack.
int nestingDepth (const juce::String& text) noexcept
{
    int depth = 0, deepest = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == '<')
        {
            const auto next = *(p + 1);

            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
                deepest = std::max (deepest, ++depth);
        }
        else if (*p == '/' && *(p + 1) == '>')
        {
            --depth;
        }
    }

    return deepest;
}

constexpr int maxNesting = 32;
constexpr const char* programAttribute = "program";
} // namespace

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

namespace pelmoria::settings
{
ReadResult read (const void* data, size_t sizeInBytes, juce::AudioProcessorValueTreeState& state)
{
    ReadResult result;

    const auto refuse = [&result] (const juce::String& why)
    {
        result.document.reset();
        result.error = why;
        return std::move (result);
    };

    if (data == nullptr || sizeInBytes == 0)
        return refuse ("it is empty");

    if (sizeInBytes > maxDocumentBytes)
        return refuse ("it is larger than " + juce::String ((int) (maxDocumentBytes >> 20)) + " MB");

    const auto* bytes = static_cast<const char*> (data);

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) sizeInBytes))
        return refuse ("it is not UTF-8 text");

    const auto text = juce::String::fromUTF8 (bytes, (int) sizeInBytes);

    if (text.trim().isEmpty())
        return refuse ("it is empty");

    if (nestingDepth (text) > maxNesting)
        return refuse ("its XML is nested too deeply");

    juce::XmlDocument parser (text);
    result.document = parser.getDocumentElement();

    if (result.document == nullptr)
    {
        const auto why = parser.getLastParseError();
        return refuse ("it is not XML" + (why.isNotEmpty() ? " (" + why + ")" : juce::String()));
    }

    if (const auto why = validate (*result.document, state); why.isNotEmpty())
        return refuse (result.document->hasTagName (ids::stateType) ? why : "it is not a Pelmoria settings document: " + why);

    if (result.document->hasAttribute (programAttribute))
    {
        const auto value = result.document->getStringAttribute (programAttribute).trim();

        if (value.isEmpty() || ! value.containsOnly ("0123456789"))
            return refuse ("its program number \"" + value + "\" is not a whole number");

        // Too many digits for an int: past the last program either way.
        result.program = value.length() > 9 ? std::numeric_limits<int>::max() : value.getIntValue();
        result.document->removeAttribute (programAttribute);
    }

    return result;
}

juce::String saveToFile (juce::AudioProcessorValueTreeState& state, const juce::File& file)
{
    const auto document = createDocument (state);

    if (document == nullptr)
        return "the settings could not be written as XML";

    // Written beside the target and moved over it, so a failed write never leaves a
    // damaged file under the chosen name.
    juce::TemporaryFile temporary (file);

    if (! document->writeTo (temporary.getFile()))
        return "the file could not be written";

    if (! temporary.overwriteTargetFileWithTemporary())
        return "the file could not be replaced";

    return {};
}

juce::String loadFromFile (Processor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        return "the file does not exist";

    if ((size_t) file.getSize() > maxDocumentBytes)
        return "it is larger than " + juce::String ((int) (maxDocumentBytes >> 20)) + " MB";

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return "the file could not be read";

    auto result = read (bytes.getData(), bytes.getSize(), processor.state);

    if (result.document == nullptr)
        return result.error;

    const auto tree = juce::ValueTree::fromXml (*result.document);

    if (! tree.isValid())
        return "it holds no settings";

    apply (processor, tree);
    return {};
}
} // namespace pelmoria::settings
