// pelmoria-render: streams audio files (or a generated test signal) through a VST3 or
// LV2 plug-in, using JUCE's plug-in hosting: one file, or whole folders in parallel.

#include "Batch.h"
#include "Curve.h"
#include "Match.h"
#include "PluginHost.h"
#include "Sound.h"
#include "analysis/audio/AudioFileReader.h"
#include "toolkit/ArgumentReader.h"
#include "toolkit/TestSignal.h"

#include <iostream>
#include <thread>

namespace
{
// The text printed for --help and after a command-line error. main() compares `error` with this
// text to tell a help request (exit code 0, the text alone) from a real error (exit code 2, the
// message and then this text).
constexpr const char* usage = R"(usage: pelmoria-render --plugin <bundle.vst3 | LV2 URI> [options]
       pelmoria-render --plugin P --output-dir DIR [options] FILE|FOLDER...
       pelmoria-render --list-presets

  --plugin P          a .vst3 bundle path or an LV2 plug-in URI
  --lv2-path DIR      also look for LV2 bundles in DIR (repeatable)
  --block N           block size (default 512)
  --list-parameters   print the plug-in's parameters and exit

The sound (one of --program, --preset, --settings; --set on top):
  --program N         select factory program N (0-based) before processing; the
                      program is in place from the first sample, or nothing is
                      rendered
  --preset NAME       select the factory preset of that name (case does not
                      matter, a unique beginning is enough), else the user preset
                      of that name (saved with the editor's "Save Preset...")
  --settings FILE     apply a settings file saved with the editor's "Save XML"
  --set ID=VALUE      set a parameter, by ID or name, to a plain value such as 3.5
                      (dB), 11 or 1, or to a named value such as On (repeatable)
  --list-presets      print the factory programs (number, style and name), then
                      the user presets (marked "user")

One file or signal, with a level report:
  --input FILE        audio file to process (WAV, AIFF, FLAC, Ogg)
  --generate KIND     test signal instead of a file: noise (default), sine:HZ,
                      music or silence
  --seconds S         length of a generated signal (default 2)
  --sample-rate R     sample rate of a generated signal (default 48000)
  --channels N        channels of a generated signal (default 2)
  --output FILE       write the processed audio as a WAV file, 24-bit unless --bits
                      says otherwise; samples cut at full scale are reported

Blend to a reference (with files or folders to match; renders them as a batch does):
  --match REF         a reference file or folder (repeatable: analysed together)
  --match-each        fit every input file on its own, not all of them together
  --amount P          how far to go, 0-100 % (default 100)
  --save-settings F   save the levels as a settings file (Load XML, --settings);
                      with --curve too
  --analyse-only      print (and save) the levels, render nothing
  --plot FILE.png     draw the reference's, the input's and the blended balance

A headphone or speaker curve (Equalizer APO's GraphicEQ line, as AutoEQ's GraphicEQ.txt,
or AutoEQ's ParametricEQ.txt with its Preamp and PK, LSC and HSC filters):
  --curve FILE        fit the 24 bands to it (at --sample-rate, default 48000), print
                      the levels, the output level and the residual; with --save-settings
                      save them, with files or folders and --output-dir render them

Many files:
  FILE|FOLDER...      files, and folders of WAV, AIFF, FLAC and Ogg Vorbis files
  --output-dir DIR    write each result to DIR under the input's relative name,
                      in its format, rate, channels and bit depth
  --recursive         descend into the folders' subfolders
  --format F          write wav, aiff, flac or ogg instead
  --bits N            write N-bit samples instead (8, 16, 24, or 32: float WAV);
                      with --output too
  --overwrite         replace outputs that exist (they are skipped otherwise);
                      an input is never written over
  --jobs N            render N files at a time (default: the number of cores)
  --quiet             no progress display (shown on standard error on a terminal)
)";

// Every option with its default. -1 for program, 0 for bits and an empty string all mean the
// option was not given, and the checks below test for exactly these values.
struct Options
{
    juce::String plugin, input, generate = "noise", output, preset, settings, outputDir, format;
    juce::StringArray lv2Paths, sets, inputs, matches;
    juce::String saveSettings, plot, curve;
    double amount = 100.0;
    bool matchEach = false, analyseOnly = false;
    double seconds = 2.0, sampleRate = 48000.0;
    int channels = 2, block = 512, program = -1, bits = 0;
    // std::thread::hardware_concurrency() may return 0 when the count is unknown, so the max with
    // 1u keeps at least one job.
    int jobs = (int) std::max (1u, std::thread::hardware_concurrency());
    bool listParameters = false, listPresets = false, recursive = false, overwrite = false, quiet = false;
};

// The returned reader fills the fields of `o` in place, so `o` must outlive it. parse() uses it in
// one expression. Arguments that are not options are collected into o.inputs, the files and
// folders of a batch, match or curve run.
pelmoria::toolkit::ArgumentReader readerFor (Options& o)
{
    pelmoria::toolkit::ArgumentReader reader;
    reader.text ("--plugin", o.plugin).list ("--lv2-path", o.lv2Paths).text ("--input", o.input).text ("--generate", o.generate)
        .number ("--seconds", o.seconds).number ("--sample-rate", o.sampleRate).number ("--channels", o.channels)
        .number ("--block", o.block).number ("--program", o.program).text ("--preset", o.preset).text ("--settings", o.settings)
        .list ("--set", o.sets).text ("--output", o.output).text ("--output-dir", o.outputDir).flag ("--recursive", o.recursive)
        .text ("--format", o.format).number ("--bits", o.bits).flag ("--overwrite", o.overwrite).number ("--jobs", o.jobs)
        .flag ("--quiet", o.quiet).flag ("--list-parameters", o.listParameters).flag ("--list-presets", o.listPresets)
        .list ("--match", o.matches).flag ("--match-each", o.matchEach).number ("--amount", o.amount)
        .text ("--save-settings", o.saveSettings).flag ("--analyse-only", o.analyseOnly).text ("--plot", o.plot)
        .text ("--curve", o.curve)
        .others (o.inputs);
    return reader;
}

// What is wrong with the options of --match, or "".
juce::String matchProblem (const Options& o, bool batch)
{
    // Each check returns at the first problem. So a --match run without files is refused for that
    // before its other options are looked at.
    if (o.inputs.isEmpty())
        return "--match needs files or folders to match to the reference";
    if (o.amount < 0.0 || o.amount > 100.0)
        return "--amount must be between 0 and 100 (per cent)";
    // Any sound option clashes here, --set included, because the match produces all the band
    // levels itself.
    if ((o.program >= 0) || o.preset.isNotEmpty() || o.settings.isNotEmpty() || ! o.sets.isEmpty())
        return "--match sets the band levels itself: it goes with none of --program, --preset, --settings and --set";
    if (! o.analyseOnly && o.plugin.isEmpty())
        return "--plugin is required to render (or --analyse-only)";
    // Without --analyse-only a match renders its inputs, and that needs --output-dir.
    if (! o.analyseOnly && ! batch)
        return "--match renders into --output-dir (or --analyse-only)";
    if (o.input.isNotEmpty() || o.output.isNotEmpty())
        return "--match takes its inputs as files and folders, without --input and --output";

    return {};
}

// What is wrong with the options of --curve, or "".
juce::String curveProblem (const Options& o, bool batch)
{
    // The curve checks run before the match checks (see parse), so --curve together with --match
    // ends up here and is refused.
    if (! o.matches.isEmpty())
        return "--curve and --match exclude each other";
    // --amount is detected by differing from its default of 100. An explicit "--amount 100"
    // therefore passes unnoticed.
    if (o.matchEach || o.analyseOnly || o.plot.isNotEmpty() || o.amount != 100.0)
        return "--match-each, --amount, --plot and --analyse-only go with --match";
    if ((o.program >= 0) || o.preset.isNotEmpty() || o.settings.isNotEmpty() || ! o.sets.isEmpty())
        return "--curve sets the band levels itself: it goes with none of --program, --preset, --settings and --set";
    if (o.sampleRate < 8000.0 || o.sampleRate > 384000.0)
        return "--sample-rate is out of range";
    if (o.input.isNotEmpty() || o.output.isNotEmpty())
        return "--curve takes its inputs as files and folders, without --input and --output";
    // Without files, a curve run only fits and prints (and may save). With files it must have
    // --output-dir, and with --output-dir it must have files. These two checks cover both
    // directions.
    if (! o.inputs.isEmpty() && ! batch)
        return "--curve renders into --output-dir";
    if (batch && o.inputs.isEmpty())
        return "--output-dir needs files or folders to render";
    if (batch && o.plugin.isEmpty())
        return "--plugin is required to render";

    return {};
}

// What is wrong with the options of a render (one file or signal, or a batch), or "".
juce::String renderProblem (const Options& o, bool batch)
{
    // A plain render rejects every option that only a match or curve run uses.
    if (o.matchEach || o.analyseOnly || o.saveSettings.isNotEmpty() || o.plot.isNotEmpty() || o.amount != 100.0)
        return "--match-each, --amount, --save-settings, --plot and --analyse-only go with --match (--save-settings with --curve too)";
    if (o.plugin.isEmpty())
        return "--plugin is required";
    // The limit of 8 channels matches the limit Source::open applies to an --input file.
    if (o.seconds <= 0.0 || o.sampleRate < 8000.0 || o.channels < 1 || o.channels > 8 || o.block < 1)
        return "--seconds, --sample-rate, --channels or --block is out of range";
    // The bools add up as 0 or 1 each. For example, "--program 3 --preset X" gives 1 + 1 + 0 = 2 >
    // 1 and is refused. --set is not counted, so it combines with any one of them.
    if ((o.program >= 0) + o.preset.isNotEmpty() + o.settings.isNotEmpty() > 1)
        return "choose one of --program, --preset and --settings (--set works with any of them)";
    if (! o.inputs.isEmpty() && ! batch)
        return "files and folders to render need --output-dir";
    if (batch && o.output.isNotEmpty())
        return "--output and --output-dir exclude each other";
    // A batch may name only --input. main() then puts that file first among the batch inputs.
    if (batch && o.input.isEmpty() && o.inputs.isEmpty())
        return "--output-dir needs files or folders to render";
    // The comparison is case-sensitive, so "WAV" is refused. "aif" has already become "aiff" in
    // parse().
    if (o.format.isNotEmpty() && ! juce::StringArray { "wav", "aiff", "flac", "ogg" }.contains (o.format))
        return "--format must be wav, aiff, flac or ogg";
    if (o.bits != 0 && o.bits != 8 && o.bits != 16 && o.bits != 24 && o.bits != 32)
        return "--bits must be 8, 16, 24 or 32";
    if (o.jobs < 1 || o.jobs > 64)
        return "--jobs must be between 1 and 64";
    // These three options only affect a batch, so without --output-dir they are refused rather
    // than silently ignored.
    if ((o.format.isNotEmpty() || o.recursive || o.overwrite) && ! batch)
        return "--format, --recursive and --overwrite work with --output-dir";
    if (o.bits != 0 && ! batch && o.output.isEmpty())
        return "--bits works with --output or --output-dir";

    return {};
}

// Reads and checks the command line; false with `error` set, to the usage itself for --help.
bool parse (int argc, char** argv, Options& o, juce::String& error)
{
    using Outcome = pelmoria::toolkit::ArgumentReader::Outcome;
    // Any outcome other than `read` makes parse() fail. The reader's own message stays in `error`,
    // except for help, where the usage text replaces it.
    const auto outcome = readerFor (o).read (pelmoria::toolkit::ArgumentReader::fromMain (argc, argv), error);

    if (outcome != Outcome::read)
    {
        if (outcome == Outcome::help)
            error = usage;

        return false;
    }

    if (o.format == "aif")
        o.format = "aiff";

    // --list-presets skips every other check. main() prints the presets and exits before using any
    // other option.
    if (o.listPresets)
        return true;

    // Exactly one checker applies: the curve checks if --curve is given, otherwise the render
    // checks if no --match is given, otherwise the match checks.
    const bool batch = o.outputDir.isNotEmpty();
    error = o.curve.isNotEmpty()     ? curveProblem (o, batch)
          : o.matches.isEmpty()      ? renderProblem (o, batch)
                                     : matchProblem (o, batch);
    return error.isEmpty();
}

// A file the command line names, relative to the working folder; none for "".
juce::File fileNamed (const juce::String& name)
{
    // An empty name gives a default juce::File rather than the working folder, so an option that
    // was not given stays "no file" in the options passed on.
    return name.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (name);
}

// How to render many files, as the options say (the files themselves aside).
pelmoria::render::BatchOptions batchOptionsFrom (const Options& o)
{
    // The inputs are left out here. Only the plain batch branch of main() fills them, while match
    // and curve runs pass their files separately.
    pelmoria::render::BatchOptions batch;
    batch.plugin = o.plugin;
    batch.lv2Paths = o.lv2Paths;
    batch.outputDir = fileNamed (o.outputDir);
    batch.recursive = o.recursive;
    batch.overwrite = o.overwrite;
    batch.quiet = o.quiet;
    batch.format = o.format;
    batch.bits = o.bits;
    batch.jobs = o.jobs;
    batch.block = o.block;
    return batch;
}

pelmoria::render::MatchOptions matchOptionsFrom (const Options& o)
{
    // The fields are filled by position, so their order must follow MatchOptions. The per cent
    // value becomes a fraction, for example --amount 40 gives 0.4.
    return { o.matches, o.inputs, o.matchEach, o.analyseOnly, o.recursive, o.quiet, o.amount / 100.0,
             fileNamed (o.saveSettings), fileNamed (o.plot) };
}

// The sound the options name: a program (by number or by preset name), a settings file
// (checked to exist here, read once the plug-in is loaded) and the --set values.
bool soundFrom (const Options& o, pelmoria::render::Sound& sound, juce::String& error)
{
    // The program is copied even when it is -1. findSound() below may then set it from a preset
    // name, or point the sound at a user preset's file instead.
    sound.program = o.program;
    sound.sets = o.sets;

    if (o.preset.isNotEmpty() && ! pelmoria::render::findSound (o.preset, sound, error))
        return false;

    if (o.settings.isNotEmpty())
    {
        // The settings file is only checked to exist here, before JUCE is initialised. Its
        // contents are read in prepare(), once the plug-in is loaded, because they are checked
        // against that instance's parameters.
        sound.settingsFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.settings).getFullPathName();

        if (! juce::File (sound.settingsFile).existsAsFile())
        {
            error = "the settings file " + sound.settingsFile + " cannot be used: the file does not exist";
            return false;
        }
    }

    return true;
}

// The level of a stream's finite samples, as host::measureLevel gives it for a buffer.
struct LevelMeter
{
    // The sum of squares and the count of finite samples over all channels, plus the count of
    // skipped non-finite samples.
    double sum = 0.0;
    juce::int64 measured = 0, nonFinite = 0;

