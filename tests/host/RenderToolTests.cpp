// Runs the built pelmoria-render on the built VST3 and LV2 modules, as a user would, and
// checks the files it writes and what it reports.

#include "PluginHost.h"
#include "ProgramLevels.h"
#include "RenderRun.h"
#include "ScratchFolder.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <array>

using namespace pelmoria;

namespace
{
using test::pluginArguments;
using test::render;

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> buffer;

    if (reader != nullptr)
    {
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    }

    return buffer;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    writeWav (file, buffer, rate, 32);
}

struct ProgramCase
{
    const char* name;
    const char* format;
    test::ProgramLevels program;
};

class RenderedProgram : public testing::TestWithParam<ProgramCase> {};
} // namespace

// A program renders from the first sample exactly as its band levels set one by one.
TEST_P (RenderedProgram, EqualsItsBandLevelsSetDirectly)
{
    const auto& c = GetParam();
    const juce::TemporaryFile programFile (".wav"), directFile (".wav");
    const juce::StringArray signal { "--generate", "noise", "--seconds", "1" };

    auto args = pluginArguments (c.format);
    args.addArray (signal);
    args.addArray ({ "--program", juce::String (c.program.program), "--output", programFile.getFile().getFullPathName() });
    const auto withProgram = render (args);
    ASSERT_EQ (withProgram.exitCode, 0) << withProgram.output;
    EXPECT_TRUE (withProgram.output.contains ("Program " + juce::String (c.program.program) + " installed")) << withProgram.output;

    args = pluginArguments (c.format);
    args.addArray (signal);
    for (size_t b = 0; b < c.program.levels.size(); ++b)
        args.addArray ({ "--set", "band-level-" + juce::String ((int) b + 1).paddedLeft ('0', 2) + "=" + juce::String (c.program.levels[b]) });
    args.addArray ({ "--output", directFile.getFile().getFullPathName() });
    const auto direct = render (args);
    ASSERT_EQ (direct.exitCode, 0) << direct.output;

    const auto a = readWav (programFile.getFile());
    const auto b = readWav (directFile.getFile());
    ASSERT_EQ (a.getNumSamples(), 48000);
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());

    // The files hold 24 bits: allow one step for rounding, nothing more.
    float worst = 0.0f;
    int firstDifferent = -1;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto d = std::abs (a.getSample (ch, i) - b.getSample (ch, i));
            worst = std::max (worst, d);
            if (d > 1.2e-7f && firstDifferent < 0)
                firstDifferent = i;
        }

    EXPECT_LE (worst, 1.2e-7f) << "first differing sample " << firstDifferent;

    // And it is not the input passed through: the program does something.
    EXPECT_FALSE (withProgram.output.contains ("change 0.00 dB")) << withProgram.output;
}

