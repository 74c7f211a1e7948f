#include "AudioFileReader.h"

#include <cmath>

namespace pelmoria::audio
{
// The file's stream as the format's reader sees it: notes when a reader asks for bytes the
// file does not hold (the decoders fill what is missing with silence, so only the stream can
// tell), and ends at once, as if the file ended, when asked to stop.
class AudioFileReader::WatchedStream final : public juce::InputStream
{
public:
    WatchedStream (std::unique_ptr<juce::InputStream> source, ShouldStop stop)
        : in (std::move (source)), shouldStop (std::move (stop)) {}

    juce::int64 getTotalLength() override { return in->getTotalLength(); }
    juce::int64 getPosition() override { return in->getPosition(); }
    bool setPosition (juce::int64 position) override { return in->setPosition (position); }

    bool isExhausted() override
    {
        if (stopRequested())
            return true;

        const bool exhausted = in->isExhausted();
        wantedMore = wantedMore || exhausted;
        return exhausted;
    }

    int read (void* destination, int bytes) override
    {
        if (bytes <= 0)
            return 0;

        if (stopRequested())
            return 0;

        const int got = in->read (destination, bytes);
        cutShort = cutShort || got < bytes;
        wantedMore = wantedMore || got <= 0;
        return got;
    }

    bool stopRequested()
    {
        stopped = stopped || (shouldStop != nullptr && shouldStop());
        return stopped;
    }

    void forgetEnd() noexcept { cutShort = wantedMore = false; }

