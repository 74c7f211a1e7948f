/*
 * Keeps a table of named options, each tied by a stored setter to a caller's variable, and walks
 * an argument list against it. The registration methods only append and return the reader for
 * chaining, so all of them must run before read. read calls the setters as it goes, so the bound
 * variables must outlive it, and values set before a failure or a help request stay set.
 */
#include "ArgumentReader.h"

namespace pelmoria::toolkit
{
ArgumentReader& ArgumentReader::add (const char* name, bool takesValue, std::function<void (const juce::String&)> take)
{
    options.push_back ({ name, takesValue, std::move (take) });
    return *this;
}

ArgumentReader& ArgumentReader::text (const char* name, juce::String& target)
{
    return add (name, true, [&target] (const juce::String& value) { target = value; });
}

ArgumentReader& ArgumentReader::number (const char* name, int& target)
{
    return add (name, true, [&target] (const juce::String& value) { target = value.getIntValue(); });
}

ArgumentReader& ArgumentReader::number (const char* name, double& target)
{
    return add (name, true, [&target] (const juce::String& value) { target = value.getDoubleValue(); });
}

ArgumentReader& ArgumentReader::list (const char* name, juce::StringArray& target)
{
    return add (name, true, [&target] (const juce::String& value) { target.add (value); });
}

ArgumentReader& ArgumentReader::flag (const char* name, bool& target)
{
    return add (name, false, [&target] (const juce::String&) { target = true; });
}

ArgumentReader& ArgumentReader::others (juce::StringArray& target)
{
    rest = &target;
    return *this;
}

ArgumentReader::Outcome ArgumentReader::read (const juce::StringArray& arguments, juce::String& error) const
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];

        if (arg == "--help" || arg == "-h")
            return Outcome::help;

        // The first matching entry wins, so an option registered twice only ever feeds its first
        // target.
        const auto option = std::find_if (options.begin(), options.end(), [&arg] (const Option& o) { return o.name == arg; });

        if (option == options.end())
        {
            // A lone "-" passes as a plain argument, while any other unmatched text starting with
            // a dash is refused even when others() was set.
            if (rest == nullptr || (arg.startsWith ("-") && arg != "-"))
            {
                error = "unknown option " + arg;
                return Outcome::failed;
            }

            rest->add (arg);
        }
        else if (! option->takesValue)
        {
            option->take ({});
        }
        else if (i + 1 < arguments.size())
        {
            // The next argument is taken as the value whatever it looks like, so "--block -3"
            // gives -3 rather than an unknown-option error.
            option->take (arguments[++i]);
        }
        else
        {
            error = arg + " needs a value";
            return Outcome::failed;
        }
    }

    return Outcome::read;
}

juce::StringArray ArgumentReader::fromMain (int argc, char** argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return arguments;
}
} // namespace pelmoria::toolkit
