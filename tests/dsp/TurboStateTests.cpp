// The turbo stage on its own: the curve, the drive and its ramp.

#include "core/dsp/TurboState.h"
#include "AliasingMeasure.h"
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

// A constant input through the stage, switched on at a settled drive: the last sample of
// a block long enough for the band-limiting filters' response to the step at its start
// to die away.
float turboOutput (float drive, float input)
{
    TurboState turbo;
    turbo.setDriveFromParameter (drive);
    turbo.prepare (rate); // lands the ramp on the drive

    juce::AudioBuffer<float> buffer (2, 2048);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, 2048);

    turbo.process (buffer, true);
    return buffer.getSample (1, 2047);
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

    EXPECT_TRUE (turbo.isRamping()); // the ramp kept running meanwhile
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
        drives.push_back (turbo.getDrive());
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

// The band-limited clipper: switching, the drive ramp reaching and leaving 0, the static
// curve at the peaks of a slow sine, and what a host may throw at it.
namespace
{
// Settled drive and switch, then `seconds` of a sine through the stage at `sampleRate`.
juce::AudioBuffer<float> turboSine (double sampleRate, float drive, float amplitude, double hz, double seconds)
{
    TurboState turbo;
    turbo.setDriveFromParameter (drive);
    turbo.prepare (sampleRate, 512, 2);
    juce::AudioBuffer<float> audio (2, (int) (seconds * sampleRate));
    test::fillSine (audio, hz, sampleRate, amplitude);

    for (int start = 0; start < audio.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start,
                                        std::min (512, audio.getNumSamples() - start));
        turbo.process (block, true);
    }

    return audio;
}

struct ClickCase
{
    const char* what;
    float driveBefore, driveAfter;
    bool enabledBefore, enabledAfter;
};

class TurboStateClick : public testing::TestWithParam<ClickCase> {};
} // namespace

TEST_P (TurboStateClick, ChangeDoesNotClick)
{
    const auto& c = GetParam();
    TurboState turbo;
    turbo.setDriveFromParameter (c.driveBefore);
    turbo.prepare (test::ClickProbe::sampleRate, test::ClickProbe::blockSize, 2);
    bool enabled = c.enabledBefore;

    const auto result = test::ClickProbe::run ([&] (auto& block) { turbo.process (block, enabled); },
                                               [&] { turbo.setDriveFromParameter (c.driveAfter); enabled = c.enabledAfter; });
    EXPECT_LT (result.clickRatio, 2.0) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Changes, TurboStateClick, testing::Values (
    ClickCase { "switched on at drive 11", 11.0f, 11.0f, false, true },
    ClickCase { "switched off at drive 11", 11.0f, 11.0f, true, false },
    ClickCase { "switched on at drive 1", 1.0f, 1.0f, false, true },
    ClickCase { "switched off at drive 1", 1.0f, 1.0f, true, false },
    ClickCase { "ramp leaving 0 for 11", 0.0f, 11.0f, true, true },
    ClickCase { "ramp reaching 0 from 11", 11.0f, 0.0f, true, true },
    ClickCase { "ramp leaving 0 for 1", 0.0f, 1.0f, true, true },
    ClickCase { "ramp reaching 0 from 1", 1.0f, 0.0f, true, true }));

TEST (TurboState, SlowSinePeaksFollowTheCurve)
{
    // A 40 Hz sine's peaks give the curve's values for the peak input (the band-limited
    // step may ring a little around them).
    for (const auto& c : { ShapeCase { 1.0f, 0.1f, 0.11769f }, ShapeCase { 11.0f, 0.23f, 0.60598f },
                           ShapeCase { 11.0f, 0.24f, 0.71797f }, ShapeCase { 11.0f, 0.5f, 0.99510f } })
    {
        const auto out = turboSine (48000.0, c.drive, c.input, 40.0, 0.5);
        const auto peak = juce::FloatVectorOperations::findMinAndMax (out.getReadPointer (0, 12000), 12000);
        EXPECT_NEAR (peak.getEnd(), c.expected, 0.02f) << c.input << " at drive " << c.drive;
        EXPECT_NEAR (peak.getStart(), -c.expected, 0.02f) << c.input << " at drive " << c.drive;
    }
}

TEST (TurboState, AliasesFarBelowThePlainCurve)
{
    // The worst cases of the plain curve at the host's rate: a loud 9 kHz sine at 44.1 kHz
    // (-13 dB of aliasing that way) and a 9 kHz sine crossing the step near its peaks.
    struct Case { double rate, hz; float amplitude, drive; };

    for (const auto& c : { Case { 44100.0, 9000.0, 0.7079f, 11.0f }, Case { 48000.0, 9000.0, 0.2512f, 11.0f },
                           Case { 96000.0, 4300.0, 0.7079f, 1.0f } })
    {
        const auto out = turboSine (c.rate, c.drive, c.amplitude, c.hz, 0.25 + test::aliasingPoints / c.rate);
        EXPECT_LT (test::aliasingDb (out.getReadPointer (1), out.getNumSamples(), c.hz, c.rate), -66.0)
            << c.hz << " Hz at " << c.rate << " Hz, drive " << c.drive;
    }
}

TEST (TurboState, FiniteAndBoundedForAnyFiniteInput)
{
    // Full-scale steps between the extremes: the curve keeps within 1, and the band-limiting
    // filters ring past that by their step response's overshoot (up to about 1.4 for a
    // full-scale square wave at half the rate), never further.
    for (double rate : { 8000.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        TurboState turbo;
        turbo.setDriveFromParameter (11.0f);
        turbo.prepare (rate, 64, 2);
        juce::AudioBuffer<float> buffer (2, 64);

        for (float level : { 3.0e38f, -3.0e38f, 1.0e-38f, 1.0e6f, 0.7f / 3.0f })
        {
            for (int i = 0; i < 64; ++i)
            {
                buffer.setSample (0, i, i % 2 ? level : -level);
                buffer.setSample (1, i, level);
            }

            turbo.process (buffer, true);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) < 2.0f)
                        << rate << " Hz, level " << level << ": " << buffer.getSample (ch, i);
        }
    }
}

TEST (TurboState, LargerBlocksGoInPieces)
{
    // Blocks beyond the prepared size are taken in pieces: the same audio as the pieces.
    TurboState whole, pieces;

    for (auto* t : { &whole, &pieces })
    {
        t->setDriveFromParameter (7.0f);
        t->prepare (48000.0, 100, 3);
    }

    juce::AudioBuffer<float> a (3, 1000), b;
    test::fillNoise (a, 3);
    b.makeCopyOf (a);
    whole.process (a, true);

    for (int start = 0; start < 1000; start += 100)
    {
        juce::AudioBuffer<float> block (b.getArrayOfWritePointers(), 3, start, 100);
        pieces.process (block, true);
    }

    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (0, std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * 1000));
}

TEST (TurboState, OffOrAtDriveZeroLeavesTheAudioAlone)
{
    for (bool enabled : { false, true })
    {
        TurboState turbo;
        turbo.setDriveFromParameter (enabled ? 0.0f : 11.0f);
        turbo.prepare (48000.0, 256, 2);
        juce::AudioBuffer<float> buffer (2, 256), original;
        test::fillNoise (buffer, 5);
        original.makeCopyOf (buffer);

        for (int k = 0; k < 3; ++k)
            turbo.process (buffer, enabled);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 256));
    }
}
