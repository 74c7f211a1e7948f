// Runs the built pelmoria-render over folders of files, as a script would, and checks the
// files it writes, what it leaves alone and what it reports.

#include "ProgramLevels.h"
#include "RenderRun.h"
#include "ScratchFolder.h"
#include "presets/UserPresets.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace pelmoria;

namespace
{
using test::pluginArguments;
using test::render;
using test::ScratchFolder;

// What readAudio learned about a file; length -1 and an empty format mean the file could not be
// opened as audio.
struct Audio
{
    juce::String format;
    double rate = 0.0;
    int channels = 0, bits = 0;
    juce::int64 length = -1;
    juce::AudioBuffer<float> samples;
};

// Reads the whole file with JUCE's basic formats. When no reader can be made, it returns the
// default Audio, and the callers' checks on format, length and samples then fail. The two trailing
// true flags let a stereo source feed both of its channels.
Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;

    if (reader != nullptr)
    {
        audio = { reader->getFormatName(), reader->sampleRate, (int) reader->numChannels, (int) reader->bitsPerSample,
                  reader->lengthInSamples, {} };
        audio.samples.setSize (audio.channels, (int) audio.length);
        reader->read (&audio.samples, 0, (int) audio.length, 0, true, true);
    }

    return audio;
}

// Matches on "." + extension, so the caller passes it lower-cased and without the dot; an
// extension no registered format lists gives null.
juce::AudioFormat* formatNamed (juce::AudioFormatManager& formats, const juce::String& extension)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (formats.getKnownFormat (i)->getFileExtensions().contains ("." + extension))
            return formats.getKnownFormat (i);

    return nullptr;
}

// Declared ahead so that writeNoise, above its definition, can call it.
void writeBuffer (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits);

// Noise with most of its energy low, so that any equaliser setting changes it.
void writeNoise (const juce::File& file, double rate, int channels, int bits, int length, int seed = 1)
{
    juce::AudioBuffer<float> buffer (channels, length);
    // Seeded, so a given seed always writes the same samples; tests pass different seeds to get
    // different takes.
    juce::Random random (seed);

    for (int c = 0; c < channels; ++c)
    {
        float smooth = 0.0f;

        for (int i = 0; i < length; ++i)
        {
            // A one-pole low-pass: smooth moves 5 % of the way towards each new white-noise value,
            // keeping most of the energy low. A small unfiltered white part is added on top, so no
            // sample exceeds 0.55 in magnitude.
            smooth += 0.05f * ((2.0f * random.nextFloat() - 1.0f) - smooth);
            buffer.setSample (c, i, 0.5f * smooth + 0.05f * (2.0f * random.nextFloat() - 1.0f));
        }
    }

    writeBuffer (file, buffer, rate, bits);
}

// Writes in the format that the file's extension names, after making the folder and deleting any
// old file. The ASSERT macros return only from this void helper, so a failure stops the write and
// marks the test failed, but the caller carries on.
void writeBuffer (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits)
{
    const int channels = buffer.getNumChannels(), length = buffer.getNumSamples();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formatNamed (formats, file.getFileExtension().substring (1).toLowerCase());
    ASSERT_NE (format, nullptr) << file.getFullPathName();
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    // Metadata is empty and the quality index is 0. The stream is released only after the writer
    // exists, because the writer takes over the stream only when it is created; if it is null, the
    // unique_ptr still frees the stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    stream.release(); // the writer owns it now
    // The writer finishes the file when the unique_ptr destroys it on return.
    writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

// A missing or unreadable file gives an empty block, which compares unequal to any non-empty
// bytes.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Every file below a folder, by relative path, with its bytes.
std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;

    // Keys are paths relative to the folder, so two snapshots of the same folder taken at
    // different times can be compared; symlinks are not followed, and a folder that does not exist
    // gives an empty map.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        files[f.getRelativePathFrom (folder)] = bytesOf (f);

    return files;
}

// Trailing whitespace is trimmed first, so a final newline does not make the last line empty.
juce::String lastLine (const juce::String& output)
{
    return juce::StringArray::fromLines (output.trimEnd()).strings.getLast();
}

