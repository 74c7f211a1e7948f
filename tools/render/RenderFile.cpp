/*
 * Renders one file of a batch through a hosted plug-in, and lets SIGINT or SIGTERM stop every
 * render. renderFile builds a FileRender whose run works in a fixed order: refuse plain cases,
 * open the reader, choose the output's format, depth and quality, and probe a writer in memory.
 * Only then does it prepare the plug-in and open a writer on a temporary file. renderStream then
 * moves chunks through read and write callbacks that capture the FileRender, and finish either
 * renames the temporary file or deletes it. stopRequested is the one shared state, set by the
 * handler and polled between chunks and by the reader.
 */
#include "RenderFile.h"
#include "BlockRenderer.h"
#include "analysis/audio/AudioFileReader.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <optional>

namespace pelmoria::render
{
namespace
{
// Set by SIGINT or SIGTERM: renders stop, remove their unfinished files and take no more.
// Lock-free, so the handler may set it and every worker thread read it.
std::atomic<int> stopRequested { 0 };
// The handler does nothing but store into this flag. The assertion stops the build wherever that
// store could need a lock.
static_assert (std::atomic<int>::is_always_lock_free);

extern "C" void requestStop (int)
{
    // errno is restored, so the code the signal interrupted sees the same error state afterwards.
    const auto savedErrno = errno;
    stopRequested.store (1, std::memory_order_relaxed);
    errno = savedErrno;
}
} // namespace

juce::String plural (juce::int64 n, const char* word)
{
    return juce::String (n) + " " + word + (n == 1 ? "" : "s");
}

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
    // The chunk is a whole number of blocks near 16384 samples, and at least one block. Block 512
    // gives 16384, block 1000 gives 16000, and block 20000 gives 20000.
    const int chunk = std::max (block, 16384 / block * block);
    juce::AudioBuffer<float> audio (stream.channels, chunk);
    host::BlockRenderer renderer (plugin, stream.channels, block);

    for (juce::int64 pos = 0; pos < stream.length; pos += chunk)
    {
        // The last chunk may be short: a length of 40000 with chunk 16384 reads 16384, 16384, then
        // 7232.
        const int n = (int) std::min<juce::int64> (chunk, stream.length - pos);

        // The flag is polled before each read, so a stop takes effect within one chunk. The caller
        // then removes the temporary file.
        if (stopWasRequested())
        {
            problem = "interrupted; nothing written";
            return false;
        }

        if (! stream.read (audio, n, pos, problem))
            return false;

        if (stream.inspectInput)
            stream.inspectInput (audio, n);

        // The one buffer carries both ways: write is handed it as process left it, and only its
        // first n samples count.
        renderer.process (audio, 0, n);

        if (! stream.write (audio, n, pos, problem))
            return false;

        if (stream.progress != nullptr)
            *stream.progress = pos + n;
    }

    return true;
}

namespace
{
// One file of a batch on its way from its input to its output, step by step.
class FileRender
{
public:
    // Holds references to the item, options and formats, so it must not outlive renderFile's call,
    // which is the only place one is built.
    FileRender (const Item& i, const FileRenderOptions& o, juce::AudioFormatManager& f) : item (i), options (o), formats (f) {}

    Result run (const PrepareInstance& prepare, RenderProgress& progress);

private:
    Result failed (const juce::String& why) const { return { Outcome::failed, "failed  " + item.shownName + ": " + why }; }
    std::optional<Result> refuseBeforeReading() const;
    bool openInput (juce::String& problem);
    bool chooseForm (juce::String& problem);
    int nearestDepth (const juce::Array<int>& depths) const;
    std::unique_ptr<juce::AudioFormatWriter> makeWriter (juce::OutputStream* stream) const;
    juce::String formCannotBeHeld() const;
    bool openOutput (juce::String& problem);
    Stream stream (RenderProgress& progress);
    bool write (const juce::AudioBuffer<float>& audio, int n, juce::int64 pos, juce::String& why);
    Result finish (bool rendered, juce::String why);

    const Item& item;
    const FileRenderOptions& options;
    juce::AudioFormatManager& formats;

    // These are filled by openInput, chooseForm and openOutput in run's order. Later steps read
    // them without checking.
    std::unique_ptr<audio::AudioFileReader> reader;
    int channels = 0;
    double rate = 0.0;
    juce::AudioFormat* outFormat = nullptr;
    // quality stays 0 unless the output is Ogg Vorbis. A -1 from indexOf is clamped to 0 in
    // makeWriter.
    int bits = 0, quality = 0;

