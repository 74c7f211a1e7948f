// The linear-phase band stage on its own: the FIR's design against the exact response of
// the band stage, its symmetry and delay, and the convolution that carries it out.

#include "core/dsp/CascadeResponse.h"
#include "core/dsp/LinearPhaseStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace pelmoria;

namespace
{
using Gains = FilterBank::Gains;

float linear (float db) { return std::pow (10.0f, db / 20.0f); }


/** A design case: a name and the band levels in dB. */
struct Curve
{
    std::string name;
    std::array<float, FilterBank::numBands> levels {};
};

std::vector<Curve> accuracyCurves()
{
    std::vector<Curve> curves;
    Curve alternate { "alternating +-16 dB", {} };

    for (int k = 0; k < FilterBank::numBands; ++k)
        alternate.levels[(size_t) k] = k % 2 == 0 ? 16.0f : -16.0f;

    curves.push_back (alternate);

    for (int k = 0; k < FilterBank::numBands; ++k)
        for (float db : { 16.0f, -16.0f })
        {
            Curve alone { "band " + std::to_string (k + 1) + (db > 0 ? " +16" : " -16"), {} };
            alone.levels[(size_t) k] = db;
            curves.push_back (alone);
        }

    // Program-like curves: every band somewhere in its range, with the range dials' tilt.
    std::mt19937 random (20261214);
    std::uniform_real_distribution<float> level (-12.0f, 12.0f);

    for (int i = 0; i < 4; ++i)
    {
        Curve program { "mixed curve " + std::to_string (i + 1), {} };

        for (auto& l : program.levels)
            l = std::round (level (random) * 10.0f) / 10.0f;

        curves.push_back (program);
    }

    return curves;
}

Gains gainsOf (const Curve& curve)
{
    Gains g;

    for (size_t k = 0; k < g.size(); ++k)
        g[k] = FilterBank::gainForLevel (curve.levels[k]);

    return g;
}

std::vector<float> designFor (const Gains& gains, double sampleRate)
{
    const auto layout = LinearPhaseLayout::forRate (sampleRate);
    LinearPhaseDesigner designer;
    designer.prepare (sampleRate, layout);
    std::vector<float> kernel ((size_t) layout.numTaps());
    designer.design (gains, kernel.data());
    return kernel;
}

/** The FIR's magnitude in dB at one frequency. */
double firDecibels (const std::vector<float>& kernel, double sampleRate, double hz)
{
    return LinearPhaseDesigner::decibelsOf (kernel.data(), (int) kernel.size(), sampleRate, { hz })[0];
}
} // namespace

TEST (LinearPhaseLayout, TheSameLatencyInMillisecondsAtEveryRateAndWithinAHundred)
{
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                         192000.0, 352800.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        const auto l = LinearPhaseLayout::forRate (rate);
        EXPECT_EQ (l.latency, l.halfLength + l.blockSize);
        EXPECT_NEAR (l.latency / rate, LinearPhaseLayout::latencySeconds, 0.5 / rate);
        EXPECT_LE (l.latency / rate, 0.1);
        EXPECT_EQ (l.blockSize & (l.blockSize - 1), 0);
    }
}

