#pragma once

#include "Batch.h"

namespace pelmoria::render
{
/** What --curve asks for. */
struct CurveOptions
{
    juce::File curveFile;
    juce::StringArray inputs;  // files and folders to render with the fitted levels; none to only fit
    double sampleRate = 48000.0;
    juce::File settingsFile;   // where to save the settings; none if it is juce::File()
};

/** Runs --curve: reads an equaliser curve file (AutoEQ's GraphicEQ.txt or ParametricEQ.txt),
    fits the 24 bands to it, prints the levels, the output level and the residual, saves them
    if asked, and renders the inputs with them as a batch does (with `batch` for everything
    but the inputs and the sound). Returns the exit status. */
int runCurve (const CurveOptions& options, BatchOptions batch);
} // namespace pelmoria::render
