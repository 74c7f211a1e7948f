#include "Match.h"

#include "core/ParameterIDs.h"
#include "core/FrequencyBands.h"

#include <iostream>
#include <map>
#include <memory>
#include <unistd.h>

namespace pelmoria::render
{
namespace
{
juce::String levelText (float level)
{
    return (level > 0.0f ? "+" : "") + juce::String (level, 1);
}

void printFit (const blend::Fit& fit)
{
    for (int k = 0; k < blend::numBands; ++k)
    {
        const auto f = ts::dsp::frequencyBands[(size_t) k];
        const auto hz = f < 1000.0f ? juce::String (juce::roundToInt (f)) + " Hz" : juce::String (f / 1000.0f, 1) + " kHz";
        std::cout << "  " << ids::bandLevel (k) << "  " << hz.paddedLeft (' ', 8) << "  "
                  << (levelText (fit.levels[(size_t) k]) + " dB").paddedLeft (' ', 9) << "\n";
    }

    std::cout << "Difference in tone over 40 Hz - 16 kHz: " << juce::String (fit.rmsBefore, 2) << " dB RMS before, "
              << juce::String (fit.rmsAfter, 2) << " dB RMS after\n";
}

bool writeSettings (const blend::Fit& fit, const juce::File& file, juce::String& error)
{
    if (! file.getParentDirectory().isDirectory())
    {
        error = "cannot save the settings to " + file.getFullPathName() + ": its folder does not exist";
        return false;
    }

    // Written beside the target under a temporary name and renamed over it once complete.
    juce::TemporaryFile temporary (file);

    if (! temporary.getFile().replaceWithText (settingsDocumentFor (fit)) || ! replaceFile (temporary.getFile(), file))
    {
        error = "cannot save the settings to " + file.getFullPathName();
        return false;
    }

    std::cout << "Saved the levels to " << file.getFullPathName() << "\n";
    return true;
}

juce::File settingsFileFor (const juce::File& given, const juce::File& input, bool each)
{
    if (! each)
        return given;

    return given.getSiblingFile (given.getFileNameWithoutExtension() + "-" + input.getFileNameWithoutExtension()
                                 + (given.getFileExtension().isEmpty() ? ".xml" : given.getFileExtension()));
}
} // namespace

blend::Balance analyseFiles (const std::vector<std::pair<juce::File, juce::String>>& files, const juce::String& what,
                             bool showProgress, double& firstSampleRate, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::map<double, std::unique_ptr<LongTermSpectrum>> analyses; // by sample rate
    firstSampleRate = 0.0;

    for (const auto& [file, shownName] : files)
    {
        juce::AudioFormat* format = nullptr;
        juce::String problem;
        auto reader = file.existsAsFile() ? openAudioFile (formats, file, format, problem) : nullptr;

        if (reader == nullptr)
        {
            error = "cannot use " + shownName + ": " + (problem.isEmpty() ? juce::String ("no such file") : problem);
            return {};
        }

        const double rate = reader->sampleRate;

        if (! (rate >= 8000.0 && rate <= 768000.0))
        {
            error = shownName + " has a sample rate this tool does not analyse (" + juce::String (rate) + " Hz)";
            return {};
        }

        if (firstSampleRate == 0.0)
            firstSampleRate = rate;

        auto& analysis = analyses[rate];

        if (analysis == nullptr)
            analysis = std::make_unique<LongTermSpectrum> (rate);

        const int chunk = 65536;
        juce::AudioBuffer<float> audio ((int) reader->numChannels, chunk);

        for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += chunk)
        {
            const int n = (int) std::min<juce::int64> (chunk, reader->lengthInSamples - pos);

            if (! reader->read (&audio, 0, n, pos, true, true))
            {
                error = shownName + ": reading failed at sample " + juce::String (pos);
                return {};
            }

            analysis->add (audio, 0, n);

            if (showProgress)
                std::cerr << "\ranalysing " << shownName << "  " << juce::roundToInt (100.0 * (double) (pos + n) / (double) reader->lengthInSamples)
                          << " %   " << std::flush;
        }

        analysis->endOfRecording();

        if (showProgress)
            std::cerr << "\r\033[K" << std::flush;
    }

