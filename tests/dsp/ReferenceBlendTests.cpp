// Blend to a reference: known answers (a reference made from the input by the band stage
// with a hidden setting), two unlike pieces of music, and references that cannot be matched.

#include "analysis/blend/ReferenceBlend.h"
#include "core/dsp/FilterBank.h"
#include "ProgramLevels.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pelmoria;

namespace
{
constexpr double rate = 48000.0;
using Levels = std::array<float, blend::numBands>;

/** Pink noise (Paul Kellet's filter on white noise), at about -20 dBFS RMS. */
juce::AudioBuffer<float> pinkNoise (double seconds, int seed)
{
    juce::AudioBuffer<float> buffer (1, (int) (seconds * rate));
    juce::Random random (seed);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double white = 2.0 * random.nextDouble() - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        buffer.setSample (0, i, (float) (0.03 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362)));
        b6 = white * 0.115926;
    }

    return buffer;
}

/** The audio through the band stage at the given levels. */
juce::AudioBuffer<float> through (const juce::AudioBuffer<float>& audio, const Levels& levels)
{
    FilterBank bank;
    bank.prepare (rate, audio.getNumChannels());

    for (int k = 0; k < blend::numBands; ++k)
        bank.setTargetGain (k, FilterBank::gainForLevel (levels[(size_t) k]));

    bank.startOnNextBlock();
    juce::AudioBuffer<float> out;
    out.makeCopyOf (audio);

    for (int start = 0; start < out.getNumSamples(); start += 512)
    {
        const int n = std::min (512, out.getNumSamples() - start);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        bank.process (block);
    }

    return out;
}

blend::Balance balance (const juce::AudioBuffer<float>& audio, const char* what = "the recording")
{
    LongTermSpectrum analysis (rate);
    analysis.add (audio, 0, audio.getNumSamples());
    return blend::balanceOf ({ &analysis }, what);
}

/** How far two balances lie apart in tone: RMS dB over 40 Hz - 16 kHz, the overall level
    difference (the mean over 100 Hz - 10 kHz) left out. */
double toneDistance (const blend::Balance& a, const blend::Balance& b)
{
    const auto& grid = blend::gridFrequencies();
    std::vector<bool> both (grid.size());
    std::vector<double> difference (grid.size());
    double mean = 0.0;
    int count = 0;

    for (size_t i = 0; i < grid.size(); ++i)
    {
        both[i] = a.heard[i] && b.heard[i];
        difference[i] = a.decibels[i] - b.decibels[i];

        if (both[i] && grid[i] >= 100.0 && grid[i] <= 10000.0)
        {
            mean += difference[i];
            ++count;
        }
    }

    for (auto& d : difference)
        d -= mean / std::max (1, count);

    return blend::rmsOver40To16k (difference, both);
}

Levels tilt (float from, float to)
{
    Levels l {};

    for (int k = 0; k < blend::numBands; ++k)
        l[(size_t) k] = from + (to - from) * (float) k / (blend::numBands - 1);

    return l;
}

struct KnownAnswer
{
    const char* name;
    std::function<Levels()> hidden;
};

class BlendKnownAnswer : public testing::TestWithParam<KnownAnswer> {};
} // namespace

// The reference is the input itself through the band stage with a hidden setting: the
// input rendered with the fitted levels must take on the reference's balance.
TEST_P (BlendKnownAnswer, TheInputTakesOnTheReferencesBalance)
{
    const auto input = pinkNoise (12.0, 3);
    const auto reference = through (pinkNoise (12.0, 4), GetParam().hidden());

    const auto fit = blend::fit (balance (reference), balance (input), rate);
    ASSERT_TRUE (fit.succeeded()) << fit.problem;

    const double left = toneDistance (balance (through (input, fit.levels)), balance (reference));
    RecordProperty ("rms_db_left", juce::String (left, 3).toStdString());
    std::cout << GetParam().name << ": " << juce::String (fit.rmsBefore, 2) << " dB RMS before, "
              << juce::String (left, 2) << " dB after\n";
    EXPECT_LT (left, 1.0);
}

