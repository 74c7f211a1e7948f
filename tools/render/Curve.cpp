/*
 * Carries out the curve mode: reads an equaliser curve file, fits the band levels to it at one
 * chosen sample rate, prints the fit, saves a settings document if asked, and then renders the
 * inputs. Each failure stops at once with a message on standard error and status 1. The fitted
 * levels reach the batch as --set style strings in a Sound, followed by the three range dials at 0
 * and the fitted output level.
 */
#include "Curve.h"

#include "Match.h"
#include "Sound.h"
#include "analysis/blend/CurveFit.h"
#include "core/settings/ParameterIDs.h"

#include <iostream>

namespace pelmoria::render
{
int runCurve (const CurveOptions& o, BatchOptions batch)
{
    const auto read = blend::readCurveFile (o.curveFile);

    if (! read.curve.has_value())
    {
        std::cerr << "pelmoria-render: cannot use the curve " << o.curveFile.getFullPathName() << ": " << read.problem
                  << "; nothing fitted\n";
        return 1;
    }

    const auto& curve = *read.curve;
    // The fit is made for o.sampleRate only, so the printed and rendered levels are for that rate
    // whatever rates the inputs have.
    const auto fitted = blend::fitCurve (curve, o.sampleRate);

    if (! fitted.succeeded())
    {
        std::cerr << "pelmoria-render: cannot fit the curve " << o.curveFile.getFullPathName() << ": " << fitted.problem << "\n";
        return 1;
    }

    std::cout << "Curve: " << o.curveFile.getFileName() << " (" << (int) curve.points.size() << " graphic points, "
              << (int) curve.filters.size() << " filters, "
              << (curve.preamp.has_value() ? "preamp " + juce::String (*curve.preamp, 1) + " dB" : juce::String ("no preamp"))
              << "), fitted at " << juce::String (o.sampleRate) << " Hz:\n";
    printLevels (fitted.fit);
    std::cout << "  " << juce::String (ids::outputGain).paddedRight (' ', 24) << (juce::String (fitted.outputDecibels, 1) + " dB").paddedLeft (' ', 9)
              << (curve.preamp.has_value() ? "  (the preamp and the level the bands leave)" : "  (the headroom: nothing rises above 0 dB)")
              << "\n";
    std::cout << "Residual: " << juce::String (fitted.residual, 2)
              << " dB RMS at the third octaves, 20 Hz - 20 kHz (overall level aside)\n";

    // The range dials at 0, as the levels assume, and the output level.
    const std::vector<std::pair<juce::String, float>> more { { ids::lows, 0.0f }, { ids::mids, 0.0f }, { ids::highs, 0.0f },
                                                             { ids::outputGain, fitted.outputDecibels } };
    juce::String error;

    // Saving comes before any rendering, so a failed save returns 1 without touching the inputs;
    // juce::File() means no settings file was asked for.
    if (o.settingsFile != juce::File() && ! writeSettingsFile (settingsDocumentFor (fitted.fit, more), o.settingsFile, error))
    {
        std::cerr << "pelmoria-render: " << error << "\n";
        return 1;
    }

    // With no inputs the run only fits, and perhaps saves, and still succeeds.
    if (o.inputs.isEmpty())
        return 0;

    Sound sound;
    sound.sets = setsFor (fitted.fit, more);
    // batch is taken by value, so replacing its inputs here leaves the caller's options as they
    // were.
    batch.inputs = o.inputs;
    return runBatch (batch, sound);
}
} // namespace pelmoria::render
