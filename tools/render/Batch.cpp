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
        // the plug-in afresh (no filter memory from the previous file).
        c.slot.plugin->prepareToPlay (c.sampleRate, o.block);
        applySound (*c.slot.plugin, c.shared.sound, nullptr, c.error);
        return nullptr;
    }
};

// The batch's last line: what became of the files, how fast, and how many fixed-point
// outputs were cut at full scale.
void printSummary (const int (&counts)[3], double seconds, double elapsed, int jobs, int filesCut, const FullScale& cut)
{
    std::cout << counts[(int) Outcome::done] << " done, " << counts[(int) Outcome::skipped] << " skipped, "
              << counts[(int) Outcome::failed] << " failed (" << juce::String (seconds, 1) << " s of audio in "
              << juce::String (elapsed, 2) << " s, " << juce::String (juce::roundToInt (elapsed > 0.0 ? seconds / elapsed : 0.0))
              << "x real time, " << plural (jobs, "job") << ")";

    if (filesCut > 0)
        std::cout << "; " << plural (filesCut, "file") << " cut at full scale (" << plural (cut.samplesOver, "sample")
                  << ", peak " << cut.peakText() << "): lower the Output level or write 32-bit float";

    std::cout << "\n";
}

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
} // namespace

int runBatch (const BatchOptions& o, const Sound& sound)
{
    auto items = planBatch (o.inputs, o.recursive, o.outputDir, o.format);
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

    Shared running { o, effective, host, std::move (items) };
    ProgressDisplay progress (! o.quiet && isatty (STDERR_FILENO) != 0);
    std::vector<RenderProgress*> shown;

    for (auto& slot : slots)
        shown.push_back (&slot->progress);

    stopOnSignals();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::vector<std::thread> workers;
    std::atomic<int> workersLeft { jobs };

    for (int j = 0; j < jobs; ++j)
        workers.emplace_back ([&running, &workersLeft, slot = slots[(size_t) j].get()]
        {
            work (running, *slot);
            --workersLeft;
        });

    int counts[3] = {};
    FullScale cut;
    int filesCut = 0;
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
                filesCut += r.fullScale.cut() ? 1 : 0;
                cut.add (r.fullScale);
                std::cout << r.line << "\n";
            }

            std::cout << std::flush;
        }

        progress.draw (shown, (int) total, finished, seconds, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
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

    if (stopWasRequested())
        std::cout << "interrupted: " << (total - (size_t) (counts[0] + counts[1] + counts[2])) << " file(s) not started\n";

    printSummary (counts, running.secondsDone, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, jobs, filesCut, cut);

    // Instances go before the host, here on the message thread.
    slots.clear();
    return stopWasRequested() ? 130 : counts[(int) Outcome::failed] > 0 ? 1 : 0;
}
} // namespace pelmoria::render