// Buffers of different shapes give infinity, so any threshold check on them fails; two empty
// buffers give 0.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();

    float worst = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return worst;
}

struct InputFile
{
    const char* path;
    double rate;
    int channels, bits, length;
};

// Every format the tool reads, at several rates, depths and channel counts, some in
// subfolders. (Ogg Vorbis files read back as 16-bit.)
const std::vector<InputFile> folderOfFiles {
    { "wav16_48k_stereo.wav",              48000.0, 2, 16, 12000 },
    { "sub/wav24_44k_mono.wav",            44100.0, 1, 24, 11025 },
    { "wav32_96k_stereo.wav",              96000.0, 2, 32, 24001 },
    { "aiff16_44k_stereo.aif",             44100.0, 2, 16, 11000 },
    { "sub/aiff24_48k_mono.aiff",          48000.0, 1, 24, 9000 },
    { "flac16_48k_stereo.flac",            48000.0, 2, 16, 12345 },
    { "sub/deeper/flac24_88k_mono.flac",   88200.0, 1, 24, 20000 },
    { "ogg_44k_stereo.ogg",                44100.0, 2, 16, 11025 },
    { "sub/ogg_48k_mono.ogg",              48000.0, 1, 16, 12000 },
};

// Takes the plug-in format name handed to pluginArguments; the suite runs once for VST3 and once
// for LV2.
class BatchFormats : public testing::TestWithParam<const char*> {};
} // namespace

// Each output sits at its input's relative path in the input's format, rate, channels,
// depth and length, processed; nothing else is left in the output folder, and nothing
// but results reaches a pipe.
TEST_P (BatchFormats, OutputsKeepTheirInputsForm)
{
    const ScratchFolder scratch;
    const auto in = scratch / "in";

    for (const auto& f : folderOfFiles)
        writeNoise (in.getChildFile (f.path), f.rate, f.channels, f.bits, f.length);

    // Taken before the run, so the test can show that the tool changed no input byte.
    const auto inputsBefore = snapshot (in);
    auto args = pluginArguments (GetParam());
    args.addArray ({ "--output-dir", (scratch / "out").getFullPathName(), "--recursive", "--jobs", "2",
                     "--preset", "EDM_Kick_Punchy_Attack", in.getFullPathName() });
    const auto run = render (args);

    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Every file must count as done; startsWith lets text follow the counts.
    EXPECT_TRUE (lastLine (run.output).startsWith (juce::String ((int) folderOfFiles.size()) + " done, 0 skipped, 0 failed"))
        << run.output;
    // Each of "\r" and "\x1b" is a single character here; neither may appear in the captured
    // output.
    EXPECT_FALSE (run.output.containsAnyOf ("\r\x1b")) << "progress display on a pipe";
    EXPECT_TRUE (snapshot (in) == inputsBefore) << "inputs changed";

    const auto written = snapshot (scratch / "out");
    // As many outputs as inputs, so no temporary or extra file is left next to them.
    EXPECT_EQ (written.size(), folderOfFiles.size()) << "stray files in the output folder";

    for (const auto& f : folderOfFiles)
    {
        SCOPED_TRACE (f.path);
        const auto source = readAudio (in.getChildFile (f.path));
        const auto output = readAudio ((scratch / "out").getChildFile (f.path));
        EXPECT_EQ (output.format, source.format);
        EXPECT_EQ (output.rate, f.rate);
        EXPECT_EQ (output.channels, f.channels);
        EXPECT_EQ (output.bits, f.bits);
        EXPECT_EQ (output.length, (juce::int64) f.length);
        // Some sample moving by more than 0.001 from its input shows that the preset really
        // processed the file.
        EXPECT_GT (largestDifference (output.samples, source.samples), 1.0e-3f) << "not processed";
    }
}