INSTANTIATE_TEST_SUITE_P (RenderTool, RenderedProgram, testing::Values (
    ProgramCase { "HighPassVst3", "VST3", test::highPass },
    ProgramCase { "HighPassLv2",  "LV2",  test::highPass },
    ProgramCase { "SweepVst3",    "VST3", test::sweep },
    ProgramCase { "SweepLv2",     "LV2",  test::sweep }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (RenderTool, SteepHighPassMakesLowNoiseFarQuieter)
{
    // Noise with most of its energy low, like pink noise; program 268 cuts it hard.
    juce::AudioBuffer<float> input (2, 48000);
    juce::Random random (3);
    float smooth = 0.0f;

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        smooth += 0.02f * ((2.0f * random.nextFloat() - 1.0f) - smooth);
        input.setSample (0, i, smooth);
        input.setSample (1, i, smooth);
    }

    const juce::TemporaryFile in (".wav");
    writeFloatWav (in.getFile(), input, 48000.0);

    for (const auto* format : { "VST3", "LV2" })
    {
        auto args = pluginArguments (format);
        args.addArray ({ "--input", in.getFile().getFullPathName(), "--program", juce::String (test::highPassProgram) });
        const auto run = render (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto change = run.output.fromFirstOccurrenceOf ("change ", false, false).getDoubleValue();
        EXPECT_LT (change, -10.0) << format << "\n" << run.output;
    }
}

// A mono signal through either module, the LV2 one with its fixed stereo ports included: the
// single file is rendered as a batch would render it, in the first channel.
TEST (RenderTool, MonoRendersThroughEitherModule)
{
    for (const auto* format : { "VST3", "LV2" })
    {
        auto args = pluginArguments (format);
        args.addArray ({ "--generate", "sine:734.93", "--channels", "1", "--seconds", "1", "--set", "band-level-13=6" });
        const auto run = render (args);
        ASSERT_EQ (run.exitCode, 0) << format << "\n" << run.output;
        const auto change = run.output.fromFirstOccurrenceOf ("change ", false, false).getDoubleValue();
        EXPECT_NEAR (change, 6.0, 0.05) << format << "\n" << run.output;
    }

    auto args = pluginArguments ("LV2");
    args.addArray ({ "--generate", "noise", "--channels", "3", "--seconds", "0.1" });
    const auto run = render (args);
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("does not accept 3 channel(s)")) << run.output;
}

TEST (RenderTool, ProgramOutOfRangeRendersNothing)
{
    auto args = pluginArguments ("VST3");
    args.addArray ({ "--generate", "noise", "--program", "629" });
    const auto run = render (args);
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("out of range")) << run.output;
    EXPECT_FALSE (run.output.contains ("Input level")) << run.output;
}

// One bad sample must not turn the report into "silence in, silence out".
TEST (RenderTool, LevelsCountOnlyFiniteSamples)
{
    juce::AudioBuffer<float> input (2, 4800);
    juce::Random random (5);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

    const auto expectedDb = host::measureLevel (input).rmsDecibels;
    input.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    const juce::TemporaryFile in (".wav");
    writeFloatWav (in.getFile(), input, 48000.0);

    auto args = pluginArguments ("VST3");
    args.addArray ({ "--input", in.getFile().getFullPathName() });
    const auto run = render (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto inputDb = run.output.fromFirstOccurrenceOf ("Input level ", false, false).getDoubleValue();
    EXPECT_NEAR (inputDb, expectedDb, 0.02) << run.output;
    EXPECT_TRUE (run.output.contains ("The input held 1 non-finite sample")) << run.output;
    EXPECT_FALSE (run.output.contains ("-200.00")) << run.output;
}

TEST (RenderTool, MeasureLevel)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        std::vector<float> samples;
        double db;
        juce::int64 nonFinite;
    };

    const std::vector<Case> cases {
        { "Finite",            { 0.5f, -0.5f, 0.5f, -0.5f }, 20.0 * std::log10 (0.5), 0 },
        { "NanLeftOut",        { 0.5f, nan, -0.5f, 0.5f },   20.0 * std::log10 (0.5), 1 },
        { "InfinitiesLeftOut", { -inf, 0.5f, inf, -0.5f },   20.0 * std::log10 (0.5), 2 },
        { "NothingFinite",     { nan, inf, nan },            -200.0, 3 },
        { "Silence",           { 0.0f, 0.0f },               -200.0, 0 },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (1, (int) c.samples.size());
        for (size_t i = 0; i < c.samples.size(); ++i)
            buffer.setSample (0, (int) i, c.samples[i]);

        const auto level = host::measureLevel (buffer);
        EXPECT_NEAR (level.rmsDecibels, c.db, 1e-9) << c.name;
        EXPECT_EQ (level.nonFiniteSamples, c.nonFinite) << c.name;
    }
}