    void add (const juce::AudioBuffer<float>& audio, int numSamples)
    {
        // All channels are pooled into one RMS value. Two channels holding 0.5 and 0.0 give
        // sqrt(0.25 / 2) ≈ 0.354, about -9.03 dB.
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto* samples = audio.getReadPointer (c);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = (double) samples[i];

                // Skipping the sample keeps one NaN or infinity from turning the whole sum, and so
                // the level, into NaN.
                if (! std::isfinite (v))
                {
                    ++nonFinite;
                    continue;
                }

                sum += v * v;
                ++measured;
            }
        }
    }

    pelmoria::host::Level level() const
    {
        pelmoria::host::Level result;
        result.nonFiniteSamples = nonFinite;

        // With no finite samples measured, rmsDecibels keeps the default of host::Level.
        if (measured > 0)
        {
            const auto rms = std::sqrt (sum / (double) measured);
            // Levels at or below 1e-10 (-200 dB) are reported as -200 dB, so silence prints a
            // number. An RMS of 1.0 gives 0 dB and 0.1 gives -20 dB.
            result.rmsDecibels = rms > 1.0e-10 ? 20.0 * std::log10 (rms) : -200.0;
        }

        return result;
    }
};

// What a single render reads: the --input file, opened and checked as a batch opens its
// files and read as it renders, or the test signal, made whole beforehand.
struct Source
{
    // Declared before `reader`, so it is destroyed after it.
    juce::AudioFormatManager formats;
    std::unique_ptr<pelmoria::audio::AudioFileReader> reader;
    juce::AudioBuffer<float> signal;
    double sampleRate = 0.0;