// --format and --bits change the form, nothing else; the names follow the new format.
TEST_P (BatchFormats, FormatAndBitsChangeTheForm)
{
    const ScratchFolder scratch;
    writeNoise (scratch / "in/a.wav", 48000.0, 2, 16, 4800);
    // A mono 24-bit AIFF next to a stereo WAV, so converting to FLAC has to keep two different
    // rates, channel counts and lengths.
    writeNoise (scratch / "in/b.aif", 44100.0, 1, 24, 4410);

    auto args = pluginArguments (GetParam());
    args.addArray ({ "--output-dir", (scratch / "out").getFullPathName(), "--format", "flac", "--bits", "24",
                     "--program", "14", (scratch / "in").getFullPathName() });
    const auto run = render (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Rate, channels and length come from each input, the bits from --bits, and each name takes
    // the .flac extension.
    for (const auto& [name, rate, channels, length] : { std::tuple { "a.flac", 48000.0, 2, 4800 }, std::tuple { "b.flac", 44100.0, 1, 4410 } })
    {
        const auto output = readAudio ((scratch / "out").getChildFile (name));
        EXPECT_TRUE (output.format.containsIgnoreCase ("FLAC")) << name << ": " << output.format;
        EXPECT_EQ (output.bits, 24) << name;
        EXPECT_EQ (output.rate, rate) << name;
        EXPECT_EQ (output.channels, channels) << name;
        EXPECT_EQ (output.length, length) << name;
    }
}

// A preset by name, its program number, its band levels set one by one and a settings
// file holding those levels all give the same samples (32-bit float files: no rounding).
TEST_P (BatchFormats, EveryWayOfNamingASoundGivesTheSameSamples)
{
    const ScratchFolder scratch;
    writeNoise (scratch / "in/take.wav", 48000.0, 2, 32, 24000, 7);
    const auto& program = test::sweep;

    // The tool's own list names the program.
    const auto list = render ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    const auto lines = juce::StringArray::fromLines (list.output.trimEnd());
    // One line per factory program is expected, with line N describing program N, which the check
    // on the first field confirms.
    ASSERT_EQ (lines.size(), 629);
    auto fields = juce::StringArray::fromTokens (lines[program.program], " ", "");
    fields.removeEmptyStrings();
    ASSERT_EQ (fields[0], juce::String (program.program)) << lines[program.program];
    // The name is taken as the last whitespace-separated field, so the name itself must contain no
    // spaces.
    const auto name = fields[fields.size() - 1];

    juce::String document ("<Pelmoria>\n");
    juce::StringArray sets;

    for (size_t b = 0; b < program.levels.size(); ++b)
    {
        // Band ids count from 1 and are padded to two digits: index 0 becomes band-level-01, index
        // 11 band-level-12.
        const auto id = "band-level-" + juce::String ((int) b + 1).paddedLeft ('0', 2);
        document << "  <PARAM id=\"" << id << "\" value=\"" << juce::String (program.levels[b]) << "\"/>\n";
        // The XML and the --set argument get the same level text, so both ways pass identical
        // strings.
        sets.addArray ({ "--set", id + "=" + juce::String (program.levels[b]) });
    }

    document << "</Pelmoria>\n";
    ASSERT_TRUE ((scratch / "levels.xml").replaceWithText (document));

    // The preset is given in lower case, which also tests case-insensitive lookup.
    const std::vector<std::pair<const char*, juce::StringArray>> ways {
        { "preset",   { "--preset", name.toLowerCase() } },
        { "program",  { "--program", juce::String (program.program) } },
        { "bands",    sets },
        { "settings", { "--settings", (scratch / "levels.xml").getFullPathName() } },
    };

    std::vector<Audio> results;

    for (const auto& [way, sound] : ways)
    {
        auto args = pluginArguments (GetParam());
        // Each way writes to its own folder named after it, so the four results never overwrite
        // each other.
        args.addArray ({ "--output-dir", (scratch / way).getFullPathName(), (scratch / "in").getFullPathName() });
        args.addArray (sound);
        const auto run = render (args);
        ASSERT_EQ (run.exitCode, 0) << way << "\n" << run.output;
        results.push_back (readAudio ((scratch / way).getChildFile ("take.wav")));
        ASSERT_EQ (results.back().length, 24000) << way;
    }

    for (size_t i = 1; i < ways.size(); ++i)
        EXPECT_EQ (largestDifference (results[i].samples, results[0].samples), 0.0f) << ways[i].first << " against " << ways[0].first;

    // Four equal results prove nothing if none of them was processed; this shows the first differs
    // from its input.
    EXPECT_GT (largestDifference (results[0].samples, readAudio (scratch / "in/take.wav").samples), 1.0e-3f) << "not processed";
}

// Names each instance after its parameter, so the test names end in VST3 and LV2.
INSTANTIATE_TEST_SUITE_P (Batch, BatchFormats, testing::Values ("VST3", "LV2"),
                          [] (const auto& testInfo) { return std::string (testInfo.param); });

// Names as a user types them: any case, a unique beginning; wrong or ambiguous names stop
// with the nearest names.
TEST (BatchRender, PresetNames)
{
    struct Case
    {
        const char* given;
        int program;               // -1: refused
        std::vector<const char*> listed;
    };

    // Expected lookup rules: case is ignored; a prefix is accepted when it matches one preset
    // ("Edm_Kick_Pun") and refused with a count and candidates when it matches several ("edm_kick"
    // fits 5); a misspelling lists the closest name; the display form with ": " and spaces
    // resolves too, and is listed with its underscore form in brackets.
    const std::vector<Case> cases {
        { "EDM_Kick_Punchy_Attack", 14, {} },
        { "edm_kick_punchy_attack", 14, {} },
        { "Edm_Kick_Pun",           14, {} },
        { "edm_kick",               -1, { "fits 5 presets", "EDM_Kick_Click_Body", "EDM_Kick_Sub_Boom" } },
        { "EDM_Kick_Punchy_Atack",  -1, { "no preset is named", "EDM_Kick_Punchy_Attack" } },
        { "EDM: Kick Punchy Attack", 14, {} },
        { "edm: kick punchy att",   14, {} },
        { "EDM: Kick Punchy Atack", -1, { "no preset is named", "EDM: Kick Punchy Attack  (EDM_Kick_Punchy_Attack)" } },
    };

    for (const auto& c : cases)
    {
        auto args = pluginArguments ("VST3");
        // Generated silence of 0.05 s needs no input file, which keeps each case quick.
        args.addArray ({ "--generate", "silence", "--seconds", "0.05", "--preset", c.given });
        const auto run = render (args);

        if (c.program >= 0)
        {
            EXPECT_EQ (run.exitCode, 0) << c.given << "\n" << run.output;
            EXPECT_TRUE (run.output.contains ("Program " + juce::String (c.program) + " installed")) << c.given << "\n" << run.output;
        }
        else
        {
            EXPECT_NE (run.exitCode, 0) << c.given;
            // A refused name must fail before the plug-in is loaded, which the absence of "Loaded"
            // in the output shows.
            EXPECT_FALSE (run.output.contains ("Loaded")) << c.given << ": stops before loading the plug-in\n" << run.output;

            for (const auto* text : c.listed)
                EXPECT_TRUE (run.output.contains (text)) << c.given << ": " << text << "\n" << run.output;
        }
    }
}

// The user's presets (in a scratch XDG_DATA_HOME): found by name after the factory names,
// listed after the factory programs, applied without their output level and routing, and
// a damaged one refused by name with the reason.
TEST (BatchRender, UserPresets)
{
    const ScratchFolder scratch;
    const auto previousDataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    setenv ("XDG_DATA_HOME", (scratch / "data").getFullPathName().toRawUTF8(), 1);
    // The dummy pointer's deleter restores the variable on every exit path, including a failed
    // ASSERT that returns early.
    const std::unique_ptr<void, std::function<void (void*)>> restore ((void*) 1, [&] (void*)
    {
        setenv ("XDG_DATA_HOME", previousDataHome.toRawUTF8(), 1);
    });

    // Resolved after the variable is set, so the folder lies under the scratch data home.
    const auto folder = psets::UserPresetFolder::forUser();
    const auto write = [&] (const char* name, const char* params)
    {
        const auto document = juce::parseXML (juce::String ("<Pelmoria>") + params + "</Pelmoria>");
        // save returns an empty string on success, which the asserts below expect.
        return folder.save (juce::String::fromUTF8 (name), *document, psets::UserPresetFolder::Overwrite::no);
    };

    // Four user entries: a name with a slash and non-ASCII UTF-8 bytes that also sets output level
    // and routing, one named like a factory preset, one with a non-numeric value, and a broken
    // file.
    ASSERT_EQ (write ("Warm/Lift \xc3\xbc", R"(<PARAM id="band-level-05" value="9"/><PARAM id="output-gain" value="-20"/><PARAM id="stereo-mode" value="2"/>)"), "");
    ASSERT_EQ (write ("EDM_Kick_Punchy_Attack", R"(<PARAM id="band-level-05" value="-9"/>)"), "");
    ASSERT_EQ (write ("Odd", R"(<PARAM id="lows" value="loud"/>)"), "");
    // Written straight into the folder, because save takes a parsed document and cannot produce
    // broken XML.
    ASSERT_TRUE (folder.getFolder().getChildFile ("Broken.xml").replaceWithText ("<Pelmoria><PARAM"));
    writeNoise (scratch / "in/take.wav", 48000.0, 2, 32, 12000, 3);

    // Listed after the factory programs, marked.
    const auto list = render ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    const auto lines = juce::StringArray::fromLines (list.output.trimEnd());
    // Four user lines follow the 629 factory ones, the broken one included.
    ASSERT_EQ (lines.size(), 629 + 4) << list.output;

    for (int i = 629; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].startsWith ("user")) << lines[i];

    EXPECT_TRUE (lines.joinIntoString ("\n").contains (juce::String::fromUTF8 ("Warm/Lift \xc3\xbc")));
    // The broken preset is expected first among the user lines, at index 629, and marked
    // unreadable.
    EXPECT_TRUE (lines[629].contains ("Broken") && lines[629].contains ("unreadable")) << lines[629];

    struct Case
    {
        const char* name;
        juce::StringArray sound;        // what it should sound like; empty: refused
        std::vector<const char*> said;
    };

    // The user preset matches in any case and must sound like band-level-05 alone, so its
    // output-gain and stereo-mode are dropped. A user preset named like a factory one loses to
    // program 14, and the broken and bad-value presets are refused, naming the preset and the
    // reason.
    const std::vector<Case> cases {
        { "Warm/Lift \xc3\xbc", { "--set", "band-level-05=9" }, { "User preset" } },
        { "warm/lift \xc3\xbc", { "--set", "band-level-05=9" }, { "User preset" } },
        { "EDM_Kick_Punchy_Attack", { "--program", "14" }, { "Program 14 installed" } },
        { "Broken", {}, { "user preset \"Broken\"", "not XML" } },
        { "Odd", {}, { "user preset \"Odd\"", "is not a number" } },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        // Output names carry the case index, so each case's files stay apart, e.g. preset0.wav and
        // direct0.wav.
        const auto out = [&] (const char* way) { return scratch / (way + juce::String (i) + ".wav"); };
        auto args = pluginArguments ("VST3");
        args.addArray ({ "--input", (scratch / "in/take.wav").getFullPathName(), "--output", out ("preset").getFullPathName(),
                         "--preset", juce::String::fromUTF8 (c.name) });
        const auto run = render (args);

        for (const auto* text : c.said)
            EXPECT_TRUE (run.output.contains (juce::String::fromUTF8 (text))) << c.name << ": " << text << "\n" << run.output;

        if (c.sound.isEmpty())
        {
            EXPECT_NE (run.exitCode, 0) << c.name << "\n" << run.output;
            continue;
        }

        ASSERT_EQ (run.exitCode, 0) << c.name << "\n" << run.output;
        // A reference run asks for the expected sound directly; bit-equal output shows that the
        // preset applied just that.
        auto direct = pluginArguments ("VST3");
        direct.addArray ({ "--input", (scratch / "in/take.wav").getFullPathName(), "--output", out ("direct").getFullPathName() });
        direct.addArray (c.sound);
        ASSERT_EQ (render (direct).exitCode, 0) << c.name;

        const auto preset = readAudio (out ("preset")), reference = readAudio (out ("direct"));
        ASSERT_EQ (preset.length, 12000) << c.name;
        EXPECT_EQ (largestDifference (preset.samples, reference.samples), 0.0f) << c.name;
    }
}

