/*
 * Holds the match mode and the helpers it shares with the curve mode. runMatch lists the reference
 * and input files and analyses the reference once. It then takes each group in turn, either all
 * inputs together or each input alone, analyses it, fits the band levels towards the reference and
 * prints them. If asked, it saves a settings document, draws a PNG and renders the group through
 * runBatch. valuesFor is the one list behind both settingsDocumentFor and setsFor, so the saved
 * document and the rendered settings carry the same values, rounded to one decimal.
 */
#include "Match.h"

#include "core/settings/ParameterIDs.h"
#include "core/dsp/FrequencyBands.h"
#include "core/dsp/FrequencyText.h"
#include "analysis/audio/AudioFileReader.h"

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
    // Only positive levels get a plus sign: 2.34 gives "+2.3" and -0.5 gives "-0.5".
    return (level > 0.0f ? "+" : "") + juce::String (level, 1);
}

void printFit (const blend::Fit& fit)
{
    printLevels (fit);
    std::cout << "Difference in tone over 40 Hz - 16 kHz: " << juce::String (fit.rmsBefore, 2) << " dB RMS before, "
              << juce::String (fit.rmsAfter, 2) << " dB RMS after\n";
}

} // namespace

void printLevels (const blend::Fit& fit)
{
    for (int k = 0; k < blend::numBands; ++k)
    {
        // The id, the frequency and the level are padded to fixed widths so the band lines form
        // columns.
        const auto f = ts::dsp::frequencyBands[(size_t) k];
        const auto hz = frequencyText (f, KiloDecimals::always).withUnit();
        std::cout << "  " << ids::bandLevel (k) << "  " << hz.paddedLeft (' ', 8) << "  "
                  << (levelText (fit.levels[(size_t) k]) + " dB").paddedLeft (' ', 9) << "\n";
    }
}

bool writeSettingsFile (const juce::String& document, const juce::File& file, juce::String& error)
{
    // The temporary file is created in the target's folder, so a missing folder is reported on its
    // own before anything is written.
    if (! file.getParentDirectory().isDirectory())
    {
        error = "cannot save the settings to " + file.getFullPathName() + ": its folder does not exist";
        return false;
    }

    // Written beside the target under a temporary name and renamed over it once complete.
    juce::TemporaryFile temporary (file);

    // The rename happens only after the whole text is written, so a failure at either step leaves
    // the target as it was; juce::TemporaryFile deletes its file on leaving scope if it is still
    // there.
    if (! temporary.getFile().replaceWithText (document) || ! replaceFile (temporary.getFile(), file))
    {
        error = "cannot save the settings to " + file.getFullPathName();
        return false;
    }

    std::cout << "Saved the levels to " << file.getFullPathName() << "\n";
    return true;
}

