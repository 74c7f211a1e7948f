// pelmoria-render: streams audio files (or a generated test signal) through a VST3 or
// LV2 plug-in, using JUCE's plug-in hosting: one file, or whole folders in parallel.

#include "Batch.h"
#include "Match.h"
#include "PluginHost.h"
#include "Sound.h"
#include "analysis/audio/AudioFileReader.h"

#include <iostream>
#include <thread>

namespace
{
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
                      matter, a unique beginning is enough)
  --settings FILE     apply a settings file saved with the editor's "Save XML"
  --set ID=VALUE      set a parameter, by ID or name, to a plain value such as 3.5
                      (dB), 11 or 1, or to a named value such as On (repeatable)
  --list-presets      print the factory programs: number, style and name

One file or signal, with a level report:
  --input FILE        audio file to process (WAV, AIFF, FLAC, Ogg)
  --generate KIND     test signal instead of a file: noise (default), sine:HZ or silence
  --seconds S         length of a generated signal (default 2)
  --sample-rate R     sample rate of a generated signal (default 48000)
  --channels N        channels of a generated signal (default 2)
  --output FILE       write the processed audio as a 24-bit WAV file

Blend to a reference (with files or folders to match; renders them as a batch does):
  --match REF         a reference file or folder (repeatable: analysed together)
  --match-each        fit every input file on its own, not all of them together
  --amount P          how far to go, 0-100 % (default 100)
  --save-settings F   save the levels as a settings file (Load XML, --settings)
  --analyse-only      print (and save) the levels, render nothing
  --plot FILE.png     draw the reference's, the input's and the blended balance

Many files:
  FILE|FOLDER...      files, and folders of WAV, AIFF, FLAC and Ogg Vorbis files
  --output-dir DIR    write each result to DIR under the input's relative name,
                      in its format, rate, channels and bit depth
  --recursive         descend into the folders' subfolders
  --format F          write wav, aiff, flac or ogg instead
  --bits N            write N-bit samples instead (8, 16, 24, or 32: float WAV)
  --overwrite         replace outputs that exist (they are skipped otherwise);
                      an input is never written over
  --jobs N            render N files at a time (default: the number of cores)
  --quiet             no progress display (shown on standard error on a terminal)
)";

struct Options
{
    juce::String plugin, input, generate = "noise", output, preset, settings, outputDir, format;
    juce::StringArray lv2Paths, sets, inputs, matches;
    juce::String saveSettings, plot;
    double amount = 100.0;
    bool matchEach = false, analyseOnly = false;
    double seconds = 2.0, sampleRate = 48000.0;
    int channels = 2, block = 512, program = -1, bits = 0;
    int jobs = (int) std::max (1u, std::thread::hardware_concurrency());
    bool listParameters = false, listPresets = false, recursive = false, overwrite = false, quiet = false;
};

