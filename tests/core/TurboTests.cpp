// The turbo stage as the processor drives it from its parameters; the stage itself is
// tested on its own in tests/dsp.

#include "ProcessorTestUtils.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
// A constant input through a processor with turbo on at a settled drive: the last sample
// of a block long enough for the band-limiting filters' response to its start to die away.
float turboOutput (float drive, float input)
{
    auto p = makePrepared();
    setParameter (*p, "turbo-enabled", 1.0f);
    setParameter (*p, "turbo-drive", drive);
    p->prepareToPlay (48000.0, 512); // lands the ramp on the drive

    juce::AudioBuffer<float> buffer (2, 2048);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, 2048);

    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    return buffer.getSample (1, 2047);
}
} // namespace

// What the processor adds to the stage: the switch parameter gates it, and the drive
// parameter moves the ramp even while the stage is off, so that switching on later starts
// from the drive the user set.
TEST (Turbo, SwitchParameterGatesTheStageWhileTheDriveParameterMovesItsRamp)
{
    auto p = makePrepared();
    juce::MidiBuffer midi;
    setParameter (*p, "turbo-drive", 11.0f);

    juce::AudioBuffer<float> buffer (2, 300), original;
    fillNoise (buffer);
    original.makeCopyOf (buffer);
    p->processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 300))
            << "switched off: the audio passes as it came";

    EXPECT_TRUE (p->getTurbo().isRamping()) << "the drive parameter started the ramp all the same";

    juce::AudioBuffer<float> silence (2, 512);

    for (int k = 0; k < 6; ++k) // 64 ms, past the 50 ms ramp
    {
        silence.clear();
        p->processBlock (silence, midi);
    }

    EXPECT_FALSE (p->getTurbo().isRamping());
    EXPECT_EQ (p->getTurbo().getRampedDrive(), 1.0f);

    setParameter (*p, "turbo-enabled", 1.0f);
    juce::AudioBuffer<float> steady (2, 2048);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (steady.getWritePointer (c), 0.5f, 2048);

    p->processBlock (steady, midi);
    EXPECT_NEAR (steady.getSample (1, 2047), turboOutput (11.0f, 0.5f), 1e-4f) << "switched on at the drive set while off";
}

TEST (Turbo, DriveSurvivesPrepare)
{
    auto p = makePrepared();
    setParameter (*p, "turbo-drive", 11.0f);
    p->prepareToPlay (44100.0, 256);

    EXPECT_EQ (p->getTurbo().getRampedDrive(), 1.0f);
    EXPECT_FALSE (p->getTurbo().isRamping());
    EXPECT_NEAR (turboOutput (11.0f, 0.5f), 0.9951f, 1e-4f);
}