    // When a file is open, the channel count and length come from the file reader; otherwise they
    // come from the generated buffer.
    int channels() const { return reader != nullptr ? reader->getNumChannels() : signal.getNumChannels(); }
    juce::int64 length() const { return reader != nullptr ? reader->getLengthInSamples() : signal.getNumSamples(); }

    bool open (const Options& o, juce::String& error)
    {
        if (o.input.isEmpty())
            return generate (o, error);

        formats.registerBasicFormats();
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (o.input);
        // The reader is opened only for an existing file. For a missing file `error` stays empty,
        // so the message below gets no reason appended.
        reader = file.existsAsFile() ? pelmoria::audio::AudioFileReader::open (formats, file, error) : nullptr;

        if (reader == nullptr)
        {
            error = "cannot read audio file " + o.input + (error.isEmpty() ? juce::String() : ": " + error);
            return false;
        }

        // Files with more than 8 channels are refused, the same bound renderProblem puts on
        // --channels.
        if (reader->getNumChannels() > 8)
        {
            error = "audio file too long or with too many channels: " + o.input;
            return false;
        }

        sampleRate = reader->getSampleRate();
        return true;
    }

    bool generate (const Options& o, juce::String& error)
    {
        sampleRate = o.sampleRate;
        // sampleRate is set first so the generator is made at the requested rate.
        // TestSignal::make() fails with `error` set when the KIND is not usable.
        auto generator = pelmoria::toolkit::TestSignal::make (o.generate, sampleRate, error);

        if (! generator.has_value())
            return false;

        // The length is rounded from the duration: the default 2 s at 48000 Hz gives 96000
        // samples.
        signal.setSize (o.channels, (int) std::lround (o.seconds * o.sampleRate));
        generator->fill (signal);
        return true;
    }