bool parse (int argc, char** argv, Options& o, juce::String& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        const auto next = [&]() -> juce::String
        {
            if (i + 1 >= argc)
            {
                error = arg + " needs a value";
                return {};
            }
            return juce::String (argv[++i]);
        };

        if (arg == "--plugin")               o.plugin = next();
        else if (arg == "--lv2-path")        o.lv2Paths.add (next());
        else if (arg == "--input")           o.input = next();
        else if (arg == "--generate")        o.generate = next();
        else if (arg == "--seconds")         o.seconds = next().getDoubleValue();
        else if (arg == "--sample-rate")     o.sampleRate = next().getDoubleValue();
        else if (arg == "--channels")        o.channels = next().getIntValue();
        else if (arg == "--block")           o.block = next().getIntValue();
        else if (arg == "--program")         o.program = next().getIntValue();
        else if (arg == "--preset")          o.preset = next();
        else if (arg == "--settings")        o.settings = next();
        else if (arg == "--set")             o.sets.add (next());
        else if (arg == "--output")          o.output = next();
        else if (arg == "--output-dir")      o.outputDir = next();
        else if (arg == "--recursive")       o.recursive = true;
        else if (arg == "--format")          o.format = next().toLowerCase();
        else if (arg == "--bits")            o.bits = next().getIntValue();
        else if (arg == "--overwrite")       o.overwrite = true;
        else if (arg == "--jobs")            o.jobs = next().getIntValue();
        else if (arg == "--quiet")           o.quiet = true;
        else if (arg == "--list-parameters") o.listParameters = true;
        else if (arg == "--list-presets")    o.listPresets = true;
        else if (arg == "--match")           o.matches.add (next());
        else if (arg == "--match-each")      o.matchEach = true;
        else if (arg == "--amount")          o.amount = next().getDoubleValue();
        else if (arg == "--save-settings")   o.saveSettings = next();
        else if (arg == "--analyse-only")    o.analyseOnly = true;
        else if (arg == "--plot")            o.plot = next();
        else if (arg == "--help" || arg == "-h") { error = usage; return false; }
        else if (arg.startsWith ("-") && arg != "-") error = "unknown option " + arg;
        else o.inputs.add (arg);

        if (error.isNotEmpty())
            return false;
    }

    if (o.format == "aif")
        o.format = "aiff";

    const bool batch = o.outputDir.isNotEmpty();

    if (o.listPresets)
        return true;

    if (! o.matches.isEmpty())
    {
        if (o.inputs.isEmpty())
            error = "--match needs files or folders to match to the reference";
        else if (o.amount < 0.0 || o.amount > 100.0)
            error = "--amount must be between 0 and 100 (per cent)";
        else if ((o.program >= 0) || o.preset.isNotEmpty() || o.settings.isNotEmpty() || ! o.sets.isEmpty())
            error = "--match sets the band levels itself: it goes with none of --program, --preset, --settings and --set";
        else if (! o.analyseOnly && o.plugin.isEmpty())
            error = "--plugin is required to render (or --analyse-only)";
        else if (! o.analyseOnly && ! batch)
            error = "--match renders into --output-dir (or --analyse-only)";
        else if (o.input.isNotEmpty() || o.output.isNotEmpty())
            error = "--match takes its inputs as files and folders, without --input and --output";

        return error.isEmpty();
    }

    if (o.matchEach || o.analyseOnly || o.saveSettings.isNotEmpty() || o.plot.isNotEmpty() || o.amount != 100.0)
    {
        error = "--match-each, --amount, --save-settings, --plot and --analyse-only go with --match";
        return false;
    }

    if (o.plugin.isEmpty())
        error = "--plugin is required";
    else if (o.seconds <= 0.0 || o.sampleRate < 8000.0 || o.channels < 1 || o.channels > 8 || o.block < 1)
        error = "--seconds, --sample-rate, --channels or --block is out of range";
    else if ((o.program >= 0) + o.preset.isNotEmpty() + o.settings.isNotEmpty() > 1)
        error = "choose one of --program, --preset and --settings (--set works with any of them)";
    else if (! o.inputs.isEmpty() && ! batch)
        error = "files and folders to render need --output-dir";
    else if (batch && o.output.isNotEmpty())
        error = "--output and --output-dir exclude each other";
    else if (batch && o.input.isEmpty() && o.inputs.isEmpty())
        error = "--output-dir needs files or folders to render";
    else if (o.format.isNotEmpty() && ! juce::StringArray { "wav", "aiff", "flac", "ogg" }.contains (o.format))
        error = "--format must be wav, aiff, flac or ogg";
    else if (o.bits != 0 && o.bits != 8 && o.bits != 16 && o.bits != 24 && o.bits != 32)
        error = "--bits must be 8, 16, 24 or 32";
    else if (o.jobs < 1 || o.jobs > 64)
        error = "--jobs must be between 1 and 64";
    else if ((o.format.isNotEmpty() || o.bits != 0 || o.recursive || o.overwrite) && ! batch)
        error = "--format, --bits, --recursive and --overwrite work with --output-dir";

    return error.isEmpty();
}

// The test signal the options ask for, when no --input file is given.
bool makeSignal (const Options& o, juce::AudioBuffer<float>& signal, double& sampleRate, juce::String& error)
{
    sampleRate = o.sampleRate;
    signal.setSize (o.channels, (int) std::lround (o.seconds * o.sampleRate));
    signal.clear();

    if (o.generate == "noise")
    {
        juce::Random random (1);

        for (int c = 0; c < signal.getNumChannels(); ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    }
    else if (o.generate.startsWith ("sine:"))
    {
        const auto hz = o.generate.fromFirstOccurrenceOf (":", false, false).getDoubleValue();

        if (hz <= 0.0 || hz >= sampleRate / 2)
        {
            error = "sine frequency must be between 0 and half the sample rate";
            return false;
        }

        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const auto v = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));

            for (int c = 0; c < signal.getNumChannels(); ++c)
                signal.setSample (c, i, v);
        }
    }
    else if (o.generate != "silence")
    {
        error = "unknown signal " + o.generate;
        return false;
    }

    return true;
}