namespace
{
juce::File fileFor (const juce::File& given, const juce::File& input, bool each)
{
    // With one fit for all inputs the given name is used as it is. When each input is fitted
    // alone, the input's name is added to the given one: settings.xml and song.flac give
    // settings-song.xml, and a given name without an extension gets .xml.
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
    // A spectrum is built at one rate, so each sample rate gets its own analysis; the map keeps
    // them in ascending rate order.
    std::map<double, std::unique_ptr<LongTermSpectrum>> analyses; // by sample rate
    // Reset so the caller sees 0 when files is empty; afterwards it holds the rate of the first
    // file opened, whatever rates follow.
    firstSampleRate = 0.0;

    for (const auto& [file, shownName] : files)
    {
        juce::String problem;
        // A missing file is never opened and so has no problem text, which is why the message
        // falls back to "no such file".
        auto reader = file.existsAsFile() ? audio::AudioFileReader::open (formats, file, problem) : nullptr;

        if (reader == nullptr)
        {
            error = "cannot use " + shownName + ": " + (problem.isEmpty() ? juce::String ("no such file") : problem);
            // The first bad file ends the whole analysis with an empty Balance; callers check
            // error, not the result.
            return {};
        }

        const double rate = reader->getSampleRate();
        const auto length = reader->getLengthInSamples();

        if (firstSampleRate == 0.0)
            firstSampleRate = rate;

        // operator[] inserts a null pointer for a rate not seen before, which the next lines
        // replace.
        auto& analysis = analyses[rate];

        if (analysis == nullptr)
            analysis = std::make_unique<LongTermSpectrum> (rate);

        // Sized by the channels the file was accepted with, never by what its header says.
        const int chunk = reader->chunkLength();
        juce::AudioBuffer<float> audio (reader->getNumChannels(), chunk);

        // Reads whole chunks, with a shorter last one: 10000 samples in chunks of 4096 are read as
        // 4096, 4096 and 1808.
        for (juce::int64 pos = 0; pos < length; pos += chunk)
        {
            const int n = (int) std::min<juce::int64> (chunk, length - pos);

            if (! reader->read (audio, 0, n, pos, problem))
            {
                error = shownName + ": " + problem;
                return {};
            }

            analysis->add (audio, 0, n);

            if (showProgress)
                std::cerr << "\ranalysing " << shownName << "  " << juce::roundToInt (100.0 * (double) (pos + n) / (double) length)
                          << " %   " << std::flush;
        }

        // Called once per file, after its last chunk, even when several files share one analysis.
        analysis->endOfRecording();

        if (showProgress)
            std::cerr << "\r\033[K" << std::flush;
    }

    std::vector<const LongTermSpectrum*> all;

    for (const auto& [rate, analysis] : analyses)
        all.push_back (analysis.get());

    // Every rate's analysis goes into the one balance, so files at different rates are combined
    // rather than refused.
    return blend::balanceOf (all, what);
}

bool writePlot (const blend::Balance& reference, const blend::Balance& input, const blend::Fit& fit, const juce::File& file,
                juce::String& error)
{
    // The reference, the input and fit.response are all indexed by positions on this one grid.
    const auto& grid = blend::gridFrequencies();
    constexpr int width = 960, height = 440, left = 64, right = 24, top = 48, bottom = 56;
    const juce::Rectangle<float> area ((float) left, (float) top, (float) (width - left - right), (float) (height - top - bottom));
    constexpr double lowDb = -30.0, highDb = 20.0;

    // Each curve without its overall level (its mean over 100 Hz - 10 kHz).
    const auto centred = [&] (std::vector<double> db, const std::vector<bool>& heard)
    {
        double mean = 0.0;
        // Only heard points between 100 Hz and 10 kHz set the mean; std::max avoids dividing by
        // zero, and nothing is subtracted when no point qualifies.
        int count = 0;

        for (size_t i = 0; i < grid.size(); ++i)
            if (heard[i] && grid[i] >= 100.0 && grid[i] <= 10000.0)
            {
                mean += db[i];
                ++count;
            }

        for (auto& d : db)
            d -= mean / std::max (1, count);

        return db;
    };

    std::vector<double> after (grid.size());

    for (size_t i = 0; i < grid.size(); ++i)
        after[i] = input.decibels[i] + fit.response[i];

    // Log frequency axis over three decades from 20 Hz: 20 Hz lands at the left edge, about 632 Hz
    // in the middle and 20 kHz at the right.
    const auto x = [&] (double f) { return area.getX() + area.getWidth() * (float) (std::log (f / 20.0) / std::log (1000.0)); };
    // Values outside -30 to +20 dB are clamped to the frame's edge rather than drawn outside it,
    // so -40 dB sits on the bottom line.
    const auto y = [&] (double db) { return area.getBottom() - area.getHeight() * (float) ((juce::jlimit (lowDb, highDb, db) - lowDb) / (highDb - lowDb)); };

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2a2a), 0.0f, 0.0f, juce::Colour (0xff404040), 0.0f, (float) height, false));
    g.fillAll();
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::plain));

    for (const double f : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawVerticalLine (juce::roundToInt (x (f)), area.getY(), area.getBottom());
        g.setColour (juce::Colour (0xffe8dcc4).withAlpha (0.8f));
        const auto label = f < 1000.0 ? juce::String ((int) f) : juce::String ((int) (f / 1000.0)) + "k";
        g.drawText (label, juce::Rectangle<float> (x (f) - 30.0f, area.getBottom() + 6.0f, 60.0f, 16.0f), juce::Justification::centred);
    }

    // Six lines, from -30 to +20 in 10 dB steps; the 0 dB line is drawn brighter.
    for (double db = lowDb; db <= highDb; db += 10.0)
    {
        g.setColour (juce::Colours::white.withAlpha (db == 0.0 ? 0.3f : 0.12f));
        g.drawHorizontalLine (juce::roundToInt (y (db)), area.getX(), area.getRight());
        g.setColour (juce::Colour (0xffe8dcc4).withAlpha (0.8f));
        g.drawText ((db > 0 ? "+" : "") + juce::String ((int) db) + " dB", juce::Rectangle<float> (4.0f, y (db) - 8.0f, (float) left - 10.0f, 16.0f),
                    juce::Justification::centredRight);
    }

    struct Curve
    {
        std::vector<double> db;
        const std::vector<bool>* heard;
        juce::Colour colour;
        float thickness;
        const char* name;
    };

    // The reference wide underneath, so the blended input can be seen to follow it.
    const Curve curves[] {
        { centred (reference.decibels, reference.heard), &reference.heard, juce::Colour (0xc0e0a040), 6.0f, "reference" },
        { centred (input.decibels, input.heard), &input.heard, juce::Colour (0xff9a9a9a), 2.0f, "input" },
        { centred (after, input.heard), &input.heard, juce::Colour (0xff7fd0a0), 2.0f, "input with the blend levels" },
    };

    float legendX = area.getX() + 8.0f;

    for (const auto& c : curves)
    {
        juce::Path path;
        bool drawing = false;

        for (size_t i = 0; i < grid.size(); ++i)
        {
            // An unheard point ends the current sub-path, so the curve is not bridged across gaps
            // in what was heard.
            if (! (*c.heard)[i])
            {
                drawing = false;
                continue;
            }

            if (drawing)
                path.lineTo (x (grid[i]), y (c.db[i]));
            else
                path.startNewSubPath (x (grid[i]), y (c.db[i]));

            drawing = true;
        }

        g.setColour (c.colour);
        g.strokePath (path, juce::PathStrokeType (c.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.fillRect (legendX, 20.0f, 18.0f, 3.0f);
        g.setColour (juce::Colour (0xffe8dcc4));
        g.drawText (c.name, juce::Rectangle<float> (legendX + 24.0f, 13.0f, 220.0f, 16.0f), juce::Justification::centredLeft);
        // Each legend entry moves right by its swatch, a gap and its text width, so the entries
        // sit in one row.
        legendX += 34.0f + g.getCurrentFont().getStringWidthFloat (c.name);
    }

    g.setColour (juce::Colour (0xffe8dcc4));
    g.drawText ("third-octave balance, overall level left out; " + juce::String (fit.rmsBefore, 1) + " dB RMS apart before, "
                    + juce::String (fit.rmsAfter, 1) + " dB after",
                juce::Rectangle<float> (area.getX(), (float) height - 24.0f, area.getWidth(), 18.0f), juce::Justification::centred);

    juce::MemoryOutputStream png;

    // The PNG is encoded in memory first, so an encoding failure writes no file.
    if (! juce::PNGImageFormat().writeImageToStream (image, png))
    {
        error = "cannot draw the balances";
        return false;
    }

    juce::TemporaryFile temporary (file);

    // The same temporary-then-rename path as the settings, so a failed write leaves any earlier
    // picture in place.
    if (! file.getParentDirectory().isDirectory() || ! temporary.getFile().replaceWithData (png.getData(), png.getDataSize())
        || ! replaceFile (temporary.getFile(), file))
    {
        error = "cannot write the picture " + file.getFullPathName();
        return false;
    }

    return true;
}

juce::String settingsDocumentFor (const blend::Fit& fit, const std::vector<std::pair<juce::String, float>>& more)
{
    // The root element is named by the state type, with one PARAM child per value; values are
    // written to one decimal.
    juce::XmlElement document (ids::stateType);

    for (const auto& [id, value] : valuesFor (fit, more))
    {
        auto* param = document.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", juce::String (value, 1));
    }

    return document.toString();
}

juce::StringArray setsFor (const blend::Fit& fit, const std::vector<std::pair<juce::String, float>>& more)
{
    juce::StringArray sets;

    for (const auto& [id, value] : valuesFor (fit, more))
        sets.add (id + "=" + juce::String (value, 1));

    return sets;
}

std::vector<std::pair<juce::String, float>> valuesFor (const blend::Fit& fit, const std::vector<std::pair<juce::String, float>>& more)
{
    std::vector<std::pair<juce::String, float>> values;

    // The band levels come first in band order, then more as given; a repeated id in more is
    // appended, not merged.
    for (int k = 0; k < blend::numBands; ++k)
        values.emplace_back (ids::bandLevel (k), fit.levels[(size_t) k]);

    values.insert (values.end(), more.begin(), more.end());
    return values;
}

int runMatch (const MatchOptions& o, BatchOptions batch)
{
    // Progress lines appear only when standard error is a terminal, so redirected runs get no
    // carriage-return output.
    const bool showProgress = ! o.quiet && isatty (STDERR_FILENO) != 0;
    juce::String error;
    double referenceRate = 0.0;

    const auto referenceFiles = listAudioFiles (o.references, o.recursive);
    const auto inputFiles = listAudioFiles (o.inputs, o.recursive);

    // An empty input list is caught before the reference is analysed; an empty reference list goes
    // to analyseFiles and the Balance's own check.
    if (inputFiles.empty())
    {
        std::cerr << "pelmoria-render: --match needs input files to match\n";
        return 1;
    }

    const auto reference = analyseFiles (referenceFiles, "the reference", showProgress, referenceRate, error);

    // analyseFiles sets error only when a file fails; a balance can still be unusable, and then it
    // carries its own reason.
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

    // A failure in one group skips only that group: status becomes 1 and the loop goes on to the
    // next.
    for (const auto& group : groups)
    {
        // Each group records its own first rate, and the fit uses that rate rather than the
        // reference's.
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
            // error is shared by all groups, so it is cleared here, or every later group would be
            // taken as failed.
            error.clear();
            status = 1;
            continue;
        }

        std::cout << (o.each ? what : juce::String ("Input: ") + juce::String ((int) group.size()) + " file(s)") << ", "
                  << juce::String (input.seconds, 1) << " s counted, at " << juce::String (rate) << " Hz; levels at "
                  << juce::roundToInt (o.amount * 100.0) << " %:\n";
        printFit (fit);

        // With --each every input gets its own settings file, named after the input by fileFor.
        if (o.settingsFile != juce::File() && ! writeSettingsFile (settingsDocumentFor (fit), fileFor (o.settingsFile, group.front().first, o.each), error))
        {
            std::cerr << "pelmoria-render: " << error << "\n";
            error.clear();
            status = 1;
            continue;
        }

        if (o.plotFile != juce::File())
        {
            const auto plot = fileFor (o.plotFile, group.front().first, o.each);

            if (! writePlot (reference, input, fit, plot, error))
            {
                std::cerr << "pelmoria-render: " << error << "\n";
                error.clear();
                status = 1;
                continue;
            }

            std::cout << "Drew the balances in " << plot.getFullPathName() << "\n";
        }

        // Analysis-only runs still print, save and draw; they only skip rendering.
        if (o.analyseOnly)
            continue;

        Sound sound;
        sound.sets = setsFor (fit);
        // batch is this function's own copy and is reused for each group, so the previous group's
        // inputs are cleared first.
        batch.inputs.clear();

        if (o.each)
            batch.inputs.add (group.front().first.getFullPathName());
        else
            batch.inputs = o.inputs; // as given, so folders keep their layout under the output folder

        // A failed batch sets the status, but later groups are still rendered.
        if (runBatch (batch, sound) != 0)
            status = 1;
    }

    return status;
}
} // namespace pelmoria::render
