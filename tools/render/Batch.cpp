#include "Batch.h"

#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace pelmoria::render
{
namespace
{
// One worker's plug-in instance, and what it is rendering.
struct Slot
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    RenderProgress progress;
};

struct Shared
{
    Shared (const BatchOptions& o, const Sound& s, host::PluginHost& h, std::vector<Item> list)
        : options (o), sound (s), pluginHost (h), items (std::move (list)) {}

    const BatchOptions& options;
    const Sound& sound;
    host::PluginHost& pluginHost;  // message thread only
    std::vector<Item> items;
    std::atomic<size_t> next { 0 };
    std::mutex configureLock, resultLock;
    std::vector<Result> results;   // not yet shown
    int finished = 0;              // guarded by resultLock
    double secondsDone = 0.0;      // guarded by resultLock
};

// Prepares a slot's instance afresh for a file's rate and channels and puts the sound in
// place, on the message thread.
struct Configure
{
    Shared& shared;
    Slot& slot;
    double sampleRate;
    int channels;
    juce::String error;

    static void* onMessageThread (void* self)
    {
        auto& c = *static_cast<Configure*> (self);
        const auto& o = c.shared.options;

        // Released first: nothing a file before left behind reaches this one.
        c.slot.plugin->releaseResources();

        // A plug-in with fixed channels (an LV2 plug-in's ports) renders a file with fewer
        // in its first channels, the others silent; its channels are independent. An
        // instance that refused a layout is not kept for the files after: a new one takes
        // its place (and is asked again).
        if (! host::fitChannels (*c.slot.plugin, c.channels, c.error))
        {
            juce::String loadError;

            if (auto fresh = c.shared.pluginHost.load (o.plugin, c.sampleRate, o.block, loadError))
            {
                c.slot.plugin = std::move (fresh);

                if (host::fitChannels (*c.slot.plugin, c.channels, loadError))
                    c.error.clear();
            }

            if (c.error.isNotEmpty())
                return nullptr;
        }

        // Prepare first: a hosted LV2 instance may be rebuilt by it, and preparing starts
        // the plug-in afresh (no filter memory from the previous file). The render is offline.
        c.slot.plugin->setNonRealtime (true);
        c.slot.plugin->prepareToPlay (c.sampleRate, o.block);
        applySound (*c.slot.plugin, c.shared.sound, nullptr, c.error);
        return nullptr;
    }
};

// One worker: takes the next file until there are none or the batch is stopped.
void work (Shared& shared, Slot& slot)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const FileRenderOptions options { shared.options.overwrite, shared.options.bits, shared.options.block };

    const PrepareInstance prepare = [&shared, &slot] (juce::AudioPluginInstance*& plugin, double rate, int channels, juce::String& error)
    {
        Configure configure { shared, slot, rate, channels, {} };
        {
            const std::lock_guard lock (shared.configureLock);
            juce::MessageManager::getInstance()->callFunctionOnMessageThread (Configure::onMessageThread, &configure);
        }

        plugin = slot.plugin.get();
        error = configure.error;
        return error.isEmpty();
    };

    for (auto i = shared.next++; i < shared.items.size() && ! stopWasRequested(); i = shared.next++)
    {
        auto result = renderFile (shared.items[i], options, formats, prepare, slot.progress);
        slot.progress.end();
        const std::lock_guard lock (shared.resultLock);
        ++shared.finished;
        shared.secondsDone += result.seconds;
        shared.results.push_back (std::move (result));
    }
}

// One instance per worker, created (and destroyed) on the message thread.
bool loadInstances (const BatchOptions& o, host::PluginHost& host, int jobs, std::vector<std::unique_ptr<Slot>>& slots,
                    juce::String& error)
{
    for (int j = 0; j < jobs; ++j)
    {
        auto slot = std::make_unique<Slot>();
        slot->plugin = host.load (o.plugin, 48000.0, o.block, error);

        if (slot->plugin == nullptr)
            return false;

        slots.push_back (std::move (slot));
    }

    return true;
}

// A bad settings file, an unknown parameter or a program the plug-in cannot install stops
// the batch before anything is written: the sound is read and tried on the first instance.
bool trySound (juce::AudioPluginInstance& first, const BatchOptions& o, Sound& sound, juce::String& error)
{
    if (sound.settingsFile.isNotEmpty() && sound.settings == nullptr
        && ! readSettings (juce::File (sound.settingsFile), first, sound, error))
        return false;

    first.prepareToPlay (48000.0, o.block);
    const bool ok = applySound (first, sound, nullptr, error);
    first.releaseResources();
    return ok;
}

// Created once the sound is known to be good.
bool makeOutputFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    return ! folder.existsAsFile() && folder.createDirectory().wasOk() && folder.isDirectory();
}