    bool read (juce::AudioBuffer<float>& audio, int n, juce::int64 pos, juce::String& why)
    {
        if (reader != nullptr)
            return reader->read (audio, 0, n, pos, why);

        // A generated signal is whole in memory, so reading is a copy of n samples from `pos` for
        // each channel of `audio`.
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.copyFrom (c, 0, signal, c, (int) pos, n);

        return true;
    }
};

// The single render's --output: a WAV file written under a temporary name and renamed once
// complete. Counts the samples a fixed-point file cuts at full scale.
class OutputFile
{
public:
    // The file is written under a temporary file for `file` and only moved to `file` by finish().
    // A failed render therefore leaves any existing target untouched.
    OutputFile (const juce::File& file, double sampleRate, int channels, int bits)
        : target (file), temporary (std::make_unique<juce::TemporaryFile> (file))
    {
        // The stream is held in a unique_ptr so it is deleted if no writer can be made for it.
        std::unique_ptr<juce::OutputStream> stream (temporary->getFile().createOutputStream().release());

        if (stream != nullptr)
            writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, 0));

        if (writer != nullptr)
            stream.release(); // the writer owns the stream now
    }

    void write (const juce::AudioBuffer<float>& audio, int n)
    {
        if (writer == nullptr)
            return;

        // Only a fixed-point file cuts samples at full scale; a float WAV stores values above 1.0
        // as they are.
        if (! writer->isFloatingPoint())
            fullScale.add (audio, n);

        // The write comes first in the expression, so every block is still written after a
        // failure. Once a block fails, `written` stays false.
        written = writer->writeFromAudioSampleBuffer (audio, 0, n) && written;
    }

    /** Finishes the file and puts it in place; false if any of it could not be written. */
    bool finish()
    {
        // Deleting the writer finishes and closes the file before it is moved into place. When the
        // write was incomplete, the temporary file is not moved.
        const bool complete = writer != nullptr && written;
        writer.reset();
        return complete && pelmoria::render::replaceFile (temporary->getFile(), target);
    }

    /** "Wrote FILE", with what was cut at full scale. */
    juce::String report() const
    {
        return "Wrote " + target.getFullPathName() + (fullScale.cut() ? " (" + fullScale.note (true) + ")" : juce::String());
    }

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // Starts true so that a render with no blocks still counts as complete.
    bool written = true;
    pelmoria::render::FullScale fullScale;
};