TEST (LinearPhaseDesign, MagnitudeFollowsTheExactCurve)
{
    // Within 0.25 dB from 30 Hz to 20 kHz and 0.6 dB from 20 to 30 Hz, for every case at
    // the common rates.
    std::vector<double> frequencies;

    for (double hz = 20.0; hz <= 20000.0; hz *= std::pow (2.0, 1.0 / 12.0))
        frequencies.push_back (hz);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const CascadeResponse exact (rate);
        double worstLow = 0.0, worst = 0.0;
        std::string worstCase;

        for (const auto& curve : accuracyCurves())
        {
            const auto gains = gainsOf (curve);
            const auto kernel = designFor (gains, rate);
            const auto wanted = exact.decibels (gains, frequencies);

            for (size_t i = 0; i < frequencies.size(); ++i)
            {
                const double error = std::abs (firDecibels (kernel, rate, frequencies[i]) - wanted[i]);
                auto& w = frequencies[i] < 30.0 ? worstLow : worst;

                if (error > w)
                {
                    w = error;
                    worstCase = curve.name + " at " + std::to_string (frequencies[i]) + " Hz";
                }
            }
        }

        std::printf ("%.0f Hz: worst %.3f dB (30 Hz-20 kHz), %.3f dB (20-30 Hz); last worst: %s\n", rate, worst, worstLow,
                     worstCase.c_str());
        EXPECT_LE (worst, 0.25) << rate << " Hz, " << worstCase;
        EXPECT_LE (worstLow, 0.6) << rate << " Hz, " << worstCase;
    }
}

namespace
{
/** A band stage's gains with a stage prepared on them, at a rate, for some channels. */
struct StageFixture
{
    explicit StageFixture (double rate = 48000.0, int channels = 2, std::initializer_list<std::pair<int, float>> levels = {})
        : sampleRate (rate)
    {
        bank.prepare (rate, channels);

        for (const auto& [band, db] : levels)
            bank.setTargetGain (band, linear (db));

        stage.prepare (rate, channels);
    }

    /** Runs `input` through the stage on every channel in blocks of `blockSize`. */
    std::vector<float> run (const std::vector<float>& input, int blockSize, int channels = 1)
    {
        juce::AudioBuffer<float> buffer (channels, (int) input.size());

        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input.data(), (int) input.size());

        for (int pos = 0; pos < buffer.getNumSamples(); pos += blockSize)
        {
            const int n = std::min (blockSize, buffer.getNumSamples() - pos);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, pos, n);
            stage.process (view);
        }

        return { buffer.getReadPointer (channels - 1), buffer.getReadPointer (channels - 1) + buffer.getNumSamples() };
    }

    double sampleRate;
    FilterBank bank;
    LinearPhaseStage stage { bank };
};

std::vector<float> impulse (int length, int at = 0)
{
    std::vector<float> x ((size_t) length, 0.0f);
    x[(size_t) at] = 1.0f;
    return x;
}
} // namespace

TEST (LinearPhaseStage, AnImpulseComesOutAsTheKernelSymmetricAboutTheLatency)
{
    // Whatever the host's block length: the latency is the same, and the response is the
    // designed kernel, mirror-symmetric about it.
    StageFixture f (48000.0, 2, { { 0, 12.0f }, { 5, -9.0f }, { 12, 16.0f }, { 23, -16.0f } });
    const auto& layout = f.stage.getLayout();
    const auto kernel = designFor (f.bank.getTargetGains(), 48000.0);

    for (int blockSize : { 1, 37, 512, 1000, 4096 })
    {
        SCOPED_TRACE (blockSize);
        f.stage.reset();
        const auto out = f.run (impulse (2 * layout.latency + 600), blockSize, 2);

        for (int n = 0; n < layout.latency - layout.halfLength; ++n)
            ASSERT_EQ (out[(size_t) n], 0.0f) << n;

        float peak = 0.0f;

        for (int n = 1; n <= layout.halfLength; ++n)
        {
            ASSERT_NEAR (out[(size_t) (layout.latency + n)], out[(size_t) (layout.latency - n)], 2.0e-6f) << n;
            ASSERT_NEAR (out[(size_t) (layout.latency + n)], kernel[(size_t) (layout.halfLength + n)], 2.0e-6f) << n;
            peak = std::max (peak, std::abs (out[(size_t) (layout.latency + n)]));
        }

        EXPECT_GT (std::abs (out[(size_t) layout.latency]), peak);

        for (size_t n = (size_t) (layout.latency + layout.halfLength + 1); n < out.size(); ++n)
            ASSERT_NEAR (out[n], 0.0f, 1.0e-6f) << n;
    }
}