INSTANTIATE_TEST_SUITE_P (HiddenSettings, BlendKnownAnswer, testing::Values (
    KnownAnswer { "FactoryPreset", [] { return test::highPass.levels; } },
    KnownAnswer { "Tilt", [] { return tilt (-6.0f, 6.0f); } },
    KnownAnswer { "NarrowCut", [] { Levels l {}; l[12] = -12.0f; return l; } },
    KnownAnswer { "AlternatingNineDecibels", []
                  {
                      Levels l {};
                      for (int k = 0; k < blend::numBands; ++k)
                          l[(size_t) k] = k % 2 == 0 ? 9.0f : -9.0f;
                      return l;
                  } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
/** A short piece of music made from test signals: a bass line of decaying sines, chords
    of three tones, noise hits for the drums; `bright` moves the balance up. */
juce::AudioBuffer<float> piece (bool bright, int seed)
{
    const int length = (int) (16.0 * rate);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    const auto noise = pinkNoise (16.0, seed);
    const double pi = juce::MathConstants<double>::pi;
    const double beat = 0.5 * rate;
    const double bassNotes[] { 55.0, 65.4, 73.4, 49.0 };
    const double chordRoots[] { 220.0, 261.6, 293.7, 196.0 };

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const int bar = (int) (i / (4 * beat)) % 4;
        const double inBeat = std::fmod (i, beat) / rate;
        const double bass = std::sin (2 * pi * bassNotes[bar] * t) * std::exp (-3.0 * inBeat);
        double chord = 0.0;

        for (const double ratio : { 1.0, 1.26, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0 })
            chord += std::sin (2 * pi * chordRoots[bar] * ratio * t) / ratio;

        const double hit = 10.0 * noise.getSample (0, i) * std::exp (-(bright ? 6.0 : 10.0) * std::fmod (i, beat / 2) / rate);
        const double left = (bright ? 0.15 : 0.4) * bass + (bright ? 0.12 : 0.08) * chord + (bright ? 0.5 : 0.3) * hit;
        audio.setSample (0, i, (float) left);
        audio.setSample (1, i, (float) (0.9 * left));
    }

    // The bright piece gets its top lifted further, the dark one loses it.
    return through (audio, bright ? tilt (-4.0f, 8.0f) : tilt (4.0f, -6.0f));
}
} // namespace

TEST (ReferenceBlend, UnlikeMusicMovesMostOfTheWayWithoutRunawayBands)
{
    const auto dark = piece (false, 1), bright = piece (true, 2);
    const auto darkBalance = balance (dark), brightBalance = balance (bright, "the reference");
    const auto fit = blend::fit (brightBalance, darkBalance, rate);
    ASSERT_TRUE (fit.succeeded()) << fit.problem;

    const double before = toneDistance (darkBalance, brightBalance);
    const double after = toneDistance (balance (through (dark, fit.levels)), brightBalance);
    std::cout << "unlike music: " << juce::String (before, 2) << " dB RMS apart before, " << juce::String (after, 2)
              << " dB after (" << juce::String (100.0 * (1.0 - after / before), 0) << " % less); the fit's own figures "
              << juce::String (fit.rmsBefore, 2) << " and " << juce::String (fit.rmsAfter, 2) << "\n";
    EXPECT_LE (after, 0.3 * before);

    // No band goes further than the difference at its own frequency (as the fit levels
    // it), plus 3 dB.
    const auto& grid = blend::gridFrequencies();

    for (int k = 0; k < blend::numBands; ++k)
    {
        const auto f = (double) ts::dsp::frequencyBands[(size_t) k];
        const auto nearest = std::min_element (grid.begin(), grid.end(),
                                               [f] (double a, double b) { return std::abs (std::log (a / f)) < std::abs (std::log (b / f)); });
        const auto i = (size_t) std::distance (grid.begin(), nearest);
        EXPECT_LE (std::abs (fit.levels[(size_t) k]), std::abs (fit.target[i] - fit.offset) + 3.0) << "band " << k + 1;
    }
}

TEST (ReferenceBlend, AmountScalesTheLevels)
{
    const auto input = pinkNoise (6.0, 3);
    const auto reference = through (pinkNoise (6.0, 4), tilt (-6.0f, 6.0f));
    const auto full = blend::fit (balance (reference), balance (input), rate, 1.0);
    const auto half = blend::fit (balance (reference), balance (input), rate, 0.5);
    const auto none = blend::fit (balance (reference), balance (input), rate, 0.0);

    for (int k = 0; k < blend::numBands; ++k)
    {
        EXPECT_NEAR (half.levels[(size_t) k], 0.5f * full.levels[(size_t) k], 0.11f) << "band " << k + 1;
        EXPECT_EQ (none.levels[(size_t) k], 0.0f);
        EXPECT_LE (std::abs (full.levels[(size_t) k]), blend::maxLevel);
    }

    EXPECT_GT (none.rmsAfter, full.rmsAfter);
}

TEST (ReferenceBlend, UnmatchableReferencesAreRefused)
{
    const auto input = balance (pinkNoise (4.0, 3));

    juce::AudioBuffer<float> silence (1, (int) (4 * rate));
    silence.clear();
    juce::AudioBuffer<float> sine (1, (int) (4 * rate));

    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate)));

    for (const auto* audio : { &silence, &sine })
    {
        const auto fit = blend::fit (balance (*audio, "the reference"), input, rate);
        EXPECT_FALSE (fit.succeeded());
        EXPECT_TRUE (fit.problem.startsWith ("the reference")) << fit.problem;

        for (const auto level : fit.levels)
            EXPECT_EQ (level, 0.0f);
    }
}

TEST (ReferenceBlend, QuietPassagesDoNotTiltTheBalance)
{
    // A loud passage without lows, and a long quiet intro 30 dB down with them: the
    // intro's lows would rule the bottom of the balance if it counted.
    const auto loud = through (pinkNoise (8.0, 5), test::highPass.levels);
    auto quiet = pinkNoise (12.0, 6);
    quiet.applyGain (0.03f);
    juce::AudioBuffer<float> both (1, quiet.getNumSamples() + loud.getNumSamples());
    both.copyFrom (0, 0, quiet, 0, 0, quiet.getNumSamples());
    both.copyFrom (0, quiet.getNumSamples(), loud, 0, 0, loud.getNumSamples());

    EXPECT_LT (toneDistance (balance (both), balance (loud)), 0.5);
}