// Runtime failures exit with code 1; command-line errors exit with code 2 from main().
int fail (const juce::String& error)
{
    std::cerr << "pelmoria-render: " << error << "\n";
    return 1;
}

// Fits the plug-in to the source's channels, prepares it and puts the sound in place,
// printing what it did.
bool prepare (juce::AudioPluginInstance& plugin, const Options& o, const Source& source, pelmoria::render::Sound sound,
              juce::String& error)
{
    // As in a batch: a plug-in with fixed channels renders fewer in its first ones.
    if (! pelmoria::host::fitChannels (plugin, source.channels(), error))
        return false;

    // Prepare first: a hosted LV2 instance may be rebuilt by it. The render is offline.
    plugin.setNonRealtime (true);
    // The plug-in is prepared at the source's own rate: the file's rate, or --sample-rate for a
    // generated signal.
    plugin.prepareToPlay (source.sampleRate, o.block);

    // `sound` is taken by value, so readSettings() fills this copy and leaves the caller's Sound
    // as it was.
    if (! sound.settingsFile.isEmpty() && ! pelmoria::render::readSettings (juce::File (sound.settingsFile), plugin, sound, error))
    {
        error << "; nothing rendered";
        return false;
    }

    // The log is printed even when applySound() fails, so the steps completed before the failure
    // are shown.
    juce::StringArray log;
    const bool applied = pelmoria::render::applySound (plugin, sound, &log, error);

    for (const auto& line : log)
        std::cout << line << "\n";

    if (! applied)
        error << "; nothing rendered";

    return applied;
}