TEST (LinearPhaseStage, FlatGainsDelayByExactlyTheLatency)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        StageFixture f (rate, 1);
        const int latency = f.stage.getLayout().latency;
        std::vector<float> noise (4096 + (size_t) latency);
        juce::Random random (7);

        for (auto& x : noise)
            x = random.nextFloat() * 2.0f - 1.0f;

        const auto out = f.run (noise, 480);

        for (size_t n = 0; n + (size_t) latency < out.size(); ++n)
            ASSERT_NEAR (out[n + (size_t) latency], noise[n], 1.0e-5f) << n;
    }
}

TEST (LinearPhaseStage, StaysFiniteAndLeavesBandsAboveHalfTheRateAlone)
{
    // Every band at +16 dB: at 8 kHz the bands above 4 kHz do nothing, so the kernel's
    // response there is what the exact curve says (and finite at every rate).
    for (double rate : { 8000.0, 22050.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        Gains gains;
        gains.fill (linear (16.0f));
        const auto kernel = designFor (gains, rate);

        for (float tap : kernel)
            ASSERT_TRUE (std::isfinite (tap));

        const CascadeResponse exact (rate);

        for (double hz : { 100.0, 1000.0, 0.3 * rate, 0.45 * rate })
            EXPECT_NEAR (firDecibels (kernel, rate, hz), exact.decibels (gains, { hz })[0], 0.25) << hz;
    }
}

TEST (LinearPhaseStage, ChannelStatesMixLinearly)
{
    // A channel that takes over a mix of two others' histories continues exactly as if the
    // mix had been its input all along.
    StageFixture f (48000.0, 3, { { 3, 10.0f }, { 15, -8.0f } });
    const int n = 3000;
    juce::Random random (3);
    juce::AudioBuffer<float> buffer (3, 2 * n);

    for (int i = 0; i < 2 * n; ++i)
    {
        buffer.setSample (0, i, random.nextFloat() - 0.5f);
        buffer.setSample (1, i, random.nextFloat() - 0.5f);
        buffer.setSample (2, i, 0.25f * buffer.getSample (0, i) - 0.5f * buffer.getSample (1, i));
    }

    juce::AudioBuffer<float> reference (buffer);
    juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, n);
    f.stage.process (first);
    f.stage.mixChannelStates (2, 0, 0.25f, 1, -0.5f);
    juce::AudioBuffer<float> second (buffer.getArrayOfWritePointers(), 3, n, n);
    f.stage.process (second);

    f.stage.reset();
    f.stage.process (reference);

    for (int i = n; i < 2 * n; ++i)
        ASSERT_NEAR (buffer.getSample (2, i), reference.getSample (2, i), 1.0e-5f) << i;
}

TEST (LinearPhaseStage, NewGainsAreDesignedOffTheAudioThreadAndFadedIn)
{
    // A burst of changes is coalesced (the last one wins) and the output lands on the
    // response of the last gains.
    StageFixture f (48000.0, 1);
    f.stage.setWanted (true);

    for (int step = 1; step <= 50; ++step)
    {
        f.bank.setTargetGain (10, linear (0.2f * (float) step));
        f.stage.gainsChanged();
    }

    while (! f.stage.isUpToDate())
        juce::Thread::sleep (1);

    EXPECT_LT (f.stage.getNumDesigns(), 50);

    const double hz = ts::dsp::frequencyBands[10];
    const int length = 48000;
    std::vector<float> sine ((size_t) length);

    for (int i = 0; i < length; ++i)
        sine[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / 48000.0);

    const auto out = f.run (sine, 256);
    double peak = 0.0;

    for (int i = length / 2; i < length; ++i)
        peak = std::max (peak, (double) std::abs (out[(size_t) i]));

    EXPECT_NEAR (20.0 * std::log10 (peak), 10.0, 0.05);
}
