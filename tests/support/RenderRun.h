#pragma once

// Runs the built pelmoria-render as a user would, on the built VST3 and LV2 modules.

#include <juce_audio_formats/juce_audio_formats.h>

namespace pelmoria::test
{
struct RenderRun
{
    int exitCode = -1;
    juce::String output; // standard output and standard error
};

inline RenderRun render (const juce::StringArray& arguments, int timeoutMs = 60000)
{
    juce::StringArray command { PELMORIA_RENDER_EXECUTABLE };
    command.addArray (arguments);
    juce::ChildProcess process;
    RenderRun run;

    if (! process.start (command))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    run.exitCode = (int) process.getExitCode();
    return run;
}

inline juce::StringArray pluginArguments (const juce::String& format)
{
    if (format == "VST3")
        return { "--plugin", juce::File (PELMORIA_TEST_VST3_BUNDLE).getFullPathName() };

    return { "--plugin", PELMORIA_TEST_LV2_URI,
             "--lv2-path", juce::File (PELMORIA_TEST_LV2_BUNDLE).getParentDirectory().getFullPathName() };
}
} // namespace pelmoria::test
