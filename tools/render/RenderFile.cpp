#include "RenderFile.h"
#include "BlockRenderer.h"
#include "analysis/audio/AudioFileReader.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>

namespace pelmoria::render
{
namespace
{
// Set by SIGINT or SIGTERM: renders stop, remove their unfinished files and take no more.
// Lock-free, so the handler may set it and every worker thread read it.
std::atomic<int> stopRequested { 0 };
static_assert (std::atomic<int>::is_always_lock_free);

extern "C" void requestStop (int)
{
    const auto savedErrno = errno;
    stopRequested.store (1, std::memory_order_relaxed);
    errno = savedErrno;
}

juce::String plural (juce::int64 n, const char* word)
{
    return juce::String (n) + " " + word + (n == 1 ? "" : "s");
}
} // namespace

void stopOnSignals()
{
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
}

bool stopWasRequested()
{
    return stopRequested.load() != 0;
}

bool renderStream (juce::AudioPluginInstance& plugin, int block, Stream& stream, juce::String& problem)
{
    const int chunk = std::max (block, 16384 / block * block);
    juce::AudioBuffer<float> audio (stream.channels, chunk);
    host::BlockRenderer renderer (plugin, stream.channels, block);

    for (juce::int64 pos = 0; pos < stream.length; pos += chunk)
    {
        const int n = (int) std::min<juce::int64> (chunk, stream.length - pos);

        if (stopWasRequested())
        {
            problem = "interrupted; nothing written";
            return false;
        }

        if (! stream.read (audio, n, pos, problem))
            return false;

        if (stream.inspectInput)
            stream.inspectInput (audio, n);

        renderer.process (audio, 0, n);

        if (! stream.write (audio, n, pos, problem))
            return false;

        if (stream.progress != nullptr)
            *stream.progress = pos + n;
    }

    return true;
}

Result renderFile (const Item& item, const FileRenderOptions& o, juce::AudioFormatManager& formats, const PrepareInstance& prepare,
                   RenderProgress& progress)
{
    const auto failed = [&item] (const juce::String& why) { return Result { Outcome::failed, "failed  " + item.shownName + ": " + why }; };

    if (item.problem.isNotEmpty())
        return failed (item.problem);

    if (item.output.isDirectory())
        return failed ("a folder is in the way of its output " + item.output.getFullPathName());

    if (item.output.exists() && ! o.overwrite)
        return { Outcome::skipped, "skipped " + item.shownName + ": " + item.output.getFullPathName() + " exists (--overwrite replaces it)" };

    if (! item.input.existsAsFile())
        return failed ("cannot be read: not a file");

    juce::String problem;
    auto reader = audio::AudioFileReader::open (formats, item.input, problem, stopWasRequested);

    if (reader == nullptr)
        return failed (stopWasRequested() ? juce::String ("interrupted; nothing written") : problem);

    const int channels = reader->getNumChannels();
    const double rate = reader->getSampleRate();
    const auto length = reader->getLengthInSamples();
    auto* inFormat = &reader->getFormat();

    if (channels > 8)
        return failed ("unusable audio: " + plural (channels, "channel") + " at " + juce::String (rate) + " Hz");

    auto* outFormat = audio::formatForExtension (formats, extensionOf (item.output));

    if (outFormat == nullptr)
        outFormat = inFormat;

    // The input's depth, or the nearest the output's format writes (Ogg Vorbis has none).
    int bits = o.bits > 0 ? o.bits : reader->getBitsPerSample();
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

    int quality = 0;

    if (outFormat->getFormatName().containsIgnoreCase ("ogg"))
        quality = inFormat == outFormat ? juce::OggVorbisAudioFormat().estimateOggFileQuality (item.input)
                                        : outFormat->getQualityOptions().indexOf ("192 kbps");

    const auto makeWriter = [&] (juce::OutputStream* out)
    {
        return std::unique_ptr<juce::AudioFormatWriter> (
            outFormat->createWriterFor (out, rate, (unsigned int) channels, bits, {}, std::max (0, quality)));
    };

    // The output's format must take the file's form before anything is prepared or made
    // for it (a writer on a stream in memory says so).
    {
        auto probe = std::make_unique<juce::MemoryOutputStream>();

        if (makeWriter (probe.get()) == nullptr)
            return failed (outFormat->getFormatName() + " cannot hold " + plural (channels, "channel") + " of "
                           + juce::String (bits) + "-bit samples at " + juce::String (rate) + " Hz");

        probe.release(); // the writer owned it
    }

    juce::AudioPluginInstance* plugin = nullptr;
    juce::String error;
    const bool prepared = prepare (plugin, rate, channels, error);

    // Whatever happens from here on, the instance is left released for the next file.
    const std::unique_ptr<juce::AudioPluginInstance, void (*) (juce::AudioPluginInstance*)> release (
        plugin, [] (juce::AudioPluginInstance* p) { p->releaseResources(); });

    if (! prepared)
        return failed (error);

    const auto folder = item.output.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return failed ("cannot create the folder " + folder.getFullPathName());

    // Written under a temporary name beside the output and renamed once complete.
    const auto temporary = folder.getChildFile (temporaryNameFor (item.output));
    std::unique_ptr<juce::OutputStream> stream (temporary.createOutputStream().release());

    if (stream == nullptr)
        return failed ("cannot write into " + folder.getFullPathName());

    auto writer = makeWriter (stream.get());

    if (writer == nullptr)
    {
        stream.reset();
        temporary.deleteFile();
        return failed (outFormat->getFormatName() + " cannot hold " + plural (channels, "channel") + " of "
                       + juce::String (bits) + "-bit samples at " + juce::String (rate) + " Hz");
    }

    stream.release(); // the writer owns it now
    progress.begin (item.shownName, length);

    Stream samples;
    samples.length = length;
    samples.channels = channels;
    samples.progress = &progress.position;
    samples.read = [&reader] (juce::AudioBuffer<float>& audio, int n, juce::int64 pos, juce::String& why)
    {
        if (reader->read (audio, 0, n, pos, why))
            return true;

        // A read stopped by SIGINT or SIGTERM is the batch being interrupted.
        if (stopWasRequested())
            why = "interrupted; nothing written";

        return false;
    };
    samples.write = [&writer, channels, rate] (const juce::AudioBuffer<float>& audio, int n, juce::int64 pos, juce::String& why)
    {
        // NaN or infinite samples would be clipped to full scale by the writer.
        juce::int64 bad = 0;

        for (int c = 0; c < channels; ++c)
        {
            const auto* s = audio.getReadPointer (c);

            for (int i = 0; i < n; ++i)
                bad += std::isfinite (s[i]) ? 0 : 1;
        }

        if (bad > 0)
        {
            why = "the plug-in put out " + plural ((int) std::min<juce::int64> (bad, 1 << 30), "non-finite sample")
                  + " near second " + juce::String ((double) pos / rate, 1) + "; nothing written";
            return false;
        }

        if (writer->writeFromAudioSampleBuffer (audio, 0, n))
            return true;

        why = "writing failed (disk full?)";
        return false;
    };

    juce::String why;
    bool ok = renderStream (*plugin, o.block, samples, why);

    writer.reset(); // finishes the file
    reader.reset();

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
} // namespace pelmoria::render