namespace
{
// One render of a sine that turbo drives beyond full scale, and what it should write and say.
struct FullScaleCase
{
    const char* name;
    bool batch;
    juce::StringArray bits;  // "--bits N", or nothing for the default
    int writtenBits;
    bool floatFile;
};

float largestMagnitude (const juce::AudioBuffer<float>& audio)
{
    float largest = 0.0f;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        largest = std::max (largest, audio.getMagnitude (c, 0, audio.getNumSamples()));

    return largest;
}
} // namespace

// A -3 dBFS sine at 4.3 kHz through turbo at drive 11 overshoots full scale (by about 1.4 dB).
// A fixed-point file (24-bit, the default for --output and here the input's own depth in a
// batch) cuts those samples: the file's line says how many, with the peak the float output
// really has, and the batch's summary counts the file. A 32-bit float file keeps them, and
// nothing is said.
TEST (RenderTool, SamplesCutAtFullScaleAreReported)
{
    const test::ScratchFolder scratch;
    juce::AudioBuffer<float> sine (2, 48000);
    test::fillSine (sine, 4300.0, 48000.0, 0.7079f);
    writeWav (scratch / "in/sine.wav", sine, 48000.0, 24);

    const std::vector<FullScaleCase> cases {
        { "Float",       false, { "--bits", "32" }, 32, true },
        { "Fixed",       false, {},                 24, false },
        { "BatchFloat",  true,  { "--bits", "32" }, 32, true },
        { "BatchFixed",  true,  {},                 24, false },
    };
    double floatPeakDb = 0.0;

    for (const auto& c : cases)
    {
        const auto out = scratch / (juce::String (c.name) + "/sine.wav");
        out.getParentDirectory().createDirectory();
        auto args = pluginArguments ("VST3");
        args.addArray ({ "--set", "turbo-enabled=1", "--set", "turbo-drive=11" });
        args.addArray (c.batch ? juce::StringArray { "--output-dir", out.getParentDirectory().getFullPathName(), (scratch / "in").getFullPathName() }
                               : juce::StringArray { "--input", (scratch / "in/sine.wav").getFullPathName(), "--output", out.getFullPathName() });
        args.addArray (c.bits);
        const auto run = render (args);
        ASSERT_EQ (run.exitCode, 0) << c.name << "\n" << run.output;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
        ASSERT_NE (reader, nullptr) << c.name;
        EXPECT_EQ ((int) reader->bitsPerSample, c.writtenBits) << c.name;
        EXPECT_EQ (reader->usesFloatingPointData, c.floatFile) << c.name;

        const auto written = readWav (out);
        const auto peakDb = juce::Decibels::gainToDecibels ((double) largestMagnitude (written));

        if (c.floatFile)
        {
            // The float file holds the overshoot, and the tool has nothing to say about it.
            EXPECT_GT (peakDb, 1.0) << c.name;
            EXPECT_FALSE (run.output.contains ("full scale")) << c.name << "\n" << run.output;
            floatPeakDb = peakDb;
            continue;
        }

        EXPECT_LE (peakDb, 0.0) << c.name;
        const auto note = run.output.fromFirstOccurrenceOf (c.batch ? "done    " : "Wrote ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (note.contains ("samples cut at full scale, peak +")) << c.name << "\n" << run.output;
        EXPECT_TRUE (note.contains ("lower the Output level or write 32-bit float with --bits 32")) << c.name << "\n" << run.output;
        EXPECT_GT (note.upToFirstOccurrenceOf (" samples cut", false, false).fromLastOccurrenceOf ("(", false, false).getIntValue(), 0)
            << c.name << "\n" << run.output;
        EXPECT_NEAR (note.fromFirstOccurrenceOf ("peak ", false, false).getDoubleValue(), floatPeakDb, 0.051) << c.name << "\n" << run.output;

        if (c.batch)
        {
            EXPECT_TRUE (run.output.trimEnd().fromLastOccurrenceOf ("\n", false, false).contains ("; 1 file cut at full scale"))
                << c.name << "\n" << run.output;
        }
    }
}