    bool stopped = false;
    bool cutShort = false;   // a read got fewer bytes than it asked for
    bool wantedMore = false; // a read found the file at its end

private:
    std::unique_ptr<juce::InputStream> in;
    ShouldStop shouldStop;
};

namespace
{
juce::String extensionOf (const juce::File& file)
{
    return file.getFileExtension().trimCharactersAtStart (".").toLowerCase();
}

bool isUncompressed (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    return name.containsIgnoreCase ("wav") || name.containsIgnoreCase ("aiff");
}

// The bit depths a format can hold, as its reader reports them.
bool depthFits (const juce::AudioFormatReader& reader)
{
    const auto bits = (int) reader.bitsPerSample;

    if (isUncompressed (reader))
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;

    if (reader.getFormatName().containsIgnoreCase ("flac"))
        return bits >= 4 && bits <= 32;

    return bits > 0 && bits <= 32;
}

juce::String plural (juce::int64 n, const char* word)
{
    return juce::String (n) + " " + word + (n == 1 ? "" : "s");
}

// Why a reader's file is no recording Pelmoria reads, or empty. The channel count comes
// first: nothing is sized by what the header says before it is known to be sane.
juce::String refusal (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    const auto channels = (juce::int64) reader.numChannels;
    const auto rate = reader.sampleRate;
    const auto length = reader.lengthInSamples;
    const auto format = reader.getFormatName().upToFirstOccurrenceOf (" ", false, false);

    if (channels <= 0)
        return "holds no audio channels";

    if (channels > mostChannels)
        return "its header gives " + plural (channels, "channel") + "; Pelmoria reads at most " + juce::String (mostChannels);

    if (! (rate >= lowestSampleRate && rate <= highestSampleRate))
        return "its header gives a sample rate of "
               + (std::abs (rate) < 1.0e15 ? juce::String ((juce::int64) std::llround (rate)) : juce::String (rate))
               + " Hz, outside 8 kHz - 768 kHz";

    if (! depthFits (reader))
        return "its header gives " + juce::String ((int) reader.bitsPerSample) + "-bit samples, which a " + format
               + " file cannot hold";

    // A file cut short still has its header: reading past its end gives silence, which
    // must not pass for the sound of the file.
    if (length <= 0)
        return "holds no audio (cut short, or empty)";

    if (isUncompressed (reader))
    {
        const auto bytesPerFrame = channels * (juce::int64) (reader.bitsPerSample / 8);

        if (length > fileSize / bytesPerFrame)
            return "cut short: its header promises " + juce::String (length) + " samples, but the file holds only "
                   + juce::String (fileSize) + " bytes";
    }

    return {};
}
} // namespace

AudioFileReader::AudioFileReader (std::unique_ptr<juce::AudioFormatReader> r, WatchedStream& s, juce::AudioFormat& f)
    : reader (std::move (r)), stream (s), format (&f), compressed (! isUncompressed (*reader))
{
}

AudioFileReader::~AudioFileReader() = default;

std::unique_ptr<AudioFileReader> AudioFileReader::open (juce::AudioFormatManager& formats, const juce::File& file,
                                                        juce::String& problem, ShouldStop shouldStop)
{
    std::unique_ptr<juce::InputStream> source (file.isDirectory() ? nullptr : file.createInputStream().release());

    if (source == nullptr)
    {
        problem = "cannot be read";
        return {};
    }

    const auto fileSize = source->getTotalLength();
    auto stream = std::make_unique<WatchedStream> (std::move (source), std::move (shouldStop));

    // The format its extension names first, then the others.
    juce::Array<juce::AudioFormat*> candidates { formatForExtension (formats, extensionOf (file)) };

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        candidates.addIfNotAlreadyThere (formats.getKnownFormat (i));

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormat* format = nullptr;

    for (auto* f : candidates)
    {
        if (f == nullptr || reader != nullptr || stream->stopRequested())
            continue;

        stream->setPosition (0);
        reader.reset (f->createReaderFor (stream.get(), false));
        format = f;
    }

    if (stream->stopped)
    {
        problem = "stopped";
        return {};
    }

    if (reader == nullptr)
    {
        problem = "not an audio file Pelmoria reads (WAV, AIFF, FLAC, Ogg Vorbis)";
        return {};
    }

    auto& watched = *stream.release(); // the reader owns it now
    problem = refusal (*reader, fileSize);

    if (problem.isNotEmpty())
        return {};

    // Opening looks for the end of some files; only what reading samples finds counts.
    watched.forgetEnd();
    return std::unique_ptr<AudioFileReader> (new AudioFileReader (std::move (reader), watched, *format));
}

bool AudioFileReader::read (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, juce::int64 position,
                            juce::String& problem)
{
    jassert (buffer.getNumChannels() == getNumChannels() && startSample + numSamples <= buffer.getNumSamples());
    const auto failed = [&] (const juce::String& why)
    {
        problem = "reading failed at sample " + juce::String (position) + (why.isEmpty() ? juce::String() : ": " + why);
        return false;
    };

    if (buffer.getNumChannels() != getNumChannels() || startSample < 0 || numSamples < 0
        || startSample + numSamples > buffer.getNumSamples())
        return failed ("no room for the samples");

    if (! compressed)
    {
        // An uncompressed reader asks for exactly the bytes it needs.
        const bool ok = reader->read (&buffer, startSample, numSamples, position, true, true);

        if (stream.stopped)
            return failed ("stopped");

        if (! ok || (stream.cutShort && numSamples > 0))
            return failed (ok ? "the file ends before the " + juce::String (getLengthInSamples()) + " samples its header promises"
                              : juce::String());

        return true;
    }

    // A decoder asks the file for more only once it has given out everything it holds, and
    // the framework's decoders read at most `piece` samples ahead of what they are asked
    // for. Read piece by piece, an end found before the last piece is one the file has
    // before its promised length (what follows would be silence made up by the decoder).
    constexpr int piece = 4096;

    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = std::min (piece, numSamples - done);
        const auto at = position + done;
        const bool ok = reader->read (&buffer, startSample + done, n, at, true, true);

        if (stream.stopped)
            return failed ("stopped");

        if (! ok)
            return failed ({});

        if (stream.wantedMore && at + piece < getLengthInSamples())
        {
            problem = "reading failed at sample " + juce::String (at) + ": the file ends before the "
                    + juce::String (getLengthInSamples()) + " samples its header promises";
            return false;
        }
    }

    return true;
}

int AudioFileReader::chunkLength (size_t bytes) const noexcept
{
    const auto perSample = sizeof (float) * (size_t) std::max (1, getNumChannels());
    const auto samples = bytes / perSample / 512 * 512;
    return (int) juce::jlimit ((size_t) 512, (size_t) 65536, samples);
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
} // namespace pelmoria::audio