    juce::File temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // Counts cut samples only when the writer is fixed-point; see write.
    FullScale fullScale;
};

std::optional<Result> FileRender::refuseBeforeReading() const
{
    if (item.problem.isNotEmpty())
        return failed (item.problem);

    // A folder at the output path fails even with --overwrite, because replacing it would mean
    // removing a folder.
    if (item.output.isDirectory())
        return failed ("a folder is in the way of its output " + item.output.getFullPathName());

    if (item.output.exists() && ! options.overwrite)
        return Result { Outcome::skipped,
                        "skipped " + item.shownName + ": " + item.output.getFullPathName() + " exists (--overwrite replaces it)" };

    // This is checked after the output checks, so an existing output is reported as skipped even
    // when the input is missing.
    if (! item.input.existsAsFile())
        return failed ("cannot be read: not a file");

    return std::nullopt;
}

bool FileRender::openInput (juce::String& problem)
{
    reader = audio::AudioFileReader::open (formats, item.input, problem, stopWasRequested);

    if (reader == nullptr)
    {
        if (stopWasRequested())
            problem = "interrupted; nothing written";

        return false;
    }

    channels = reader->getNumChannels();
    rate = reader->getSampleRate();

    // Reading succeeded, but more than 8 channels are refused before anything is prepared.
    if (channels > 8)
    {
        problem = "unusable audio: " + plural (channels, "channel") + " at " + juce::String (rate) + " Hz";
        return false;
    }

    return true;
}

// The output's format (its extension's, or the input's), depth and Ogg Vorbis quality.
bool FileRender::chooseForm (juce::String& problem)
{
    auto* inFormat = &reader->getFormat();
    outFormat = audio::formatForExtension (formats, extensionOf (item.output));

    // An output whose extension names no known format is written in the input's format.
    if (outFormat == nullptr)
        outFormat = inFormat;

    // The input's depth, or the nearest the output's format writes (Ogg Vorbis has none).
    bits = options.bits > 0 ? options.bits : reader->getBitsPerSample();
    const auto depths = outFormat->getPossibleBitDepths();
    const bool ogg = outFormat->getFormatName().containsIgnoreCase ("ogg");

    // An empty list of depths (as Ogg Vorbis gives) keeps bits as it is. An explicit --bits the
    // format lacks is an error, except for Ogg. Otherwise the input's depth moves to the nearest
    // available one.
    if (! depths.contains (bits) && ! depths.isEmpty())
    {
        if (options.bits > 0 && ! ogg)
        {
            problem = outFormat->getFormatName() + " cannot hold " + juce::String (options.bits) + "-bit samples";
            return false;
        }

        bits = nearestDepth (depths);
    }

    if (ogg)
        quality = inFormat == outFormat ? juce::OggVorbisAudioFormat().estimateOggFileQuality (item.input)
                                        : outFormat->getQualityOptions().indexOf ("192 kbps");

    return true;
}

// Of the depths a format writes, the nearest to `bits`, the deeper of two as near.
int FileRender::nearestDepth (const juce::Array<int>& depths) const
{
    // With depths {8, 16, 24} and bits 32, the result is 24. With {16, 24} and bits 20, both are 4
    // away, so the deeper 24 wins.
    int nearest = depths.getFirst();

    for (auto d : depths)
        if (std::abs (d - bits) < std::abs (nearest - bits) || (std::abs (d - bits) == std::abs (nearest - bits) && d > nearest))
            nearest = d;

    return nearest;
}

std::unique_ptr<juce::AudioFormatWriter> FileRender::makeWriter (juce::OutputStream* out) const
{
    return std::unique_ptr<juce::AudioFormatWriter> (
        outFormat->createWriterFor (out, rate, (unsigned int) channels, bits, {}, std::max (0, quality)));
}

juce::String FileRender::formCannotBeHeld() const
{
    return outFormat->getFormatName() + " cannot hold " + plural (channels, "channel") + " of " + juce::String (bits)
           + "-bit samples at " + juce::String (rate) + " Hz";
}

// Written under a temporary name beside the output, renamed once complete.
bool FileRender::openOutput (juce::String& problem)
{
    const auto folder = item.output.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
    {
        problem = "cannot create the folder " + folder.getFullPathName();
        return false;
    }

    temporary = folder.getChildFile (temporaryNameFor (item.output));
    // The stream is held as an OutputStream so it can be handed to makeWriter.
    std::unique_ptr<juce::OutputStream> out (temporary.createOutputStream().release());

    if (out == nullptr)
    {
        problem = "cannot write into " + folder.getFullPathName();
        return false;
    }

    writer = makeWriter (out.get());

    if (writer == nullptr)
    {
        // On failure the stream is still ours. It is closed before the temporary file is deleted,
        // so no open handle remains.
        out.reset();
        temporary.deleteFile();
        problem = formCannotBeHeld();
        return false;
    }

    out.release(); // the writer owns it now
    return true;
}

Stream FileRender::stream (RenderProgress& progress)
{
    // The callbacks capture this, so the Stream must be used only while the FileRender lives, as
    // run does.
    Stream samples;
    samples.length = reader->getLengthInSamples();
    samples.channels = channels;
    samples.progress = &progress.position;
    samples.read = [this] (juce::AudioBuffer<float>& audio, int n, juce::int64 pos, juce::String& why)
    {
        if (reader->read (audio, 0, n, pos, why))
            return true;

        // A read stopped by SIGINT or SIGTERM is the batch being interrupted.
        if (stopWasRequested())
            why = "interrupted; nothing written";

        return false;
    };
    samples.write = [this] (const juce::AudioBuffer<float>& audio, int n, juce::int64 pos, juce::String& why)
    {
        return write (audio, n, pos, why);
    };
    return samples;
}

bool FileRender::write (const juce::AudioBuffer<float>& audio, int n, juce::int64 pos, juce::String& why)
{
    // NaN or infinite samples would be clipped to full scale by the writer.
    juce::int64 bad = 0;

    // The whole chunk is checked before anything is written, so a file with a single bad sample is
    // refused entirely.
    for (int c = 0; c < channels; ++c)
    {
        const auto* s = audio.getReadPointer (c);

        for (int i = 0; i < n; ++i)
            bad += std::isfinite (s[i]) ? 0 : 1;
    }

    if (bad > 0)
    {
        // The count is clamped below 2^30 so the cast to int cannot overflow.
        why = "the plug-in put out " + plural ((int) std::min<juce::int64> (bad, 1 << 30), "non-finite sample")
              + " near second " + juce::String ((double) pos / rate, 1) + "; nothing written";
        return false;
    }

    // Only fixed-point output can be cut at full scale, so float output is not counted.
    if (! writer->isFloatingPoint())
        fullScale.add (audio, n);

    if (writer->writeFromAudioSampleBuffer (audio, 0, n))
        return true;

    why = "writing failed (disk full?)";
    return false;
}

Result FileRender::finish (bool rendered, juce::String why)
{
    // The length is taken before the reader is reset. It gives the seconds in the result.
    const auto length = reader->getLengthInSamples();
    // The writer must be destroyed, which closes the file, before the rename; otherwise the output
    // would be left unfinished.
    writer.reset(); // finishes the file
    reader.reset();

    // A failed rename turns a finished render into a failure, and the temporary file is then
    // deleted below.
    if (rendered && ! replaceFile (temporary, item.output))
    {
        rendered = false;
        why = "cannot rename the finished file to " + item.output.getFullPathName();
    }

    if (! rendered)
    {
        temporary.deleteFile();
        return failed (why);
    }

    Result result { Outcome::done, "done    " + item.shownName + " -> " + item.output.getFullPathName(), (double) length / rate,
                    fullScale };

    // The note is told whether the output is WAV.
    if (fullScale.cut())
        result.line << " (" << fullScale.note (outFormat->getFormatName().containsIgnoreCase ("wav")) << ")";

    return result;
}

Result FileRender::run (const PrepareInstance& prepare, RenderProgress& progress)
{
    if (auto refused = refuseBeforeReading())
        return *refused;

    juce::String problem;

    // The checks short-circuit, so chooseForm runs only after a successful open. problem holds
    // whichever message failed.
    if (! openInput (problem) || ! chooseForm (problem))
        return failed (problem);

    // The output's format must take the file's form before anything is prepared or made
    // for it (a writer on a stream in memory says so).
    {
        // The probe refuses an impossible form before any plug-in work. On success, the temporary
        // writer deletes the stream at the end of its statement, so the pointer is released rather
        // than deleted twice. On failure, probe still owns it and deletes it.
        auto probe = std::make_unique<juce::MemoryOutputStream>();

        if (makeWriter (probe.get()) == nullptr)
            return failed (formCannotBeHeld());

        probe.release(); // the writer owned it
    }

    juce::AudioPluginInstance* plugin = nullptr;
    // prepare sets plugin even when it returns false, so the guard below can still release it.
    const bool prepared = prepare (plugin, rate, channels, problem);

    // Whatever happens from here on, the instance is left released for the next file.
    const std::unique_ptr<juce::AudioPluginInstance, void (*) (juce::AudioPluginInstance*)> release (
        plugin, [] (juce::AudioPluginInstance* p) { p->releaseResources(); });

    if (! prepared || ! openOutput (problem))
        return failed (problem);

    // The bar length is the input's full sample count, so progress reaches it exactly when the
    // last chunk is written.
    progress.begin (item.shownName, reader->getLengthInSamples());
    auto samples = stream (progress);
    juce::String why;
    const bool rendered = renderStream (*plugin, options.block, samples, why);
    return finish (rendered, why);
}
} // namespace

Result renderFile (const Item& item, const FileRenderOptions& o, juce::AudioFormatManager& formats, const PrepareInstance& prepare,
                   RenderProgress& progress)
{
    return FileRender (item, o, formats).run (prepare, progress);
}
} // namespace pelmoria::render