// What the batch has shown so far: the files' lines as they finish, the progress, and the
// last line.
class Report
{
public:
    Report (Shared& s, const std::vector<std::unique_ptr<Slot>>& slots, bool showProgress)
        : shared (s), progress (showProgress), total ((int) s.items.size())
    {
        for (auto& slot : slots)
            shown.push_back (&slot->progress);
    }

    // Prints the lines of the files finished since the last call, and redraws the progress.
    void show()
    {
        std::vector<Result> fresh;
        int finished = 0;
        double seconds = 0.0;
        {
            const std::lock_guard lock (shared.resultLock);
            fresh.swap (shared.results);
            finished = shared.finished;
            seconds = shared.secondsDone;
        }

        if (! fresh.empty())
        {
            progress.erase();

            for (const auto& r : fresh)
            {
                ++counts[(int) r.outcome];
                filesCut += r.fullScale.cut() ? 1 : 0;
                cut.add (r.fullScale);
                std::cout << r.line << "\n";
            }

            std::cout << std::flush;
        }

        progress.draw (shown, total, finished, seconds, elapsed());
    }

    // The last lines: files not started when interrupted, and the summary.
    void finish (int jobs)
    {
        show();
        progress.erase();

        if (stopWasRequested())
            std::cout << "interrupted: " << (total - (counts[0] + counts[1] + counts[2])) << " file(s) not started\n";

        summarise (jobs);
    }

    int exitStatus() const { return stopWasRequested() ? 130 : counts[(int) Outcome::failed] > 0 ? 1 : 0; }

private:
    double elapsed() const { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; }

    // What became of the files, how fast, and how many fixed-point outputs were cut at full
    // scale.
    void summarise (int jobs) const
    {
        const auto seconds = shared.secondsDone, took = elapsed();
        std::cout << counts[(int) Outcome::done] << " done, " << counts[(int) Outcome::skipped] << " skipped, "
                  << counts[(int) Outcome::failed] << " failed (" << juce::String (seconds, 1) << " s of audio in "
                  << juce::String (took, 2) << " s, " << juce::String (juce::roundToInt (took > 0.0 ? seconds / took : 0.0))
                  << "x real time, " << plural (jobs, "job") << ")";

        if (filesCut > 0)
            std::cout << "; " << plural (filesCut, "file") << " cut at full scale (" << plural (cut.samplesOver, "sample")
                      << ", peak " << cut.peakText() << "): lower the Output level or write 32-bit float";

        std::cout << "\n";
    }

    Shared& shared;
    ProgressDisplay progress;
    std::vector<RenderProgress*> shown;
    const int total;
    const double start = juce::Time::getMillisecondCounterHiRes();
    int counts[3] = {};
    int filesCut = 0;
    FullScale cut;
};

// Runs the workers, showing what they finish on the message thread, until they are done.
int renderAll (Shared& running, std::vector<std::unique_ptr<Slot>>& slots, int jobs, bool quiet)
{
    Report report (running, slots, ! quiet && isatty (STDERR_FILENO) != 0);
    stopOnSignals();
    std::vector<std::thread> workers;
    std::atomic<int> workersLeft { jobs };

    for (int j = 0; j < jobs; ++j)
        workers.emplace_back ([&running, &workersLeft, slot = slots[(size_t) j].get()]
        {
            work (running, *slot);
            --workersLeft;
        });

    while (workersLeft > 0)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        report.show();
    }

    for (auto& w : workers)
        w.join();

    report.finish (jobs);
    return report.exitStatus();
}
} // namespace

int runBatch (const BatchOptions& o, const Sound& sound)
{
    auto items = planBatch (o.inputs, o.recursive, o.outputDir, o.format);
    const int jobs = (int) std::max<size_t> (1, std::min<size_t> ((size_t) std::max (1, o.jobs), items.size()));
    host::PluginHost host (o.lv2Paths);
    std::vector<std::unique_ptr<Slot>> slots;
    auto effective = sound;
    juce::String error;

    if (! loadInstances (o, host, jobs, slots, error) || ! trySound (*slots.front()->plugin, o, effective, error))
    {
        std::cerr << "pelmoria-render: " << error << "; nothing rendered\n";
        return 1;
    }

    if (! makeOutputFolder (o.outputDir))
    {
        std::cerr << "pelmoria-render: cannot create the output folder " << o.outputDir.getFullPathName() << "; nothing rendered\n";
        return 1;
    }

    Shared running { o, effective, host, std::move (items) };
    const int status = renderAll (running, slots, jobs, o.quiet);

    // Instances go before the host, here on the message thread.
    slots.clear();
    return status;
}
} // namespace pelmoria::render