    std::vector<const LongTermSpectrum*> all;

    for (const auto& [rate, analysis] : analyses)
        all.push_back (analysis.get());

    return blend::balanceOf (all, what);
}

juce::String settingsDocumentFor (const blend::Fit& fit)
{
    juce::XmlElement document (ids::stateType);

    for (int k = 0; k < blend::numBands; ++k)
    {
        auto* param = document.createNewChildElement ("PARAM");
        param->setAttribute ("id", ids::bandLevel (k));
        param->setAttribute ("value", juce::String (fit.levels[(size_t) k], 1));
    }

    return document.toString();
}

juce::StringArray setsFor (const blend::Fit& fit)
{
    juce::StringArray sets;

    for (int k = 0; k < blend::numBands; ++k)
        sets.add (ids::bandLevel (k) + "=" + juce::String (fit.levels[(size_t) k], 1));

    return sets;
}

int runMatch (const MatchOptions& o, BatchOptions batch)
{
    const bool showProgress = ! o.quiet && isatty (STDERR_FILENO) != 0;
    juce::String error;
    double referenceRate = 0.0;

    const auto referenceFiles = listAudioFiles (o.references, o.recursive);
    const auto inputFiles = listAudioFiles (o.inputs, o.recursive);

    if (inputFiles.empty())
    {
        std::cerr << "pelmoria-render: --match needs input files to match\n";
        return 1;
    }

    const auto reference = analyseFiles (referenceFiles, "the reference", showProgress, referenceRate, error);

    if (error.isEmpty() && ! reference.isUsable())
        error = reference.problem;

    if (error.isNotEmpty())
    {
        std::cerr << "pelmoria-render: " << error << "; nothing matched\n";
        return 1;
    }

    std::cout << "Reference: " << referenceFiles.size() << " file(s), " << juce::String (reference.seconds, 1)
              << " s counted\n";

    // Together, one fit for all the inputs; or each input on its own.
    std::vector<std::vector<std::pair<juce::File, juce::String>>> groups;

    if (o.each)
        for (const auto& f : inputFiles)
            groups.push_back ({ f });
    else
        groups.push_back (inputFiles);

    int status = 0;

    for (const auto& group : groups)
    {
        double rate = 0.0;
        const auto what = group.size() == 1 ? group.front().second : juce::String ("the input");
        const auto input = analyseFiles (group, what, showProgress, rate, error);

        if (error.isEmpty() && ! input.isUsable())
            error = input.problem;

        blend::Fit fit;

        if (error.isEmpty())
        {
            fit = blend::fit (reference, input, rate, o.amount);

            if (! fit.succeeded())
                error = fit.problem;
        }

        if (error.isNotEmpty())
        {
            std::cerr << "pelmoria-render: " << error << "; nothing matched\n";
            error.clear();
            status = 1;
            continue;
        }

        std::cout << (o.each ? what : juce::String ("Input: ") + juce::String ((int) group.size()) + " file(s)") << ", "
                  << juce::String (input.seconds, 1) << " s counted, at " << juce::String (rate) << " Hz; levels at "
                  << juce::roundToInt (o.amount * 100.0) << " %:\n";
        printFit (fit);

        if (o.settingsFile != juce::File() && ! writeSettings (fit, settingsFileFor (o.settingsFile, group.front().first, o.each), error))
        {
            std::cerr << "pelmoria-render: " << error << "\n";
            error.clear();
            status = 1;
            continue;
        }

        if (o.analyseOnly)
            continue;

        Sound sound;
        sound.sets = setsFor (fit);
        batch.inputs.clear();

        if (o.each)
            batch.inputs.add (group.front().first.getFullPathName());
        else
            batch.inputs = o.inputs; // as given, so folders keep their layout under the output folder

        if (runBatch (batch, sound) != 0)
            status = 1;
    }

    return status;
}
} // namespace pelmoria::render
