#include "Planning.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace pelmoria::render
{
namespace
{
const juce::StringArray audioExtensions { "wav", "wave", "aif", "aiff", "flac", "ogg" };

// Names for unfinished files: unique within the process without a shared random generator.
std::atomic<juce::uint32> temporaryCounter { 0 };

// Calls back for each file the inputs name, with its name relative to its folder and the
// name to show: files as given (whether they exist or not), and the audio files of folders,
// sorted. In folders, files inside the output folder, hidden files and files without an
// audio extension are left out.
template <typename Callback>
void walkInputs (const juce::StringArray& inputs, bool recursive, const juce::File& outputDir, Callback&& callback)
{
    for (const auto& name : inputs)
    {
        const juce::File given = juce::File::getCurrentWorkingDirectory().getChildFile (name);

        if (given.isDirectory())
        {
            auto files = given.findChildFiles (juce::File::findFiles, recursive, "*", juce::File::FollowSymlinks::no);
            files.sort();

            for (const auto& f : files)
            {
                const auto relative = f.getRelativePathFrom (given);

                // (Earlier results in an output folder inside the input folder are no input.)
                if (! audioExtensions.contains (extensionOf (f)) || (outputDir != juce::File() && outputDir.isAChildOf (given) && f.isAChildOf (outputDir))
                    || relative.startsWith (".") || relative.contains ("/."))
                    continue;

                callback (f, relative, given.getFileName() + "/" + relative);
            }
        }
        else
        {
            callback (given, given.getFileName(), name);
        }
    }
}
} // namespace

std::vector<Item> planBatch (const juce::StringArray& inputs, bool recursive, const juce::File& outputDir, const juce::String& format)
{
    std::vector<Item> items;
    const auto outputFor = [&] (const juce::String& relative)
    {
        auto out = outputDir.getChildFile (relative);
        return format.isEmpty() ? out : out.withFileExtension (format == "aiff" ? "aif" : format);
    };

    walkInputs (inputs, recursive, outputDir, [&] (const juce::File& file, const juce::String& relative, const juce::String& shownName)
    {
        Item item { file, outputFor (relative), shownName, {} };

        if (! file.exists())
            item.problem = "cannot be read: no such file or folder";

        items.push_back (item);
    });

    // Never write over an input, and never write two inputs to one output.
    std::map<juce::String, juce::String> claimed;

    for (auto& item : items)
    {
        if (item.problem.isNotEmpty())
            continue;

        std::error_code ec;
        const auto same = item.output == item.input
                       || std::filesystem::equivalent (item.input.getFullPathName().toStdString(),
                                                       item.output.getFullPathName().toStdString(), ec);

        if (same)
            item.problem = "its output would be the input itself; not written";
        else if (const auto [it, fresh] = claimed.emplace (item.output.getFullPathName(), item.shownName); ! fresh)
            item.problem = "its output " + item.output.getFullPathName() + " is already the output of " + it->second + "; not written";
    }

    return items;
}

std::vector<std::pair<juce::File, juce::String>> listAudioFiles (const juce::StringArray& inputs, bool recursive)
{
    std::vector<std::pair<juce::File, juce::String>> files;
    walkInputs (inputs, recursive, {}, [&] (const juce::File& file, const juce::String&, const juce::String& shownName)
                { files.emplace_back (file, shownName); });
    return files;
}

juce::String extensionOf (const juce::File& file)
{
    return file.getFileExtension().trimCharactersAtStart (".").toLowerCase();
}

juce::String temporaryNameFor (const juce::File& output)
{
    return "." + output.getFileName() + ".partial-" + juce::String ((int) getpid()) + "-"
           + juce::String (temporaryCounter.fetch_add (1) + 1);
}

bool replaceFile (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}
} // namespace pelmoria::render
