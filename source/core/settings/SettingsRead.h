#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace pelmoria::settings
{
/** Answers whether a parameter ID names one of the plug-in's parameters. The plug-in asks
    its parameter tree; a host asks the hosted instance. */
using ParameterLookup = std::function<bool (const juce::String& id)>;

/** The element of one parameter's entry in a document: attributes `id` and `value`. */
inline constexpr const char* parameterElement = "PARAM";

/** Checks a parsed document before any of it is applied, so that a bad one changes
    nothing: the root must be `Pelmoria`, and every direct `PARAM` child that names a
    parameter must carry a finite number as its value (or no value, for the default).
    Unknown IDs and other elements are allowed. Returns an empty string when the
    document is acceptable, else what is wrong with it. */
juce::String validate (const juce::XmlElement& document, const ParameterLookup& isParameter);

/** A document may carry a second set of values, the compare slot that is not live, as an
    element of `PARAM` entries, and the live slot's letter ("A" or "B") as an attribute. */
inline constexpr const char* otherSlotElement = "OTHER_SLOT";
inline constexpr const char* liveSlotAttribute = "compare";

/** Checks the compare slot data of a document: at most one other slot, its values numbers
    as `validate` asks of the live ones, and a live slot letter of A or B. Returns an empty
    string, or what is wrong. */
juce::String validateCompareSlots (const juce::XmlElement& document, const ParameterLookup& isParameter);

/** Documents (saved states, settings files) larger than this are not read. */
inline constexpr size_t maxDocumentBytes = 1 << 20;

/** A document read from outside (a host's saved state, a settings file), checked whole
    before any of it is used. */
struct ReadResult
{
    std::unique_ptr<juce::XmlElement> document; // null when the bytes were refused
    int program = -1;                           // the program attribute, when present
    juce::String error;                         // what was wrong, when refused
};

/** Reads and checks the bytes of a document: the size cap, UTF-8, a sane nesting depth,
    well-formed XML, the checks of `validate`, and a whole-number program attribute. The
    program attribute is taken out of the returned document. */
ReadResult read (const void* data, size_t sizeInBytes, const ParameterLookup& isParameter);

/** Reads a settings file (as saved by the editor) through `read`. */
ReadResult readFile (const juce::File& file, const ParameterLookup& isParameter);
} // namespace pelmoria::settings