// What goes wrong in a batch is reported by name; the rest of the batch goes on, inputs and
// outputs that exist are never lost, and no half-written file is left behind.
TEST (BatchRender, BatchProblems)
{
    struct Case
    {
        const char* name;
        // Prepares the scratch folder (it holds in/a.wav and in/b.flac) and returns the
        // arguments after --plugin.
        std::function<juce::StringArray (const ScratchFolder&)> setUp;
        bool succeeds;
        std::vector<const char*> reported;
        std::vector<const char*> written; // outputs that must exist afterwards, under out/
    };

    const auto out = [] (const ScratchFolder& s) { return (s / "out").getFullPathName(); };
    const auto in = [] (const ScratchFolder& s) { return (s / "in").getFullPathName(); };

    // Each summary counts the fixture's two inputs plus any input the case adds or names.
    // NotAudioWithAnAudioName sees a.wav, b.flac and notes.wav, which gives 2 done and 1 failed.
    const std::vector<Case> cases {
        { "InputUnderARegularFile",
          [&] (const ScratchFolder& s) { return juce::StringArray { "--output-dir", out (s), in (s), (s / "in/a.wav/take.wav").getFullPathName() }; },
          false, { "failed  ", "a.wav/take.wav: cannot be read", "2 done, 0 skipped, 1 failed" }, { "a.wav", "b.flac" } },

        { "NotAudioWithAnAudioName",
          [&] (const ScratchFolder& s) { (s / "in/notes.wav").replaceWithText ("these are not samples\n"); return juce::StringArray { "--output-dir", out (s), in (s) }; },
          false, { "in/notes.wav: not an audio file", "2 done, 0 skipped, 1 failed" }, { "a.wav", "b.flac" } },

        { "OutputSubfolderIsAFile",
          [&] (const ScratchFolder& s)
          {
              // A third input in a subfolder whose output folder cannot be made because out/sub is
              // a file; the other two still render, and out/sub must survive unchanged.
              writeNoise (s / "in/sub/c.wav", 48000.0, 2, 16, 480);
              (s / "out").createDirectory();
              (s / "out/sub").replaceWithText ("in the way");
              return juce::StringArray { "--output-dir", out (s), "--recursive", in (s) };
          },
          false, { "in/sub/c.wav: cannot create the folder", "2 done, 0 skipped, 1 failed" }, { "a.wav", "b.flac", "sub" } },

        { "OutputFolderUnderARegularFile",
          [&] (const ScratchFolder& s) { return juce::StringArray { "--output-dir", (s / "in/a.wav/out").getFullPathName(), in (s) }; },
          false, { "cannot create the output folder", "nothing rendered" }, {} },

        { "ExistingOutputIsSkipped",
          [&] (const ScratchFolder& s) { (s / "out").createDirectory(); (s / "out/a.wav").replaceWithText ("keep me"); return juce::StringArray { "--output-dir", out (s), in (s) }; },
          true, { "skipped in/a.wav", "exists", "1 done, 1 skipped, 0 failed" }, { "a.wav", "b.flac" } },

        { "OutputOverAFolder",
          [&] (const ScratchFolder& s) { (s / "out/a.wav").createDirectory(); return juce::StringArray { "--output-dir", out (s), "--overwrite", in (s) }; },
          false, { "in/a.wav: a folder is in the way", "1 done, 0 skipped, 1 failed" }, { "a.wav", "b.flac" } },

        { "OutputWouldBeTheInput",
          [&] (const ScratchFolder& s) { return juce::StringArray { "--output-dir", in (s), "--overwrite", in (s) }; },
          false, { "would be the input itself", "0 done, 0 skipped, 2 failed" }, {} },

        { "SameOutputTwice",
          [&] (const ScratchFolder& s) { return juce::StringArray { "--output-dir", out (s), "--format", "wav", in (s) + "/a.wav", in (s) + "/b.flac", in (s) + "/a.wav" }; },
          false, { "is already the output of", "2 done, 0 skipped, 1 failed" }, { "a.wav", "b.wav" } },

        { "SettingsValueNotANumber",
          [&] (const ScratchFolder& s)
          {
              (s / "bad.xml").replaceWithText ("<Pelmoria><PARAM id=\"band-level-03\" value=\"loud\"/></Pelmoria>");
              return juce::StringArray { "--output-dir", out (s), "--settings", (s / "bad.xml").getFullPathName(), in (s) };
          },
          false, { "bad.xml cannot be used", "\"loud\" of parameter band-level-03 is not a number", "nothing rendered" }, {} },

        { "SettingsOfAnotherKind",
          [&] (const ScratchFolder& s)
          {
              (s / "other.xml").replaceWithText ("<Equaliser><PARAM id=\"band-level-03\" value=\"2\"/></Equaliser>");
              return juce::StringArray { "--output-dir", out (s), "--settings", (s / "other.xml").getFullPathName(), in (s) };
          },
          false, { "other.xml cannot be used", "not a Pelmoria settings document" }, {} },

        { "SettingsFileMissing",
          [&] (const ScratchFolder& s) { return juce::StringArray { "--output-dir", out (s), "--settings", (s / "none.xml").getFullPathName(), in (s) }; },
          false, { "none.xml cannot be used", "does not exist" }, {} },

        { "WavCutInItsHeader",
          [&] (const ScratchFolder& s)
          {
              // The same 48000-sample file is cut at two lengths: 100 bytes must be reported as
              // holding no audio, 2000 bytes as cut short against what its header promises.
              writeNoise (s / "whole.wav", 48000.0, 2, 16, 48000);
              (s / "in/cut.wav").replaceWithData (bytesOf (s / "whole.wav").getData(), 100);
              return juce::StringArray { "--output-dir", out (s), in (s) };
          },
          false, { "in/cut.wav: holds no audio", "2 done, 0 skipped, 1 failed" }, { "a.wav", "b.flac" } },

        { "WavCutInItsSamples",
          [&] (const ScratchFolder& s)
          {
              writeNoise (s / "whole.wav", 48000.0, 2, 16, 48000);
              (s / "in/cut.wav").replaceWithData (bytesOf (s / "whole.wav").getData(), 2000);
              return juce::StringArray { "--output-dir", out (s), in (s) };
          },
          false, { "in/cut.wav: cut short: its header promises 48000 samples", "2 done, 0 skipped, 1 failed" }, { "a.wav", "b.flac" } },

        { "NonFiniteOutputIsNotDone",
          [&] (const ScratchFolder& s)
          {
              // A float file holding NaN samples: at its defaults the plug-in passes them on.
              juce::AudioBuffer<float> bad (1, 4800);
              // Zeroed first, so exactly one sample, the one at 2400, is non-finite, matching "1
              // non-finite sample" in the report.
              bad.clear();
              bad.setSample (0, 2400, std::numeric_limits<float>::quiet_NaN());
              // Written at 32 bits so the file holds floats and the NaN reaches the tool.
              writeBuffer (s / "in/nan.wav", bad, 48000.0, 32);
              return juce::StringArray { "--output-dir", out (s), in (s) };
          },
          false, { "in/nan.wav: the plug-in put out 1 non-finite sample", "2 done, 0 skipped, 1 failed" }, { "a.wav", "b.flac" } },

        { "UnknownPreset",
          [&] (const ScratchFolder& s) { return juce::StringArray { "--output-dir", out (s), "--preset", "Kazoo_Solo", in (s) }; },
          false, { "no preset is named \"Kazoo_Solo\"" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScratchFolder scratch;
        // The two inputs every case starts from, with different seeds so that they differ.
        writeNoise (scratch / "in/a.wav", 48000.0, 2, 16, 4800, 1);
        writeNoise (scratch / "in/b.flac", 44100.0, 1, 24, 4410, 2);
        auto args = pluginArguments ("VST3");
        args.addArray (c.setUp (scratch));
        // Taken after setUp, so files a case planted, like out/a.wav holding "keep me", are among
        // those that must survive byte for byte.
        const auto inputsBefore = snapshot (scratch / "in");
        const auto outputsBefore = snapshot (scratch / "out");

        const auto run = render (args);

        // Only success or failure is compared, not the exact exit code.
        EXPECT_EQ (run.exitCode == 0, c.succeeds) << run.output;

        for (const auto* text : c.reported)
            EXPECT_TRUE (run.output.contains (text)) << "\"" << text << "\" not in\n" << run.output;

        // The summary is the last line, whenever files were looked at.
        if (run.output.contains (" done, "))
        {
            // Lines that report single files must all come before the summary.
            EXPECT_TRUE (lastLine (run.output).contains (" done, ")) << run.output;
        }

        EXPECT_TRUE (snapshot (scratch / "in") == inputsBefore) << "an input changed\n" << run.output;

        for (const auto& [path, bytes] : outputsBefore)
            EXPECT_TRUE (bytesOf ((scratch / "out").getChildFile (path)) == bytes) << path << " was replaced";

        for (const auto* path : c.written)
            EXPECT_TRUE ((scratch / "out").getChildFile (path).exists()) << path << " missing\n" << run.output;

        // Nothing is written at all when the batch stops before it starts.
        if (c.written.empty() && juce::String (c.name) != "OutputWouldBeTheInput")
        {
            EXPECT_FALSE ((scratch / "out").exists()) << run.output;
        }

        // Searches the whole scratch tree, inputs included, for any leftover path containing
        // ".partial".
        for (const auto& [path, bytes] : snapshot (scratch.root))
            EXPECT_FALSE (path.contains (".partial")) << path << " left behind";
    }
}

// Stopped part-way (Ctrl-C), a batch leaves complete files under final names and nothing
// else: the file being written is removed, the ones not started are not begun.
TEST (BatchRender, InterruptedBatchLeavesOnlyCompleteFiles)
{
    const ScratchFolder scratch;
    // Twenty seconds of 48 kHz audio per file, so writing the first output takes long enough for
    // the interrupt to land during it.
    constexpr int files = 4, length = 20 * 48000;

    for (int i = 0; i < files; ++i)
        writeNoise (scratch / ("in/take" + juce::String (i) + ".wav"), 48000.0, 2, 16, length, i + 1);

    // Interrupted as soon as the first output is being written.
    const auto out = scratch / "out";
    // bash runs the tool, passed as "$@" after the $0 placeholder "interrupt", in the background.
    // It polls every 2 ms until a hidden file containing "partial" appears in the output folder or
    // the tool has exited, then sends SIGINT and waits, so that bash exits with the tool's status.
    juce::StringArray command { "bash", "-c",
        "\"$@\" & pid=$!\n"
        "until compgen -G '" + out.getFullPathName() + "/.*partial*' > /dev/null || ! kill -0 $pid 2> /dev/null; do sleep 0.002; done\n"
        "kill -INT $pid 2> /dev/null; wait $pid",
        "interrupt", PELMORIA_RENDER_EXECUTABLE };
    command.addArray (pluginArguments ("VST3"));
    // One job, so outputs are written one at a time and at most one is under way when the
    // interrupt comes.
    command.addArray ({ "--jobs", "1", "--preset", "EDM_Kick_Punchy_Attack", "--output-dir", out.getFullPathName(),
                        (scratch / "in").getFullPathName() });
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (command));
    // Reads until the process closes its output, then waits for it to exit.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);

    // 130 is 128 plus 2, the number of SIGINT, the status that wait reports for a process ended by
    // that signal.
    EXPECT_EQ (process.getExitCode(), 130u) << "not interrupted?\n" << output;
    EXPECT_TRUE (output.contains ("interrupted; nothing written")) << output;
    const auto written = out.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    // Fewer outputs than inputs shows that the batch really stopped early.
    EXPECT_LT (written.size(), files) << output;

    for (const auto& f : written)
    {
        // In-progress files have hidden names, as the polling pattern expects, so none may remain.
        EXPECT_FALSE (f.getFileName().startsWith (".")) << f.getFileName() << " left behind\n" << output;
        EXPECT_EQ (readAudio (f).length, length) << f.getFileName() << " is incomplete\n" << output;
    }
}
