#include "Batch.h"
#include "BlockRenderer.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace pelmoria::render
{
namespace
{
// Set by SIGINT or SIGTERM: workers stop, remove their unfinished files and take no more.
// Lock-free, so the handler may set it and every worker thread read it.
std::atomic<int> stopRequested { 0 };
static_assert (std::atomic<int>::is_always_lock_free);

extern "C" void requestStop (int)
{
    const auto savedErrno = errno;
    stopRequested.store (1, std::memory_order_relaxed);
    errno = savedErrno;
}

// Names for unfinished files: unique within the process without a shared random generator.
std::atomic<juce::uint32> temporaryCounter { 0 };

juce::String temporaryNameFor (const juce::File& output)
{
    return "." + output.getFileName() + ".partial-" + juce::String ((int) getpid()) + "-"
           + juce::String (temporaryCounter.fetch_add (1) + 1);
}

// The bytes a file of uncompressed samples needs for what its header promises, or -1 for
// formats whose size says nothing about their length.
juce::int64 bytesPromised (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();

    if (! (name.containsIgnoreCase ("wav") || name.containsIgnoreCase ("aiff")) || reader.bitsPerSample == 0)
        return -1;

    return reader.lengthInSamples * (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
}

const juce::StringArray audioExtensions { "wav", "wave", "aif", "aiff", "flac", "ogg" };

juce::String extensionOf (const juce::File& file)
{
    return file.getFileExtension().trimCharactersAtStart (".").toLowerCase();
}

struct Item
{
    juce::File input, output;
    juce::String shownName;   // as the user named it, relative to its folder
    juce::String problem;     // found while listing: the item fails with this
};

enum class Outcome { done, skipped, failed };

struct Result
{
    Outcome outcome = Outcome::failed;
    juce::String line;
    double seconds = 0.0; // of audio rendered
};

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

// Lists the files to render and where each goes.
std::vector<Item> listItems (const BatchOptions& o)
{
    std::vector<Item> items;
    const auto outputFor = [&o] (const juce::String& relative)
    {
        auto out = o.outputDir.getChildFile (relative);
        return o.format.isEmpty() ? out : out.withFileExtension (o.format == "aiff" ? "aif" : o.format);
    };

    walkInputs (o.inputs, o.recursive, o.outputDir, [&] (const juce::File& file, const juce::String& relative, const juce::String& shownName)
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

// One worker's plug-in instance, and what it is rendering.
struct Slot
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::atomic<juce::int64> position { 0 }, length { 0 };
    std::mutex nameLock;
    juce::String name;
};

struct Shared
{
    Shared (const BatchOptions& o, const Sound& s, std::vector<Item> list) : options (o), sound (s), items (std::move (list)) {}

    const BatchOptions& options;
    const Sound& sound;
    std::vector<Item> items;
    std::atomic<size_t> next { 0 };
    std::mutex configureLock, resultLock;
    std::vector<Result> results;   // not yet shown
    int finished = 0;              // guarded by resultLock
    double secondsDone = 0.0;      // guarded by resultLock
};

// Prepares an instance for a file's rate and channels and puts the sound in place.
struct Configure
{
    juce::AudioPluginInstance* plugin;
    const Sound* sound;
    double sampleRate;
    int channels, block;
    juce::String error;

    static void* onMessageThread (void* self)
    {
        auto& c = *static_cast<Configure*> (self);

        // A plug-in with fixed channels (an LV2 plug-in's ports) renders a file with fewer
        // in its first channels, the others silent; its channels are independent.
        if (! host::fitChannels (*c.plugin, c.channels, c.error))
            return nullptr;

        // Prepare first: a hosted LV2 instance may be rebuilt by it, and preparing starts
        // the plug-in afresh (no filter memory from the previous file).
        c.plugin->prepareToPlay (c.sampleRate, c.block);
        applySound (*c.plugin, *c.sound, nullptr, c.error);
        return nullptr;
    }
};

juce::String plural (juce::int64 n, const char* word)
{
    return juce::String (n) + " " + word + (n == 1 ? "" : "s");
}

Result render (Shared& shared, Slot& slot, const Item& item, juce::AudioFormatManager& formats)
{
    const auto& o = shared.options;
    const auto failed = [&item] (const juce::String& why) { return Result { Outcome::failed, "failed  " + item.shownName + ": " + why }; };

    if (item.problem.isNotEmpty())
        return failed (item.problem);

    if (item.output.isDirectory())
        return failed ("a folder is in the way of its output " + item.output.getFullPathName());

    if (item.output.exists() && ! o.overwrite)
        return { Outcome::skipped, "skipped " + item.shownName + ": " + item.output.getFullPathName() + " exists (--overwrite replaces it)" };

    if (! item.input.existsAsFile())
        return failed ("cannot be read: not a file");

    juce::AudioFormat* inFormat = nullptr;
    juce::String problem;
    auto reader = openAudioFile (formats, item.input, inFormat, problem);

    if (reader == nullptr)
        return failed (problem);

    const int channels = (int) reader->numChannels;
    const double rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;

    if (channels < 1 || channels > 8 || rate < 8000.0 || length < 0)
        return failed ("unusable audio: " + plural (channels, "channel") + " at " + juce::String (rate) + " Hz");

    auto* outFormat = formatForExtension (formats, extensionOf (item.output));

    if (outFormat == nullptr)
        outFormat = inFormat;

    // The input's depth, or the nearest the output's format writes (Ogg Vorbis has none).
    int bits = o.bits > 0 ? o.bits : (int) reader->bitsPerSample;
    const auto depths = outFormat->getPossibleBitDepths();

    if (! depths.contains (bits) && ! depths.isEmpty())
    {
        if (o.bits > 0 && ! outFormat->getFormatName().containsIgnoreCase ("ogg"))
            return failed (outFormat->getFormatName() + " cannot hold " + juce::String (o.bits) + "-bit samples");

        int nearest = depths.getFirst();

        for (auto d : depths)
            if (std::abs (d - bits) < std::abs (nearest - bits) || (std::abs (d - bits) == std::abs (nearest - bits) && d > nearest))
                nearest = d;

        bits = nearest;
    }

    Configure configure { slot.plugin.get(), &shared.sound, rate, channels, o.block, {} };
    {
        const std::lock_guard lock (shared.configureLock);
        juce::MessageManager::getInstance()->callFunctionOnMessageThread (Configure::onMessageThread, &configure);
    }

    if (configure.error.isNotEmpty())
        return failed (configure.error);

    const auto folder = item.output.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return failed ("cannot create the folder " + folder.getFullPathName());

    // Written under a temporary name beside the output and renamed once complete.
    const auto temporary = folder.getChildFile (temporaryNameFor (item.output));
    std::unique_ptr<juce::OutputStream> stream (temporary.createOutputStream().release());

    if (stream == nullptr)
        return failed ("cannot write into " + folder.getFullPathName());

    int quality = 0;

    if (outFormat->getFormatName().containsIgnoreCase ("ogg"))
        quality = inFormat == outFormat ? juce::OggVorbisAudioFormat().estimateOggFileQuality (item.input)
                                        : outFormat->getQualityOptions().indexOf ("192 kbps");

    std::unique_ptr<juce::AudioFormatWriter> writer (
        outFormat->createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, std::max (0, quality)));

    if (writer == nullptr)
    {
        stream.reset();
        temporary.deleteFile();
        return failed (outFormat->getFormatName() + " cannot hold " + plural (channels, "channel") + " of "
                       + juce::String (bits) + "-bit samples at " + juce::String (rate) + " Hz");
    }

    stream.release(); // the writer owns it now

    {
        const std::lock_guard lock (slot.nameLock);
        slot.name = item.shownName;
    }
    slot.length = length;
    slot.position = 0;

    auto& plugin = *slot.plugin;
    const int block = o.block;
    const int chunk = std::max (block, 16384 / block * block);
    juce::AudioBuffer<float> audio (channels, chunk);
    host::BlockRenderer renderer (plugin, channels, block);
    bool ok = true;
    juce::String why;

    for (juce::int64 pos = 0; pos < length && ok; pos += chunk)
    {
        const int n = (int) std::min<juce::int64> (chunk, length - pos);

        if (stopRequested.load() != 0)
        {
            ok = false;
            why = "interrupted; nothing written";
            break;
        }

        if (! reader->read (&audio, 0, n, pos, true, true))
        {
            ok = false;
            why = "reading failed at sample " + juce::String (pos);
            break;
        }

        renderer.process (audio, 0, n);

        // NaN or infinite samples would be clipped to full scale by the writer.
        juce::int64 bad = 0;

        for (int c = 0; c < channels; ++c)
        {
            const auto* samples = audio.getReadPointer (c);

            for (int i = 0; i < n; ++i)
                bad += std::isfinite (samples[i]) ? 0 : 1;
        }

        if (bad > 0)
        {
            ok = false;
            why = "the plug-in put out " + plural ((int) std::min<juce::int64> (bad, 1 << 30), "non-finite sample")
                  + " near second " + juce::String ((double) pos / rate, 1) + "; nothing written";
            break;
        }

        if (! writer->writeFromAudioSampleBuffer (audio, 0, n))
        {
            ok = false;
            why = "writing failed (disk full?)";
        }

        slot.position = pos + n;
    }

    writer.reset(); // finishes the file
    reader.reset();
    plugin.releaseResources();

    if (ok && ! replaceFile (temporary, item.output))
    {
        ok = false;
        why = "cannot rename the finished file to " + item.output.getFullPathName();
    }

    if (! ok)
    {
        temporary.deleteFile();
        return failed (why);
    }

    return { Outcome::done, "done    " + item.shownName + " -> " + item.output.getFullPathName(), (double) length / rate };
}

// Progress on standard error, redrawn in place: one bar per worker, one overall.
class ProgressDisplay
{
public:
    explicit ProgressDisplay (bool onTerminal) : enabled (onTerminal) {}

    void erase()
    {
        if (enabled && lines > 0)
            std::cerr << "\x1b[" << lines << "F\x1b[J" << std::flush;

        lines = 0;
    }

    void draw (std::vector<std::unique_ptr<Slot>>& slots, int total, int finished, double seconds, double elapsed)
    {
        if (! enabled)
            return;

        erase();
        juce::String text;

        for (auto& slot : slots)
        {
            const auto length = slot->length.load();

            if (length <= 0)
                continue;

            juce::String name;
            {
                const std::lock_guard lock (slot->nameLock);
                name = slot->name;
            }

            if (name.length() > 40)
                name = "..." + name.getLastCharacters (37);

            text << "  " << bar ((double) slot->position.load() / (double) length, 20) << "  " << name << "\n";
            ++lines;
        }

        text << "  " << bar (total > 0 ? (double) finished / total : 1.0, 20) << "  " << finished << "/" << total
             << " files, " << juce::String (seconds, 1) << " s of audio, "
             << juce::String (juce::roundToInt (elapsed > 0.0 ? seconds / elapsed : 0.0)) << "x real time\n";
        ++lines;
        std::cerr << text << std::flush;
    }

private:
    static juce::String bar (double fraction, int width)
    {
        const int filled = juce::jlimit (0, width, (int) (fraction * width));
        return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "] "
             + juce::String (juce::jlimit (0, 100, (int) (fraction * 100.0))).paddedLeft (' ', 3) + "%";
    }

    bool enabled;
    int lines = 0;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> openAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                        juce::AudioFormat*& format, juce::String& problem)
{
    std::unique_ptr<juce::InputStream> in (file.createInputStream().release());

    if (in == nullptr)
    {
        problem = "cannot be read";
        return {};
    }

    format = formatForExtension (formats, extensionOf (file));
    std::unique_ptr<juce::AudioFormatReader> reader;

    // The format its extension names first, then the others.
    juce::Array<juce::AudioFormat*> candidates { format };

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        candidates.addIfNotAlreadyThere (formats.getKnownFormat (i));

    for (auto* f : candidates)
    {
        if (f == nullptr || reader != nullptr)
            continue;

        in->setPosition (0);
        reader.reset (f->createReaderFor (in.get(), false));
        format = f;
    }

    if (reader == nullptr)
    {
        problem = "not an audio file this tool reads (WAV, AIFF, FLAC, Ogg Vorbis)";
        return {};
    }

    in.release(); // the reader owns it now

    // A file cut short still has its header: reading past its end gives silence, which
    // must not pass for the sound of the file.
    if (reader->lengthInSamples == 0)
        problem = "holds no audio (cut short, or empty)";
    else if (const auto promised = bytesPromised (*reader); promised > 0 && file.getSize() < promised)
        problem = "cut short: its header promises " + juce::String (reader->lengthInSamples) + " samples, but the file holds only "
                + juce::String (file.getSize()) + " bytes";

    if (problem.isNotEmpty())
        reader.reset();

    return reader;
}

std::vector<std::pair<juce::File, juce::String>> listAudioFiles (const juce::StringArray& inputs, bool recursive)
{
    std::vector<std::pair<juce::File, juce::String>> files;
    walkInputs (inputs, recursive, {}, [&] (const juce::File& file, const juce::String&, const juce::String& shownName)
                { files.emplace_back (file, shownName); });
    return files;
}

juce::AudioFormat* formatForExtension (juce::AudioFormatManager& formats, const juce::String& extension)
{
    const auto wanted = extension.toLowerCase();
    const char* name = wanted == "wav" || wanted == "wave" ? "WAV"
                     : wanted == "aif" || wanted == "aiff" ? "AIFF"
                     : wanted == "flac" ? "FLAC"
                     : wanted == "ogg" ? "Ogg"
                     : nullptr;

    if (name != nullptr)
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            if (formats.getKnownFormat (i)->getFormatName().startsWithIgnoreCase (name))
                return formats.getKnownFormat (i);

    return nullptr;
}

bool replaceFile (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

int runBatch (const BatchOptions& o, const Sound& sound)
{
    auto items = listItems (o);
    const auto total = items.size();
    const int jobs = (int) std::max<size_t> (1, std::min<size_t> ((size_t) std::max (1, o.jobs), total));

    // One instance per worker, created (and destroyed) here on the message thread.
    host::PluginHost host (o.lv2Paths);
    std::vector<std::unique_ptr<Slot>> slots;
    juce::String error;

    for (int j = 0; j < jobs; ++j)
    {
        auto slot = std::make_unique<Slot>();
        slot->plugin = host.load (o.plugin, 48000.0, o.block, error);

        if (slot->plugin == nullptr)
        {
            std::cerr << "pelmoria-render: " << error << "; nothing rendered\n";
            return 1;
        }

        slots.push_back (std::move (slot));
    }

    // A bad settings file, an unknown parameter or a program the plug-in cannot install
    // stops the batch before anything is written.
    auto effective = sound;

    if (effective.settingsFile.isNotEmpty() && effective.settings == nullptr
        && ! readSettings (juce::File (effective.settingsFile), *slots.front()->plugin, effective, error))
    {
        std::cerr << "pelmoria-render: " << error << "; nothing rendered\n";
        return 1;
    }

    {
        auto& first = *slots.front()->plugin;
        first.prepareToPlay (48000.0, o.block);
        const bool ok = applySound (first, effective, nullptr, error);
        first.releaseResources();

        if (! ok)
        {
            std::cerr << "pelmoria-render: " << error << "; nothing rendered\n";
            return 1;
        }
    }

    // Created once the sound is known to be good.
    if (! o.outputDir.isDirectory())
    {
        if (o.outputDir.existsAsFile() || ! o.outputDir.createDirectory().wasOk() || ! o.outputDir.isDirectory())
        {
            std::cerr << "pelmoria-render: cannot create the output folder " << o.outputDir.getFullPathName() << "; nothing rendered\n";
            return 1;
        }
    }

    Shared running { o, effective, std::move (items) };
    ProgressDisplay progress (! o.quiet && isatty (STDERR_FILENO) != 0);
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::vector<std::thread> workers;
    std::atomic<int> workersLeft { jobs };

    for (int j = 0; j < jobs; ++j)
        workers.emplace_back ([&running, &workersLeft, slot = slots[(size_t) j].get()]
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();

            for (auto i = running.next++; i < running.items.size() && stopRequested.load() == 0; i = running.next++)
            {
                auto result = render (running, *slot, running.items[i], formats);
                slot->length = 0;
                const std::lock_guard lock (running.resultLock);
                ++running.finished;
                running.secondsDone += result.seconds;
                running.results.push_back (std::move (result));
            }

            --workersLeft;
        });

    int counts[3] = {};
    const auto show = [&]
    {
        std::vector<Result> fresh;
        int finished = 0;
        double seconds = 0.0;
        {
            const std::lock_guard lock (running.resultLock);
            fresh.swap (running.results);
            finished = running.finished;
            seconds = running.secondsDone;
        }

        if (! fresh.empty())
        {
            progress.erase();

            for (const auto& r : fresh)
            {
                ++counts[(int) r.outcome];
                std::cout << r.line << "\n";
            }

            std::cout << std::flush;
        }

        progress.draw (slots, (int) total, finished, seconds, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    };

    while (workersLeft > 0)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        show();
    }

    for (auto& w : workers)
        w.join();

    show();
    progress.erase();

    if (stopRequested.load() != 0)
        std::cout << "interrupted: " << (total - (size_t) (counts[0] + counts[1] + counts[2])) << " file(s) not started\n";

    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto seconds = running.secondsDone;
    std::cout << counts[(int) Outcome::done] << " done, " << counts[(int) Outcome::skipped] << " skipped, "
              << counts[(int) Outcome::failed] << " failed (" << juce::String (seconds, 1) << " s of audio in "
              << juce::String (elapsed, 2) << " s, " << juce::String (juce::roundToInt (elapsed > 0.0 ? seconds / elapsed : 0.0))
              << "x real time, " << plural (jobs, "job") << ")\n";

    // Instances go before the host, here on the message thread.
    slots.clear();
    return stopRequested.load() != 0 ? 130 : counts[(int) Outcome::failed] > 0 ? 1 : 0;
}
} // namespace pelmoria::render
