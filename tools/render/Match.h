#pragma once

#include "Batch.h"
#include "analysis/blend/ReferenceBlend.h"

namespace pelmoria::render
{
/** What --match asks for. */
struct MatchOptions
{
    juce::StringArray references; // files and folders
    juce::StringArray inputs;     // files and folders
    bool each = false;            // fit every input file on its own
    bool analyseOnly = false;
    bool recursive = false, quiet = false;
    double amount = 1.0;          // 0 .. 1
    juce::File settingsFile;      // where to save the levels; none if it is juce::File()
    juce::File plotFile;          // where to draw the balances as a PNG; none if juce::File()
};

/** The tonal balance of a set of audio files analysed together, or why there is none.
    Files at different rates are analysed at their own rates and averaged. */
blend::Balance analyseFiles (const std::vector<std::pair<juce::File, juce::String>>& files, const juce::String& what,
                             bool showProgress, double& firstSampleRate, juce::String& error);

/** The values a fit sets: the 24 band levels, then `more` (a curve's range dials and
    output level; the rest is left as it is). */
std::vector<std::pair<juce::String, float>> valuesFor (const blend::Fit& fit, const std::vector<std::pair<juce::String, float>>& more = {});

/** The settings document for a fit's values. */
juce::String settingsDocumentFor (const blend::Fit& fit, const std::vector<std::pair<juce::String, float>>& more = {});

/** The values to set for a fit, as --set takes them ("band-level-01=-3.2"). */
juce::StringArray setsFor (const blend::Fit& fit, const std::vector<std::pair<juce::String, float>>& more = {});

/** Prints the 24 levels a fit found, a line a band. */
void printLevels (const blend::Fit& fit);

/** Writes a settings document, beside the file under a temporary name and renamed over it;
    says so on standard output. False with `error` set when it cannot. */
bool writeSettingsFile (const juce::String& document, const juce::File& file, juce::String& error);

/** Draws the reference's balance, the input's, and the input's with the levels, each
    without its overall level, as a PNG picture. */
bool writePlot (const blend::Balance& reference, const blend::Balance& input, const blend::Fit& fit, const juce::File& file,
                juce::String& error);

/** Runs --match: analyses, fits, prints the levels and the difference left, saves them if
    asked, and unless only analysing renders the inputs with them as a batch does (with
    `batch` for everything but the inputs and the sound). Returns the exit status. */
int runMatch (const MatchOptions& options, BatchOptions batch);
} // namespace pelmoria::render
