#pragma once

// Damaged audio files made from healthy ones, reproducibly: byte flips, truncations and
// header fields set to 0, 1 and their largest values, in each format Pelmoria reads.

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace pelmoria::test::damaged
{
/** A healthy recording of one format: noise at its rate, channels and depth. */
struct Healthy
{
    const char* format;    // "wav", "aiff", "flac", "ogg"
    const char* extension;
    double rate;
    int channels, bits, length;
};

inline const std::vector<Healthy>& healthyKinds()
{
    static const std::vector<Healthy> kinds {
        { "wav",  "wav",  48000.0, 2, 16, 9600 },
        { "aiff", "aif",  44100.0, 1, 24, 8820 },
        { "flac", "flac", 48000.0, 2, 16, 9600 },
        { "ogg",  "ogg",  44100.0, 2, 16, 8820 },
    };
    return kinds;
}

/** The bytes of a healthy file of this kind, written by the framework's own writer. */
inline juce::MemoryBlock healthyBytes (const Healthy& kind, int seed)
{
    juce::AudioBuffer<float> noise (kind.channels, kind.length);
    juce::Random random (seed);

    for (int c = 0; c < kind.channels; ++c)
    {
        float smooth = 0.0f;

        for (int i = 0; i < kind.length; ++i)
        {
            smooth += 0.05f * ((2.0f * random.nextFloat() - 1.0f) - smooth);
            noise.setSample (c, i, 0.5f * smooth + 0.05f * (2.0f * random.nextFloat() - 1.0f));
        }
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioFormat* format = nullptr;

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (formats.getKnownFormat (i)->getFileExtensions().contains (juce::String (".") + kind.extension))
            format = formats.getKnownFormat (i);

    juce::MemoryBlock bytes;

    if (format == nullptr)
        return bytes;

    auto* stream = new juce::MemoryOutputStream (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream, kind.rate, (unsigned int) kind.channels, kind.bits, {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        return bytes;
    }

    writer->writeFromAudioSampleBuffer (noise, 0, kind.length);
    writer.reset(); // finishes the file into `bytes`
    return bytes;
}

/** A field of a file's header: `bits` bits from bit `bit` on (from the file's start, most
    significant first) in a big-endian field, or `bytes` bytes from byte `bit / 8` on in a
    little-endian one. */
struct Field
{
    const char* name;
    size_t bit;
    int bits;
    bool littleEndian;
};

inline void setField (juce::MemoryBlock& bytes, const Field& field, juce::uint64 value)
{
    auto* data = static_cast<juce::uint8*> (bytes.getData());

    if (field.littleEndian)
    {
        for (int i = 0; i < field.bits / 8; ++i)
            if (field.bit / 8 + (size_t) i < bytes.getSize())
                data[field.bit / 8 + (size_t) i] = (juce::uint8) (value >> (8 * i));

        return;
    }

    for (int i = 0; i < field.bits; ++i)
    {
        const auto at = field.bit + (size_t) i;

        if (at / 8 >= bytes.getSize())
            return;

        const auto mask = (juce::uint8) (0x80 >> (at % 8));
        const bool set = ((value >> (field.bits - 1 - i)) & 1) != 0;
        data[at / 8] = (juce::uint8) (set ? data[at / 8] | mask : data[at / 8] & ~mask);
    }
}

inline juce::uint32 readLE32 (const juce::MemoryBlock& b, size_t at)
{
    const auto* d = static_cast<const juce::uint8*> (b.getData());
    return at + 4 <= b.getSize() ? (juce::uint32) d[at] | ((juce::uint32) d[at + 1] << 8) | ((juce::uint32) d[at + 2] << 16) | ((juce::uint32) d[at + 3] << 24) : 0;
}

inline juce::uint32 readBE32 (const juce::MemoryBlock& b, size_t at)
{
    const auto* d = static_cast<const juce::uint8*> (b.getData());
    return at + 4 <= b.getSize() ? ((juce::uint32) d[at] << 24) | ((juce::uint32) d[at + 1] << 16) | ((juce::uint32) d[at + 2] << 8) | (juce::uint32) d[at + 3] : 0;
}

// The header fields of a healthy file of each format, found by walking its chunks, pages or
// blocks.
inline std::vector<Field> headerFields (const Healthy& kind, const juce::MemoryBlock& bytes)
{
    std::vector<Field> fields;
    const juce::String format (kind.format);
    const auto* d = static_cast<const char*> (bytes.getData());

    if (format == "wav")
    {
        fields.push_back ({ "riff-size", 4 * 8, 32, true });

        for (size_t at = 12; at + 8 <= bytes.getSize();)
        {
            const juce::String id (d + at, 4);
            const auto size = readLE32 (bytes, at + 4);
            fields.push_back ({ id == "fmt " ? "fmt-size" : id == "data" ? "data-size" : "chunk-size", (at + 4) * 8, 32, true });

            if (id == "fmt ")
            {
                fields.push_back ({ "fmt-tag", (at + 8) * 8, 16, true });
                fields.push_back ({ "fmt-channels", (at + 10) * 8, 16, true });
                fields.push_back ({ "fmt-rate", (at + 12) * 8, 32, true });
                fields.push_back ({ "fmt-block-align", (at + 20) * 8, 16, true });
                fields.push_back ({ "fmt-bits", (at + 22) * 8, 16, true });
            }

            at += 8 + size + (size & 1);
        }
    }
    else if (format == "aiff")
    {
        fields.push_back ({ "form-size", 4 * 8, 32, false });

        for (size_t at = 12; at + 8 <= bytes.getSize();)
        {
            const juce::String id (d + at, 4);
            const auto size = readBE32 (bytes, at + 4);
            fields.push_back ({ id == "COMM" ? "comm-size" : id == "SSND" ? "ssnd-size" : "chunk-size", (at + 4) * 8, 32, false });

            if (id == "COMM")
            {
                fields.push_back ({ "comm-channels", (at + 8) * 8, 16, false });
                fields.push_back ({ "comm-frames", (at + 10) * 8, 32, false });
                fields.push_back ({ "comm-bits", (at + 14) * 8, 16, false });
                fields.push_back ({ "comm-rate-exponent", (at + 16) * 8, 16, false });
            }
            else if (id == "SSND")
            {
                fields.push_back ({ "ssnd-offset", (at + 8) * 8, 32, false });
            }

            at += 8 + size + (size & 1);
        }
    }
    else if (format == "flac")
    {
        // "fLaC", then the STREAMINFO block: a 4-byte block header and its fields.
        fields.push_back ({ "streaminfo-length", 5 * 8, 24, false });
        fields.push_back ({ "min-block-size", 8 * 8, 16, false });
        fields.push_back ({ "max-block-size", 10 * 8, 16, false });
        fields.push_back ({ "max-frame-size", 15 * 8, 24, false });
        fields.push_back ({ "sample-rate", 18 * 8, 20, false });
        fields.push_back ({ "channels", 18 * 8 + 20, 3, false });
        fields.push_back ({ "bits", 18 * 8 + 23, 5, false });
        fields.push_back ({ "total-samples", 18 * 8 + 28, 36, false });
    }
    else if (format == "ogg")
    {
        // The first page holds the identification header: "\x01vorbis", version, channels,
        // rate. The last page's granule position gives the length.
        const auto packet = (size_t) 27 + (size_t) (juce::uint8) d[26];
        fields.push_back ({ "vorbis-channels", (packet + 11) * 8, 8, true });
        fields.push_back ({ "vorbis-rate", (packet + 12) * 8, 32, true });
        fields.push_back ({ "vorbis-blocksizes", (packet + 28) * 8, 8, true });

        size_t last = 0;

        for (size_t at = 0; at + 4 <= bytes.getSize(); ++at)
            if (std::memcmp (d + at, "OggS", 4) == 0)
                last = at;

        fields.push_back ({ "last-granule", (last + 6) * 8, 64, true });
    }

    return fields;
}

/** The header field of that name in a healthy file of this kind (see headerFields). */
inline Field fieldNamed (const Healthy& kind, const juce::MemoryBlock& bytes, const juce::String& name)
{
    for (const auto& f : headerFields (kind, bytes))
        if (name == f.name)
            return f;

    return { "none", bytes.getSize() * 8, 0, true };
}

// Ogg pages carry a checksum: a page with a changed header field gets the right one again,
// so the field reaches the decoder rather than the page being dropped.
inline void resealOggPages (juce::MemoryBlock& bytes)
{
    auto* d = static_cast<juce::uint8*> (bytes.getData());

    for (size_t at = 0; at + 27 <= bytes.getSize();)
    {
        if (std::memcmp (d + at, "OggS", 4) != 0)
        {
            ++at;
            continue;
        }

        const size_t segments = d[at + 26];
        size_t length = 27 + segments;

        for (size_t s = 0; s < segments && at + 27 + s < bytes.getSize(); ++s)
            length += d[at + 27 + s];

        if (at + length > bytes.getSize())
            return;

        for (int i = 0; i < 4; ++i)
            d[at + 22 + (size_t) i] = 0;

        juce::uint32 crc = 0;

        for (size_t i = 0; i < length; ++i)
        {
            crc ^= (juce::uint32) d[at + i] << 24;

            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }

        for (int i = 0; i < 4; ++i)
            d[at + 22 + (size_t) i] = (juce::uint8) (crc >> (8 * i));

        at += length;
    }
}

/** One damaged file: its name (what was done to which format) and its bytes. */
struct Case
{
    juce::String name, extension;
    juce::MemoryBlock bytes;
};

/** Damaged files of every format, the same for the same seed: each header field at 0, 1
    and its largest value, `flips` files with random bytes flipped (in the header or
    anywhere) and `cuts` files cut short at a random length. */
inline std::vector<Case> makeCases (int seed, int flips, int cuts)
{
    std::vector<Case> cases;
    juce::Random random (seed);

    for (const auto& kind : healthyKinds())
    {
        const auto healthy = healthyBytes (kind, seed);
        const juce::String prefix (kind.format);
        const auto add = [&] (const juce::String& what, juce::MemoryBlock bytes)
        {
            if (prefix == "ogg")
                resealOggPages (bytes);

            cases.push_back ({ prefix + "-" + what, kind.extension, std::move (bytes) });
        };

        for (const auto& field : headerFields (kind, healthy))
        {
            const auto largest = field.bits >= 64 ? ~(juce::uint64) 0 : (((juce::uint64) 1 << field.bits) - 1);

            for (const auto value : { (juce::uint64) 0, (juce::uint64) 1, largest })
            {
                auto bytes = healthy;
                setField (bytes, field, value);
                add (juce::String (field.name) + "-" + juce::String::toHexString ((juce::int64) value), std::move (bytes));
            }
        }

        for (int i = 0; i < flips; ++i)
        {
            auto bytes = healthy;
            auto* d = static_cast<juce::uint8*> (bytes.getData());
            const bool inHeader = i % 2 == 0;
            const int count = 1 + random.nextInt (8);

            for (int k = 0; k < count; ++k)
            {
                const auto at = (size_t) random.nextInt (inHeader ? std::min (64, (int) bytes.getSize()) : (int) bytes.getSize());
                d[at] ^= (juce::uint8) (1 + random.nextInt (255));
            }

            // Flipped bytes are damage the checksums are meant to catch: not resealed.
            cases.push_back ({ prefix + "-flip-" + juce::String (i), kind.extension, std::move (bytes) });
        }

        for (int i = 0; i < cuts; ++i)
        {
            const auto size = (size_t) (i % 2 == 0 ? 1 + random.nextInt (63) : 64 + random.nextInt ((int) healthy.getSize() - 64));
            cases.push_back ({ prefix + "-cut-" + juce::String ((juce::int64) size), kind.extension,
                               juce::MemoryBlock (healthy.getData(), size) });
        }
    }

    return cases;
}

/** The damaged FLAC file of a known fault: STREAMINFO's four bytes at offset 18 set to
    80 00 00 00 (524288 Hz, one channel, 1-bit samples, its length kept). */
inline juce::MemoryBlock flacWithDamagedStreamInfo (int seed)
{
    auto bytes = healthyBytes (healthyKinds()[2], seed);
    auto* d = static_cast<juce::uint8*> (bytes.getData());
    d[18] = 0x80;
    d[19] = d[20] = d[21] = 0;
    return bytes;
}

/** A WAV file whose format chunk says 32767 channels of 16-bit samples, with 576000 bytes
    of samples (8 frames of that many channels). */
inline juce::MemoryBlock wavWithChannels (int channels)
{
    juce::MemoryOutputStream out;
    const juce::uint32 dataBytes = 576000;
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + 24 + 8 + dataBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt ((int) (48000u * (juce::uint32) channels * 2u)); // byte rate, as the header's unsigned field
    out.writeShort ((short) (channels * 2));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    juce::Random random (3);

    for (juce::uint32 i = 0; i < dataBytes / 2; ++i)
        out.writeShort ((short) (random.nextInt (2000) - 1000));

    return out.getMemoryBlock();
}
} // namespace pelmoria::test::damaged
