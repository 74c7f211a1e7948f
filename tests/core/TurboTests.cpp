#include "ProcessorTestUtils.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
struct ShapeCase
{
    float drive;
    float input;
    float expected;
};

// One block of a constant input through a processor with turbo on at a settled drive.
float turboOutput (float drive, float input)
{
    auto p = makePrepared();
    setParameter (*p, "turbo-enabled", 1.0f);
    setParameter (*p, "turbo-drive", drive);
    p->prepareToPlay (48000.0, 512); // lands the ramp on the drive

    juce::AudioBuffer<float> buffer (2, 16);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, 16);

    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    return buffer.getSample (1, 15);
}

class TurboCurve : public testing::TestWithParam<ShapeCase> {};
} // namespace

TEST_P (TurboCurve, SaturatesLikeTheCurve)
{
    const auto& c = GetParam();
    EXPECT_NEAR (turboOutput (c.drive, c.input), c.expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Turbo, TurboCurve, testing::Values (
    ShapeCase { 11.0f, 0.5f, 0.99510f },
    ShapeCase { 11.0f, -0.5f, -0.99510f },
    ShapeCase { 1.0f, 0.1f, 0.11769f },
    ShapeCase { 11.0f, 0.23f, 0.60598f },
    ShapeCase { 11.0f, 0.24f, 0.71797f },
    ShapeCase { 0.0f, 0.9f, 0.9f }));

TEST (Turbo, CurveIsBoundedByOne)
{
    // Below 1 in exact arithmetic; single precision rounds the far ends up to 1.
    for (float u : { -1.0e6f, -50.0f, -0.7001f, -0.7f, 0.0f, 0.7f, 0.7001f, 3.0f, 1.0e30f })
        EXPECT_LE (std::abs (TurboState::shape (u)), 1.0f) << u;

    EXPECT_LT (TurboState::shape (1.5f), 1.0f);
    EXPECT_NEAR (TurboState::shape (0.7f), 0.6126f, 1e-4f);
}

TEST (Turbo, OffPassesAudioEvenWhileTheDriveMoves)
{
    auto p = makePrepared();
    juce::MidiBuffer midi;
    setParameter (*p, "band-level-01", 0.0f);

    for (float drive : { 11.0f, 3.0f, 7.0f })
    {
        setParameter (*p, "turbo-drive", drive);
        juce::AudioBuffer<float> buffer (2, 300), original;
        fillNoise (buffer, (int) drive);
        original.makeCopyOf (buffer);
        p->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 300));
    }

    EXPECT_TRUE (p->turbo.driveRamp.isSmoothing()); // the ramp kept running meanwhile
}

TEST (Turbo, DriveRampTakes50Milliseconds)
{
    auto p = makePrepared (48000.0);
    juce::MidiBuffer midi;
    setParameter (*p, "turbo-drive", 11.0f);

    juce::AudioBuffer<float> buffer (2, 1);
    std::vector<float> drives;

    for (int i = 0; i < 2500; ++i)
    {
        buffer.clear();
        p->processBlock (buffer, midi);
        drives.push_back (p->turbo.drive);
    }

    for (int i = 0; i < 2399; ++i)
        ASSERT_NEAR (drives[(size_t) i], (i + 1) / 2400.0f, 1e-4f) << i;

    EXPECT_EQ (drives[2399], 1.0f);
    EXPECT_EQ (drives[2499], 1.0f);
}

TEST (Turbo, DriveSurvivesPrepare)
{
    auto p = makePrepared();
    setParameter (*p, "turbo-drive", 11.0f);
    p->prepareToPlay (44100.0, 256);

    EXPECT_EQ (p->turbo.driveRamp.getCurrentValue(), 1.0f);
    EXPECT_FALSE (p->turbo.driveRamp.isSmoothing());
    EXPECT_NEAR (turboOutput (11.0f, 0.5f), 0.9951f, 1e-4f);
}

TEST (Turbo, DriveTargetIsValueOverEleven)
{
    for (int v = 0; v <= 11; ++v)
        EXPECT_FLOAT_EQ (TurboState::driveForParameterValue ((float) v), (float) v / 11.0f);

    EXPECT_EQ (TurboState::driveForParameterValue (-3.0f), 0.0f);
    EXPECT_EQ (TurboState::driveForParameterValue (30.0f), 1.0f);
}
