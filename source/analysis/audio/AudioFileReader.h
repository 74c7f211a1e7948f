#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace pelmoria::audio
{
/** What Pelmoria reads: WAV, AIFF, FLAC and Ogg Vorbis recordings of 1 to `mostChannels`
    channels at `lowestSampleRate` to `highestSampleRate`. */
constexpr int mostChannels = 64;
constexpr double lowestSampleRate = 8000.0, highestSampleRate = 768000.0;

/** Asked while a file is opened or read; returning true stops it (the call fails). */
using ShouldStop = std::function<bool()>;

/** An audio file opened for reading, after the checks that tell a real recording from a
    damaged file: it holds audio, its header promises no more than the file holds, its
    rate, channel count and bit depth are ones its format can have. Reads fail, naming the
    sample where they stopped, when the file ends before the length its header gives or
    the decoder fails. One thread at a time. */
class AudioFileReader
{
public:
    /** Opens `file` in the format its extension names first, then in the others. Null,
        with `problem` saying why in words, when the file cannot be read or is refused. */
    static std::unique_ptr<AudioFileReader> open (juce::AudioFormatManager& formats, const juce::File& file,
                                                  juce::String& problem, ShouldStop shouldStop = {});

    ~AudioFileReader();

    juce::AudioFormat& getFormat() const noexcept { return *format; }
    double getSampleRate() const noexcept { return reader->sampleRate; }
    int getNumChannels() const noexcept { return (int) reader->numChannels; }
    int getBitsPerSample() const noexcept { return (int) reader->bitsPerSample; }
    juce::int64 getLengthInSamples() const noexcept { return reader->lengthInSamples; }

    /** Reads `numSamples` samples from `position` on into `buffer` from `startSample` on,
        one buffer channel per file channel (the buffer has getNumChannels()). False, with
        `problem` set ("reading failed at sample N: ..."), when they cannot be had. */
    bool read (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, juce::int64 position, juce::String& problem);

    /** A number of samples to read at a time that keeps a buffer of this file's channels
        within `bytes` (a multiple of 512, at most 65536). */
    int chunkLength (size_t bytes = 1 << 20) const noexcept;

private:
    class WatchedStream;

    AudioFileReader (std::unique_ptr<juce::AudioFormatReader>, WatchedStream&, juce::AudioFormat&);

    std::unique_ptr<juce::AudioFormatReader> reader;
    WatchedStream& stream; // owned by the reader
    juce::AudioFormat* format;
    const bool compressed;

    JUCE_DECLARE_NON_COPYABLE (AudioFileReader)
};

/** The formats Pelmoria reads and writes, by file extension (without the dot, any case):
    wav, wave, aif, aiff, flac, ogg. Null for any other. */
juce::AudioFormat* formatForExtension (juce::AudioFormatManager& formats, const juce::String& extension);
} // namespace pelmoria::audio
