#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Processors, parameter trees and hosted plug-ins expect the framework's message
// manager; the tests run on its thread.
int main (int argc, char** argv)
{
   #ifdef PELMORIA_TEST_LV2_BUNDLE
    // The LV2 host (and every tool started from here) loads bundles from the build's own
    // folder only, whatever else is installed on the machine.
    const auto lv2Folder = juce::File (PELMORIA_TEST_LV2_BUNDLE).getParentDirectory().getFullPathName();
    setenv ("LV2_PATH", lv2Folder.toRawUTF8(), 1);
   #endif

    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
