#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace pelmoria::toolkit
{
/** Reads a tool's command line against a table of its options, each naming where its value
    goes. Numbers are read as leniently as juce::String reads them ("abc" is 0); the tool
    checks their ranges afterwards.

        ArgumentReader reader;
        reader.text ("--plugin", options.plugin).number ("--block", options.block);
        switch (reader.read (ArgumentReader::fromMain (argc, argv), error)) ...
*/
class ArgumentReader
{
public:
    ArgumentReader& text (const char* name, juce::String& target);
    ArgumentReader& number (const char* name, int& target);
    ArgumentReader& number (const char* name, double& target);

    /** An option that may be given many times, each value added to `target`. */
    ArgumentReader& list (const char* name, juce::StringArray& target);

    /** An option without a value, which sets `target`. */
    ArgumentReader& flag (const char* name, bool& target);

    /** Where arguments that are not options go (files, and "-"); without it they are refused. */
    ArgumentReader& others (juce::StringArray& target);

    enum class Outcome { read, help, failed };

    /** Reads the arguments in order: `help` at the first --help or -h, `failed` with `error`
        set at the first unknown option or option without its value. */
    Outcome read (const juce::StringArray& arguments, juce::String& error) const;

    /** A program's arguments, without its own name. */
    static juce::StringArray fromMain (int argc, char** argv);

private:
    struct Option
    {
        juce::String name;
        bool takesValue = true;
        std::function<void (const juce::String&)> take;
    };

    ArgumentReader& add (const char* name, bool takesValue, std::function<void (const juce::String&)> take);

    std::vector<Option> options;
    juce::StringArray* rest = nullptr;
};
} // namespace pelmoria::toolkit