// How to render many files, as the options say (the files themselves aside).
pelmoria::render::BatchOptions batchOptionsFrom (const Options& o)
{
    pelmoria::render::BatchOptions batch;
    batch.plugin = o.plugin;
    batch.lv2Paths = o.lv2Paths;
    batch.outputDir = o.outputDir.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (o.outputDir);
    batch.recursive = o.recursive;
    batch.overwrite = o.overwrite;
    batch.quiet = o.quiet;
    batch.format = o.format;
    batch.bits = o.bits;
    batch.jobs = o.jobs;
    batch.block = o.block;
    return batch;
}

// The level of a stream's finite samples, as host::measureLevel gives it for a buffer.
struct LevelMeter
{
    double sum = 0.0;
    juce::int64 measured = 0, nonFinite = 0;

    void add (const juce::AudioBuffer<float>& audio, int numSamples)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto* samples = audio.getReadPointer (c);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = (double) samples[i];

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

        if (measured > 0)
        {
            const auto rms = std::sqrt (sum / (double) measured);
            result.rmsDecibels = rms > 1.0e-10 ? 20.0 * std::log10 (rms) : -200.0;
        }

        return result;
    }
};

int run (const Options& o, pelmoria::render::Sound sound)
{
    juce::String error;
    juce::AudioBuffer<float> signal;
    double sampleRate = 0.0;
    juce::AudioFormatManager formats;
    std::unique_ptr<pelmoria::audio::AudioFileReader> reader;

    if (o.input.isNotEmpty())
    {
        // Opened and checked as a batch opens its files; read as it renders.
        formats.registerBasicFormats();
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (o.input);
        reader = file.existsAsFile() ? pelmoria::audio::AudioFileReader::open (formats, file, error) : nullptr;

        if (reader == nullptr)
        {
            std::cerr << "pelmoria-render: cannot read audio file " << o.input << (error.isEmpty() ? juce::String() : ": " + error) << "\n";
            return 1;
        }

        if (reader->getNumChannels() > 8)
        {
            std::cerr << "pelmoria-render: audio file too long or with too many channels: " << o.input << "\n";
            return 1;
        }

        sampleRate = reader->getSampleRate();
    }
    else if (! makeSignal (o, signal, sampleRate, error))
    {
        std::cerr << "pelmoria-render: " << error << "\n";
        return 1;
    }

    pelmoria::host::PluginHost host (o.lv2Paths);
    auto plugin = host.load (o.plugin, sampleRate, o.block, error);

    if (plugin == nullptr)
    {
        std::cerr << "pelmoria-render: " << error << "\n";
        return 1;
    }

    std::cout << "Loaded " << plugin->getName() << " by " << plugin->getPluginDescription().manufacturerName
              << " (" << plugin->getPluginDescription().pluginFormatName << ")\n";

    if (o.listParameters)
    {
        for (auto* p : plugin->getParameters())
            std::cout << p->getParameterIndex() << "  " << p->getName (64) << "  = " << p->getCurrentValueAsText() << "\n";
        return 0;
    }

    // As in a batch: a plug-in with fixed channels renders fewer in its first ones.
    const int channels = reader != nullptr ? reader->getNumChannels() : signal.getNumChannels();

    if (! pelmoria::host::fitChannels (*plugin, channels, error))
    {
        std::cerr << "pelmoria-render: " << error << "\n";
        return 1;
    }

    // Prepare first: a hosted LV2 instance may be rebuilt by it.
    plugin->prepareToPlay (sampleRate, o.block);

    if (! sound.settingsFile.isEmpty() && ! pelmoria::render::readSettings (juce::File (sound.settingsFile), *plugin, sound, error))
    {
        std::cerr << "pelmoria-render: " << error << "; nothing rendered\n";
        return 1;
    }

    juce::StringArray log;
    const bool applied = pelmoria::render::applySound (*plugin, sound, &log, error);

    for (const auto& line : log)
        std::cout << line << "\n";

    if (! applied)
    {
        std::cerr << "pelmoria-render: " << error << "; nothing rendered\n";
        return 1;
    }

    // The output, when asked for: written under a temporary name and renamed once complete.
    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.output);
    const bool outputIsInput = o.input.isNotEmpty() && outputFile == juce::File::getCurrentWorkingDirectory().getChildFile (o.input);
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (o.output.isNotEmpty() && ! outputIsInput)
    {
        temporary = std::make_unique<juce::TemporaryFile> (outputFile);
        std::unique_ptr<juce::OutputStream> stream (temporary->getFile().createOutputStream().release());

        if (stream != nullptr)
            writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, {}, 0));

        if (writer != nullptr)
            stream.release(); // the writer owns the stream now
    }

    LevelMeter inMeter, outMeter;
    bool written = true;
    pelmoria::render::Stream samples;
    samples.length = reader != nullptr ? reader->getLengthInSamples() : signal.getNumSamples();
    samples.channels = channels;
    samples.read = [&] (juce::AudioBuffer<float>& audio, int n, juce::int64 pos, juce::String& why)
    {
        if (reader != nullptr)
            return reader->read (audio, 0, n, pos, why);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.copyFrom (c, 0, signal, c, (int) pos, n);

        return true;
    };
    samples.inspectInput = [&inMeter] (const juce::AudioBuffer<float>& audio, int n) { inMeter.add (audio, n); };
    samples.write = [&] (const juce::AudioBuffer<float>& audio, int n, juce::int64, juce::String&)
    {
        outMeter.add (audio, n);

        if (writer != nullptr)
            written = writer->writeFromAudioSampleBuffer (audio, 0, n) && written;

        return true;
    };

    const bool rendered = pelmoria::render::renderStream (*plugin, o.block, samples, error);
    plugin->releaseResources();

    if (! rendered)
    {
        std::cerr << "pelmoria-render: " << o.input << ": " << error << "; nothing written\n";
        return 1;
    }

    // Levels of the finite samples: one NaN must not make a whole file read as silence.
    const auto in = inMeter.level();
    const auto outLevel = outMeter.level();
    std::cout << juce::String ("Input level ") << juce::String (in.rmsDecibels, 2) << " dB RMS, output level "
              << juce::String (outLevel.rmsDecibels, 2) << " dB RMS, change "
              << juce::String (outLevel.rmsDecibels - in.rmsDecibels, 2) << " dB\n";

    for (const auto& [what, level] : { std::pair { "input", in }, std::pair { "output", outLevel } })
        if (level.nonFiniteSamples > 0)
            std::cout << "The " << what << " held " << level.nonFiniteSamples
                      << " non-finite sample(s) (NaN or infinite), left out of its level\n";

    if (o.output.isNotEmpty())
    {
        if (outputIsInput)
        {
            std::cerr << "pelmoria-render: the output would be the input itself; not written\n";
            return 1;
        }

        const bool complete = writer != nullptr && written;
        writer.reset(); // finishes the file

        if (! complete || ! pelmoria::render::replaceFile (temporary->getFile(), outputFile))
        {
            std::cerr << "pelmoria-render: cannot write " << o.output << "\n";
            return 1;
        }

        std::cout << "Wrote " << outputFile.getFullPathName() << "\n";
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    juce::String error;

    if (! parse (argc, argv, options, error))
    {
        std::cerr << (error == usage ? error : "pelmoria-render: " + error + "\n\n" + usage);
        return error == usage ? 0 : 2;
    }

    if (options.listPresets)
    {
        for (const auto& line : pelmoria::render::listPresets())
            std::cout << line << "\n";
        return 0;
    }

    pelmoria::render::Sound sound;
    sound.program = options.program;
    sound.sets = options.sets;

    if (options.preset.isNotEmpty())
    {
        sound.program = pelmoria::render::findPreset (options.preset, error);

        if (sound.program < 0)
        {
            std::cerr << "pelmoria-render: " << error << "\n";
            return 1;
        }
    }

    if (options.settings.isNotEmpty())
    {
        sound.settingsFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.settings).getFullPathName();

        if (! juce::File (sound.settingsFile).existsAsFile())
        {
            std::cerr << "pelmoria-render: the settings file " << sound.settingsFile << " cannot be used: the file does not exist\n";
            return 1;
        }
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    if (! options.matches.isEmpty())
    {
        pelmoria::render::MatchOptions match;
        match.references = options.matches;
        match.inputs = options.inputs;
        match.each = options.matchEach;
        match.analyseOnly = options.analyseOnly;
        match.recursive = options.recursive;
        match.quiet = options.quiet;
        match.amount = options.amount / 100.0;

        if (options.saveSettings.isNotEmpty())
            match.settingsFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.saveSettings);

        if (options.plot.isNotEmpty())
            match.plotFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.plot);

        return pelmoria::render::runMatch (match, batchOptionsFrom (options));
    }

    if (options.outputDir.isNotEmpty())
    {
        auto batch = batchOptionsFrom (options);
        batch.inputs = options.inputs;

        if (options.input.isNotEmpty())
            batch.inputs.insert (0, options.input);

        return pelmoria::render::runBatch (batch, sound);
    }

    return run (options, sound);
}
