/*
 * Reads settings documents from raw bytes or from a file and checks each one whole before anything
 * uses it. readFile checks the file's existence and size, loads it and hands the bytes to read.
 * read refuses empty, oversized, non-UTF-8 or too deeply nested input, parses the XML, runs
 * validate on the root and validateCompareSlots on the compare data, and then takes the program
 * attribute out. Every refusal clears the document and keeps only the reason, so a caller gets
 * either a fully checked tree or an error text.
 */
#include "SettingsRead.h"

#include "ParameterIDs.h"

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
        // Each "<" that opens a tag adds one level; "</" and "/>" each take one away, and "<?" and
        // "<!" are not counted. For example, "<a><b/></a>" reaches a depth of 2.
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

juce::String validate (const juce::XmlElement& document, const ParameterLookup& isParameter)
{
    if (! document.hasTagName (ids::stateType))
        return "the document's root element is <" + document.getTagName() + ">, not <" + ids::stateType + ">";

    for (const auto* child : document.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");

        if (id.isEmpty() || ! isParameter (id) || ! child->hasAttribute ("value"))
            continue;

        const auto text = child->getStringAttribute ("value").trim();
        const auto number = text.getDoubleValue();

        // The character check refuses text that getDoubleValue would only partly read, such as
        // "1.5dB" (read as 1.5). The digit check refuses "+", "." or "e" alone, which would
        // otherwise read as 0.
        if (text.isEmpty() || ! std::isfinite (number)
            || ! text.containsOnly ("0123456789+-.eE")
            || ! text.containsAnyOf ("0123456789"))
            return "the value \"" + text + "\" of parameter " + id + " is not a number";
    }

    return {};
}

juce::String validateCompareSlots (const juce::XmlElement& document, const ParameterLookup& isParameter)
{
    if (document.hasAttribute (liveSlotAttribute))
    {
        const auto letter = document.getStringAttribute (liveSlotAttribute).trim();

        if (letter != "A" && letter != "B")
            return "its live compare slot \"" + letter + "\" is neither A nor B";
    }

    int numSlots = 0;

    for (const auto* slot : document.getChildWithTagNameIterator (otherSlotElement))
    {
        // Slots are counted before their values are checked, so a second slot is refused even when
        // both hold good values.
        if (++numSlots > 1)
            return "it holds more than one other compare slot";

        // The slot is copied under the root's tag name, so that validate's root check passes and
        // its PARAM checks apply unchanged to the slot's children.
        juce::XmlElement values (*slot);
        values.setTagName (ids::stateType);

        if (const auto why = validate (values, isParameter); why.isNotEmpty())
            return "in its other compare slot, " + why;
    }

    return {};
}

ReadResult read (const void* data, size_t sizeInBytes, const ParameterLookup& isParameter)
{
    ReadResult result;

    // Emptying the document means a refused result never carries a tree that is only partly
    // checked. Each caller returns the moved result at once.
    const auto refuse = [&result] (const juce::String& why)
    {
        result.document.reset();
        result.error = why;
        return std::move (result);
    };

    if (data == nullptr || sizeInBytes == 0)
        return refuse ("it is empty");

    // With maxDocumentBytes at 1 << 20, the shift by 20 makes the message read "1 MB".
    if (sizeInBytes > maxDocumentBytes)
        return refuse ("it is larger than " + juce::String ((int) (maxDocumentBytes >> 20)) + " MB");

    const auto* bytes = static_cast<const char*> (data);

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) sizeInBytes))
        return refuse ("it is not UTF-8 text");

    const auto text = juce::String::fromUTF8 (bytes, (int) sizeInBytes);

    if (text.trim().isEmpty())
        return refuse ("it is empty");

    // This check runs on the raw text before the recursive parser sees it.
    if (nestingDepth (text) > maxNesting)
        return refuse ("its XML is nested too deeply");

    juce::XmlDocument parser (text);
    result.document = parser.getDocumentElement();

    if (result.document == nullptr)
    {
        const auto why = parser.getLastParseError();
        return refuse ("it is not XML" + (why.isNotEmpty() ? " (" + why + ")" : juce::String()));
    }

    // Only a wrong root makes validate complain about the root, so the prefix is added only in
    // that case.
    if (const auto why = validate (*result.document, isParameter); why.isNotEmpty())
        return refuse (result.document->hasTagName (ids::stateType) ? why : "it is not a Pelmoria settings document: " + why);

    if (const auto why = validateCompareSlots (*result.document, isParameter); why.isNotEmpty())
        return refuse (why);

    if (result.document->hasAttribute (programAttribute))
    {
        const auto value = result.document->getStringAttribute (programAttribute).trim();

        // Signs are refused as well, so a program that is present is never negative: "-1" and "+3"
        // both fail.
        if (value.isEmpty() || ! value.containsOnly ("0123456789"))
            return refuse ("its program number \"" + value + "\" is not a whole number");

        // Too many digits for an int: past the last program either way.
        result.program = value.length() > 9 ? std::numeric_limits<int>::max() : value.getIntValue();
        // Removing the attribute leaves only settings values in the returned document.
        result.document->removeAttribute (programAttribute);
    }

    return result;
}

// The size is checked on disk before loading, so an oversized file is never read into memory; read
// checks the size of the bytes again.
ReadResult readFile (const juce::File& file, const ParameterLookup& isParameter)
{
    ReadResult result;

    if (! file.existsAsFile())
        result.error = "the file does not exist";
    else if ((size_t) file.getSize() > maxDocumentBytes)
        result.error = "it is larger than " + juce::String ((int) (maxDocumentBytes >> 20)) + " MB";
    else if (juce::MemoryBlock bytes; ! file.loadFileAsData (bytes))
        result.error = "the file could not be read";
    else
        result = read (bytes.getData(), bytes.getSize(), isParameter);

    return result;
}
} // namespace pelmoria::settings