// The change is output minus input. For example, an input at -20.00 dB and an output at -17.00 dB
// print a change of 3.00 dB.
void printLevels (const LevelMeter& inMeter, const LevelMeter& outMeter)
{
    // Levels of the finite samples: one NaN must not make a whole file read as silence.
    const auto in = inMeter.level();
    const auto out = outMeter.level();
    std::cout << juce::String ("Input level ") << juce::String (in.rmsDecibels, 2) << " dB RMS, output level "
              << juce::String (out.rmsDecibels, 2) << " dB RMS, change " << juce::String (out.rmsDecibels - in.rmsDecibels, 2)
              << " dB\n";

    // A notice is printed only for a stream that actually held non-finite samples.
    for (const auto& [what, level] : { std::pair { "input", in }, std::pair { "output", out } })
        if (level.nonFiniteSamples > 0)
            std::cout << "The " << what << " held " << level.nonFiniteSamples
                      << " non-finite sample(s) (NaN or infinite), left out of its level\n";
}

// Streams the source through the prepared plug-in into the output (when asked for one),
// and reports the levels and the file written.
int renderSingle (juce::AudioPluginInstance& plugin, const Options& o, Source& source)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outputFile = cwd.getChildFile (o.output);
    // Both names are resolved against the working folder before comparing, so a different spelling
    // of the same path is still caught.
    const bool outputIsInput = o.input.isNotEmpty() && outputFile == cwd.getChildFile (o.input);
    std::unique_ptr<OutputFile> output;

    if (o.output.isNotEmpty() && ! outputIsInput)
        output = std::make_unique<OutputFile> (outputFile, source.sampleRate, source.channels(), o.bits > 0 ? o.bits : 24);

    LevelMeter inMeter, outMeter;
    pelmoria::render::Stream samples;
    samples.length = source.length();
    samples.channels = source.channels();
    // The callbacks capture locals by reference. They are only valid during the renderStream()
    // call below.
    samples.read = [&source] (juce::AudioBuffer<float>& audio, int n, juce::int64 pos, juce::String& why)
    {
        return source.read (audio, n, pos, why);
    };
    samples.inspectInput = [&inMeter] (const juce::AudioBuffer<float>& audio, int n) { inMeter.add (audio, n); };
    // The write callback always reports success. Write failures are tracked inside OutputFile and
    // only surface when finish() is called.
    samples.write = [&] (const juce::AudioBuffer<float>& audio, int n, juce::int64, juce::String&)
    {
        outMeter.add (audio, n);

        if (output != nullptr)
            output->write (audio, n);

        return true;
    };

    juce::String error;
    const bool rendered = pelmoria::render::renderStream (plugin, o.block, samples, error);
    // Resources are released whether or not the render succeeded.
    plugin.releaseResources();

    if (! rendered)
        return fail (o.input + ": " + error + "; nothing written");

    printLevels (inMeter, outMeter);

    // Without --output, only the levels are printed.
    if (o.output.isEmpty())
        return 0;

    if (outputIsInput)
        return fail ("the output would be the input itself; not written");

    if (! output->finish())
        return fail ("cannot write " + o.output);

    std::cout << output->report() << "\n";
    return 0;
}

