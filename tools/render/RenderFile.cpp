#include "RenderFile.h"
#include "BlockRenderer.h"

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

// The bytes a file of uncompressed samples needs for what its header promises, or -1 for
// formats whose size says nothing about their length.
juce::int64 bytesPromised (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();

    if (! (name.containsIgnoreCase ("wav") || name.containsIgnoreCase ("aiff")) || reader.bitsPerSample == 0)
        return -1;

    return reader.lengthInSamples * (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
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

    juce::AudioPluginInstance* plugin = nullptr;
    juce::String error;

    if (! prepare (plugin, rate, channels, error))
        return failed (error);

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
    progress.begin (item.shownName, length);

    Stream samples;
    samples.length = length;
    samples.channels = channels;
    samples.sampleRate = rate;
    samples.progress = &progress.position;
    samples.read = [&reader] (juce::AudioBuffer<float>& audio, int n, juce::int64 pos, juce::String& why)
    {
        if (reader->read (&audio, 0, n, pos, true, true))
            return true;

        why = "reading failed at sample " + juce::String (pos);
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
    plugin->releaseResources();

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
