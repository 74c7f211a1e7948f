#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Processors, parameter trees and hosted plug-ins expect the framework's message
// manager; the tests run on its thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
