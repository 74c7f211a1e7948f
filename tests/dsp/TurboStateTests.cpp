// The turbo stage on its own: the curve, the drive and its ramp.

#include "core/dsp/TurboState.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pelmoria;

namespace
{
constexpr double rate = 48000.0;

struct ShapeCase
{
    float drive; // as the parameter gives it, 0..11
    float input;
    float expected;
};

// One block of a constant input through the stage, switched on at a settled drive.
float turboOutput (float drive, float input)
{
    TurboState turbo;
    turbo.setDriveFromParameter (drive);
    turbo.prepare (rate); // lands the ramp on the drive

    juce::AudioBuffer<float> buffer (2, 16);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, 16);

    turbo.process (buffer, true);
    return buffer.getSample (1, 15);
}

class TurboStateCurve : public testing::TestWithParam<ShapeCase> {};
} // namespace

TEST_P (TurboStateCurve, SaturatesLikeTheCurve)
{
    const auto& c = GetParam();
    EXPECT_NEAR (turboOutput (c.drive, c.input), c.expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Drives, TurboStateCurve, testing::Values (
    ShapeCase { 11.0f, 0.5f, 0.99510f },
    ShapeCase { 11.0f, -0.5f, -0.99510f },
    ShapeCase { 1.0f, 0.1f, 0.11769f },
    ShapeCase { 11.0f, 0.23f, 0.60598f },
    ShapeCase { 11.0f, 0.24f, 0.71797f },
    ShapeCase { 0.0f, 0.9f, 0.9f }));

TEST (TurboState, CurveIsBoundedByOne)
{
    // Below 1 in exact arithmetic; single precision rounds the far ends up to 1.
    for (float u : { -1.0e6f, -50.0f, -0.7001f, -0.7f, 0.0f, 0.7f, 0.7001f, 3.0f, 1.0e30f })
        EXPECT_LE (std::abs (TurboState::shape (u)), 1.0f) << u;

    EXPECT_LT (TurboState::shape (1.5f), 1.0f);
    EXPECT_NEAR (TurboState::shape (0.7f), 0.6126f, 1e-4f);
}

TEST (TurboState, OffPassesAudioEvenWhileTheDriveMoves)
{
    TurboState turbo;
    turbo.prepare (rate);

    for (float drive : { 11.0f, 3.0f, 7.0f })
    {
        turbo.setDriveFromParameter (drive);
        juce::AudioBuffer<float> buffer (2, 300), original;
        test::fillNoise (buffer, (int) drive);
        original.makeCopyOf (buffer);
        turbo.process (buffer, false);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 300));
    }

    EXPECT_TRUE (turbo.driveRamp.isSmoothing()); // the ramp kept running meanwhile
}

TEST (TurboState, DriveRampTakes50Milliseconds)
{
    TurboState turbo;
    turbo.prepare (rate);
    turbo.setDriveFromParameter (11.0f);

    juce::AudioBuffer<float> buffer (2, 1);
    std::vector<float> drives;

    for (int i = 0; i < 2500; ++i)
    {
        buffer.clear();
        turbo.process (buffer, true);
        drives.push_back (turbo.drive);
    }

    for (int i = 0; i < 2399; ++i)
        ASSERT_NEAR (drives[(size_t) i], (i + 1) / 2400.0f, 1e-4f) << i;

    EXPECT_EQ (drives[2399], 1.0f);
    EXPECT_EQ (drives[2499], 1.0f);
}

TEST (TurboState, DriveTargetIsValueOverEleven)
{
    for (int v = 0; v <= 11; ++v)
        EXPECT_FLOAT_EQ (TurboState::driveForParameterValue ((float) v), (float) v / 11.0f);

    EXPECT_EQ (TurboState::driveForParameterValue (-3.0f), 0.0f);
    EXPECT_EQ (TurboState::driveForParameterValue (30.0f), 1.0f);
}