// The source is opened first because its sample rate is needed to load the plug-in. The sound is
// applied last, after an optional parameter listing.
int run (const Options& o, const pelmoria::render::Sound& sound)
{
    juce::String error;
    Source source;

    if (! source.open (o, error))
        return fail (error);

    pelmoria::host::PluginHost host (o.lv2Paths);
    auto plugin = host.load (o.plugin, source.sampleRate, o.block, error);

    if (plugin == nullptr)
        return fail (error);

    std::cout << "Loaded " << plugin->getName() << " by " << plugin->getPluginDescription().manufacturerName
              << " (" << plugin->getPluginDescription().pluginFormatName << ")\n";

    // The listing happens before the sound is applied, so it shows the values the plug-in was
    // loaded with.
    if (o.listParameters)
    {
        // For each parameter: its index, its name cut to 64 characters, and its current value as
        // text.
        for (auto* p : plugin->getParameters())
            std::cout << p->getParameterIndex() << "  " << p->getName (64) << "  = " << p->getCurrentValueAsText() << "\n";
        return 0;
    }

    if (! prepare (*plugin, o, source, sound, error))
        return fail (error);

    return renderSingle (*plugin, o, source);
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    juce::String error;

    if (! parse (argc, argv, options, error))
    {
        // Help goes to standard error on its own. An error is prefixed with the tool's name and
        // followed by the usage text.
        std::cerr << (error == usage ? error : "pelmoria-render: " + error + "\n\n" + usage);
        return error == usage ? 0 : 2;
    }

    // Presets are listed before JUCE is initialised, and no plug-in is loaded for it.
    if (options.listPresets)
    {
        for (const auto& line : pelmoria::render::listPresets())
            std::cout << line << "\n";
        return 0;
    }

    pelmoria::render::Sound sound;

    // The sound is resolved before JUCE is initialised. In match and curve runs no sound option is
    // allowed, so `sound` keeps its defaults there.
    if (! soundFrom (options, sound, error))
        return fail (error);

    // The initialiser lives until main() returns, so it covers every mode below.
    const juce::ScopedJuceInitialiser_GUI juce;

    // The modes are tried in this order: match, curve, batch, then a single render.
    if (! options.matches.isEmpty())
        return pelmoria::render::runMatch (matchOptionsFrom (options), batchOptionsFrom (options));

    if (options.curve.isNotEmpty())
        return pelmoria::render::runCurve ({ fileNamed (options.curve), options.inputs, options.sampleRate, fileNamed (options.saveSettings) },
                                           batchOptionsFrom (options));

    if (options.outputDir.isNotEmpty())
    {
        auto batch = batchOptionsFrom (options);
        batch.inputs = options.inputs;

        // --input is put first, ahead of the files and folders named on the command line.
        if (options.input.isNotEmpty())
            batch.inputs.insert (0, options.input);

        return pelmoria::render::runBatch (batch, sound);
    }

    return run (options, sound);
}
