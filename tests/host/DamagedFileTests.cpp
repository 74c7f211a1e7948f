// Damaged audio files through the built pelmoria-render, as a user with a folder of
// damaged files beside healthy ones would run it: every file is decided on its own (done,
// or failed with a reason), the healthy ones come out as they do alone, and no file makes
// the tool crash, run on or take memory without bound.

#include "DamagedAudio.h"
#include "RenderRun.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <map>

using namespace pelmoria;

namespace
{
using test::pluginArguments;
using test::ScratchFolder;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
constexpr bool addressSanitizer = true;
 #else
constexpr bool addressSanitizer = false;
 #endif
#else
constexpr bool addressSanitizer = false;
#endif

/** Runs the tool with its memory bounded (4 GB of address space; in the AddressSanitizer
    tree, whose shadow memory takes far more, no single allocation above 1 GB) and killed
    if it is still running after `seconds`: a hang fails the test instead of stalling it. */
test::RenderRun renderBounded (const juce::StringArray& arguments, int seconds = 600)
{
    const juce::String bound = addressSanitizer
        ? "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=1024:allocator_may_return_null=0\"; exec \"$@\""
        : "ulimit -v 4194304; exec \"$@\"";
    juce::StringArray command { "timeout", "-s", "KILL", juce::String (seconds), "bash", "-c", bound, "bounded",
                                PELMORIA_RENDER_EXECUTABLE };
    command.addArray (arguments);
    juce::ChildProcess process;
    test::RenderRun run;

    if (! process.start (command))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (seconds * 1000 + 10000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Whether two rendered files hold the same sound: their bytes, or for Ogg Vorbis (whose
    writer gives every stream a random serial number) their decoded samples. */
bool sameSound (const juce::File& a, const juce::File& b)
{
    if (! a.hasFileExtension ("ogg"))
        return a.existsAsFile() && bytesOf (a) == bytesOf (b);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> ra (formats.createReaderFor (a)), rb (formats.createReaderFor (b));

    if (ra == nullptr || rb == nullptr || ra->numChannels != rb->numChannels || ra->lengthInSamples != rb->lengthInSamples
        || ra->sampleRate != rb->sampleRate)
        return false;

    juce::AudioBuffer<float> sa ((int) ra->numChannels, (int) ra->lengthInSamples), sb (sa.getNumChannels(), sa.getNumSamples());
    ra->read (&sa, 0, sa.getNumSamples(), 0, true, true);
    rb->read (&sb, 0, sb.getNumSamples(), 0, true, true);

    for (int c = 0; c < sa.getNumChannels(); ++c)
        if (std::memcmp (sa.getReadPointer (c), sb.getReadPointer (c), sizeof (float) * (size_t) sa.getNumSamples()) != 0)
            return false;

    return true;
}

void write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << file.getFullPathName();
}

/** The report line the tool gave a file, by the name it shows for it. */
std::map<juce::String, juce::String> reportLines (const juce::String& output)
{
    std::map<juce::String, juce::String> lines;

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("done    ") || line.startsWith ("failed  ") || line.startsWith ("skipped "))
            lines[line.substring (8).upToFirstOccurrenceOf (line.startsWith ("done") ? " -> " : ": ", false, false)] = line;

    return lines;
}

/** Renders the healthy files on their own, in a batch of their own, into `folder`. */
void renderAlone (const juce::String& plugin, const juce::Array<juce::File>& files, const juce::File& folder)
{
    auto args = pluginArguments (plugin);
    args.addArray ({ "--jobs", "1", "--preset", "EDM_Kick_Punchy_Attack", "--output-dir", folder.getFullPathName() });

    for (const auto& f : files)
        args.add (f.getFullPathName());

    const auto run = renderBounded (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
}

class DamagedFiles : public testing::TestWithParam<const char*> {};
} // namespace

// A refused or failed file leaves the instance as it found it: with one job, each healthy
// file after it renders exactly as it does alone.
TEST_P (DamagedFiles, ARefusedFileChangesNothingForTheNext)
{
    struct Case
    {
        const char* name;
        std::function<void (const ScratchFolder&)> makeFirst; // writes in/a-first.*
        juce::StringArray extra;                        // options for the batch
        const char* refusal;                            // in the first file's line
    };

    const auto writeHealthy = [] (const juce::File& file, const test::damaged::Healthy& kind, double rate, int seed)
    {
        auto shaped = kind;
        shaped.rate = rate;
        write (file, test::damaged::healthyBytes (shaped, seed));
    };

    const std::vector<Case> cases {
        // The header's rate, channel count and depth are nothing a real file can have.
        { "FlacWithDamagedStreamInfo",
          [] (const ScratchFolder& s) { write (s / "in/a-first.flac", test::damaged::flacWithDamagedStreamInfo (5)); },
          {}, "1-bit samples" },
        // The output's format cannot take the file's rate: refused before the instance is
        // prepared for it.
        { "RateTheOutputFormatCannotHold",
          [&] (const ScratchFolder& s) { writeHealthy (s / "in/a-first.wav", test::damaged::healthyKinds()[0], 700000.0, 6); },
          { "--format", "flac" }, "cannot hold" },
        // Three channels: the LV2 module's stereo ports refuse them; the VST3 module takes them.
        { "ChannelsThePluginRefuses",
          [] (const ScratchFolder& s)
          {
              auto kind = test::damaged::healthyKinds()[0];
              kind.channels = 3;
              write (s / "in/a-first.wav", test::damaged::healthyBytes (kind, 7));
          },
          {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScratchFolder scratch;
        c.makeFirst (scratch);
        write (scratch / "in/b-healthy.wav", test::damaged::healthyBytes (test::damaged::healthyKinds()[0], 8));
        write (scratch / "in/c-healthy.flac", test::damaged::healthyBytes (test::damaged::healthyKinds()[2], 9));

        auto args = pluginArguments (GetParam());
        args.addArray ({ "--jobs", "1", "--preset", "EDM_Kick_Punchy_Attack", "--output-dir", (scratch / "out").getFullPathName() });
        args.addArray (c.extra);
        args.add ((scratch / "in").getFullPathName());
        const auto run = renderBounded (args);
        ASSERT_TRUE (run.exitCode == 0 || run.exitCode == 1) << run.output;

        const auto lines = reportLines (run.output);
        const auto first = lines.count ("in/a-first.wav") != 0 ? lines.at ("in/a-first.wav") : lines.count ("in/a-first.flac") != 0 ? lines.at ("in/a-first.flac") : juce::String();
        EXPECT_TRUE (first.contains (c.refusal)) << run.output;

        auto alone = pluginArguments (GetParam());
        alone.addArray ({ "--jobs", "1", "--preset", "EDM_Kick_Punchy_Attack", "--output-dir", (scratch / "alone").getFullPathName() });
        alone.addArray (c.extra);
        alone.addArray ({ (scratch / "in/b-healthy.wav").getFullPathName(), (scratch / "in/c-healthy.flac").getFullPathName() });
        const auto reference = renderBounded (alone);
        ASSERT_EQ (reference.exitCode, 0) << reference.output;

        for (const auto* name : { "b-healthy", "c-healthy" })
        {
            const auto written = (scratch / "out").findChildFiles (juce::File::findFiles, false, juce::String (name) + ".*");
            const auto expected = (scratch / "alone").findChildFiles (juce::File::findFiles, false, juce::String (name) + ".*");
            ASSERT_EQ (written.size(), 1) << name << " not done\n" << run.output;
            ASSERT_EQ (expected.size(), 1) << name;
            EXPECT_TRUE (sameSound (written.getFirst(), expected.getFirst())) << name << " differs from its render alone";
        }
    }
}

// A folder of damaged files of every format, healthy ones between them: every file gets a
// line, each healthy one is done and the same as alone, and a failed file leaves nothing.
TEST_P (DamagedFiles, EveryFileIsDecidedOnItsOwn)
{
    const ScratchFolder scratch;
    const auto cases = test::damaged::makeCases (22, 4, 4);
    juce::Array<juce::File> healthy;
    juce::StringArray damagedNames;
    int index = 0;

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto name = juce::String (index++).paddedLeft ('0', 4) + "-" + cases[i].name + "." + cases[i].extension;
        write (scratch / ("in/" + name), cases[i].bytes);
        damagedNames.add (name);

        if (i % 12 == 0)
        {
            const auto& kind = test::damaged::healthyKinds()[(i / 12) % test::damaged::healthyKinds().size()];
            const auto file = scratch / ("in/" + juce::String (index++).paddedLeft ('0', 4) + "-healthy." + kind.extension);
            write (file, test::damaged::healthyBytes (kind, 100 + (int) i));
            healthy.add (file);
        }
    }

    auto args = pluginArguments (GetParam());
    args.addArray ({ "--jobs", "1", "--preset", "EDM_Kick_Punchy_Attack", "--output-dir", (scratch / "out").getFullPathName(),
                     (scratch / "in").getFullPathName() });
    const auto run = renderBounded (args);
    ASSERT_TRUE (run.exitCode == 0 || run.exitCode == 1) << "crashed, killed or interrupted: " << run.exitCode << "\n" << run.output;

    const auto lines = reportLines (run.output);
    const auto total = damagedNames.size() + healthy.size();
    EXPECT_EQ ((int) lines.size(), total) << run.output;
    const auto summary = juce::StringArray::fromLines (run.output.trimEnd()).strings.getLast();
    EXPECT_EQ (summary.getIntValue() + summary.fromFirstOccurrenceOf ("skipped, ", false, false).getIntValue(), total) << summary;

    for (const auto& name : damagedNames)
    {
        const auto key = "in/" + name;
        ASSERT_EQ (lines.count (key), 1u) << name << "\n" << run.output;
        const auto& line = lines.at (key);

        if (line.startsWith ("failed"))
        {
            EXPECT_TRUE (line.fromFirstOccurrenceOf (": ", false, false).trim().isNotEmpty()) << line;
            EXPECT_FALSE ((scratch / "out").getChildFile (name).exists()) << name << ": a failed file left its output";
        }
    }

    for (const auto& f : healthy)
        EXPECT_TRUE (lines.count ("in/" + f.getFileName()) == 1 && lines.at ("in/" + f.getFileName()).startsWith ("done"))
            << f.getFileName() << "\n" << run.output;

    for (const auto& f : (scratch / "out").findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        EXPECT_FALSE (f.getFileName().contains (".partial")) << f.getFileName() << " left behind";

    renderAlone (GetParam(), healthy, scratch / "alone");

    for (const auto& f : healthy)
        EXPECT_TRUE (sameSound ((scratch / "out").getChildFile (f.getFileName()), (scratch / "alone").getChildFile (f.getFileName())))
            << f.getFileName() << " differs from its render alone";
}

INSTANTIATE_TEST_SUITE_P (Batch, DamagedFiles, testing::Values ("VST3", "LV2"),
                          [] (const auto& testInfo) { return std::string (testInfo.param); });

// --match --analyse-only over the same damaged files, each fitted on its own: each is
// analysed or refused by name; none makes the tool crash or run on.
TEST (DamagedFilesMatch, EachInputIsAnalysedOrRefused)
{
    const ScratchFolder scratch;
    const auto cases = test::damaged::makeCases (22, 4, 4);
    juce::StringArray args { "--match", (scratch / "reference.wav").getFullPathName(), "--match-each", "--analyse-only" };
    auto longer = test::damaged::healthyKinds()[0];
    longer.length = 5 * 48000;
    write (scratch / "reference.wav", test::damaged::healthyBytes (longer, 1));
    juce::StringArray names;

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto name = juce::String ((int) i).paddedLeft ('0', 4) + "-" + cases[i].name + "." + cases[i].extension;
        write (scratch / ("in/" + name), cases[i].bytes);
        names.add (name);
    }

    args.add ((scratch / "in").getFullPathName());
    const auto run = renderBounded (args);
    ASSERT_TRUE (run.exitCode == 0 || run.exitCode == 1) << "crashed or killed: " << run.exitCode << "\n" << run.output;

    for (const auto& name : names)
        EXPECT_TRUE (run.output.contains ("in/" + name)) << name << " not decided\n" << run.output;
}

// Refusals a user reads: what is wrong, in words, for a reference and for a batch.
TEST (DamagedFilesMatch, RefusalsSayWhatIsWrong)
{
    const ScratchFolder scratch;
    write (scratch / "mix.wav", test::damaged::healthyBytes (test::damaged::healthyKinds()[0], 2));

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* says;
    };

    auto longFlac = test::damaged::healthyBytes (test::damaged::healthyKinds()[2], 4);
    test::damaged::setField (longFlac, { "total-samples", 18 * 8 + 28, 36, false }, (juce::uint64) 1 << 31);
    auto fastWav = test::damaged::healthyBytes (test::damaged::healthyKinds()[0], 4);
    test::damaged::setField (fastWav, test::damaged::fieldNamed (test::damaged::healthyKinds()[0], fastWav, "fmt-rate"), 2000000);
    auto wavOf12Bits = test::damaged::healthyBytes (test::damaged::healthyKinds()[0], 4);
    test::damaged::setField (wavOf12Bits, test::damaged::fieldNamed (test::damaged::healthyKinds()[0], wavOf12Bits, "fmt-bits"), 12);

    const std::vector<Case> cases {
        { "channels.wav", test::damaged::wavWithChannels (32767), "32767 channels" },
        { "streaminfo.flac", test::damaged::flacWithDamagedStreamInfo (4), "1-bit samples" },
        { "promised.flac", longFlac, "ends before the 2147483648 samples its header promises" },
        { "fast.wav", fastWav, "sample rate of 2000000 Hz" },
        { "twelve.wav", wavOf12Bits, "12-bit samples" },
    };

    for (const auto& c : cases)
    {
        write (scratch / c.name, c.bytes);
        const auto run = renderBounded ({ "--match", (scratch / c.name).getFullPathName(), "--analyse-only", (scratch / "mix.wav").getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << c.name << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.name) && run.output.contains (c.says)) << c.name << "\n" << run.output;
    }
}
