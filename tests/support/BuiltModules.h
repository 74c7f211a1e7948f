#pragma once

// The modules this build made, as the host tests load them through JUCE's own hosting, and
// where the plug-in's document sits in the states those hosts save.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>

namespace pelmoria::test
{
/** A built module: a name for test output and what JUCE's hosting loads (the VST3
    bundle's path, the LV2 plug-in's URI). */
struct Format
{
    const char* name;
    juce::String pathOrUri;

    bool isLv2() const { return juce::String (name) == "LV2"; }
};

inline const juce::String vst3Bundle = juce::File (PELMORIA_TEST_VST3_BUNDLE).getFullPathName();

/** The folder that holds the LV2 bundle: the only place the tests' LV2 hosting looks. */
inline const juce::String lv2Folder = juce::File (PELMORIA_TEST_LV2_BUNDLE).getParentDirectory().getFullPathName();

/** Both modules, as test parameters named by `formatName`. */
inline auto bothFormats()
{
    return testing::Values (Format { "VST3", vst3Bundle }, Format { "LV2", PELMORIA_TEST_LV2_URI });
}

inline std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param.name;
}

/** Where JUCE's LV2 wrapper keeps the document in the state text a host saves: a string
    literal in JUCE's base64 form, "<byte count>.<characters>". The literal's characters are
    [start, end) with the dot at `dot`; all -1 when there is none. */
struct DocumentLiteral
{
    int start = -1, dot = -1, end = -1;
};

inline DocumentLiteral findDocumentLiteral (const juce::String& stateText)
{
    // A quote, digits, a dot.
    for (int i = stateText.indexOfChar ('"'); i >= 0; i = stateText.indexOfChar (i + 1, '"'))
    {
        int j = i + 1;

        while (juce::CharacterFunctions::isDigit (stateText[j]))
            ++j;

        if (j > i + 1 && stateText[j] == '.')
        {
            const int end = stateText.indexOfChar (j, '"');

            if (end > j)
                return { i + 1, j, end };
        }
    }

    return {};
}
} // namespace pelmoria::test
