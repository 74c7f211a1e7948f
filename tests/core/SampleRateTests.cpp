// The band stage at every sample rate a host or the render tool may run it at: finite,
// bounded output whatever the settings, bands above half the rate out of the way, and
// the bands below it as they are at 48 kHz.

#include "ProcessorTestUtils.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <map>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
constexpr double rates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0,
                             48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };

// A program that moves the top bands (it blew up below 40 kHz before).
constexpr int topBandsProgram = 5;

struct Setting
{
    const char* name;
    std::function<void (Processor&)> apply;
};

void setAllBands (Processor& p, float db)
{
    for (int b = 0; b < Processor::numBands; ++b)
        setParameter (p, ids::bandLevel (b), db);
}

const Setting settingsTable[] = {
    { "AllBandsUp",    [] (Processor& p) { setAllBands (p, 16.0f); } },
    { "AllBandsDown",  [] (Processor& p) { setAllBands (p, -16.0f); } },
    { "Program",       [] (Processor& p) { p.setCurrentProgram (topBandsProgram); } },
    { "TopBandAlone",  [] (Processor& p) { setParameter (p, ids::bandLevel (23), 16.0f); } },
    { "DialsToTheTop", [] (Processor& p) { setAllBands (p, 16.0f);
                                           for (auto* id : ids::rangeDials) setParameter (p, id, 6.0f); } },
};

struct Measured
{
    juce::int64 nonFinite = 0;
    float peak = 0.0f;
};

// Two seconds of noise at -20 dBFS through the processor, set after preparing and again
// half-way (so that glides run too).
Measured run (double rate, const Setting& setting)
{
    auto p = makePrepared (rate);
    juce::MidiBuffer midi;
    Measured m;
    const int block = 256;
    juce::AudioBuffer<float> buffer (2, block);
    const int numBlocks = (int) (2.0 * rate / block);

    for (int n = 0; n < numBlocks; ++n)
    {
        if (n == 0 || n == numBlocks / 2)
        {
            if (n > 0)
                setAllBands (*p, 0.0f);

            setting.apply (*p);
        }

        fillNoise (buffer, n + 1);
        buffer.applyGain (0.1f);
        p->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const auto v = buffer.getSample (c, i);

                if (! std::isfinite (v))
                    ++m.nonFinite;
                else
                    m.peak = std::max (m.peak, std::abs (v));
            }
    }

    return m;
}

std::string caseName (const testing::TestParamInfo<std::tuple<double, int>>& info)
{
    return std::to_string ((int) std::get<0> (info.param)) + "Hz_" + settingsTable[std::get<1> (info.param)].name;
}

class AnyRate : public testing::TestWithParam<std::tuple<double, int>> {};
} // namespace

TEST_P (AnyRate, OutputIsFiniteAndBounded)
{
    const auto [rate, settingIndex] = GetParam();
    const auto m = run (rate, settingsTable[settingIndex]);

    EXPECT_EQ (m.nonFinite, 0);
    // Neighbouring bands add up, so every band at +22 dB lifts the noise a very long way
    // even at 48 kHz; at any other rate the cascade stays within the same bounds.
    static std::map<int, float> peakAt48k;

    if (peakAt48k.count (settingIndex) == 0)
        peakAt48k[settingIndex] = run (48000.0, settingsTable[settingIndex]).peak;

    EXPECT_LT (m.peak, 4.0f * peakAt48k[settingIndex] + 1.0f);
}

INSTANTIATE_TEST_SUITE_P (RatesAndSettings, AnyRate,
                          testing::Combine (testing::ValuesIn (rates), testing::Range (0, (int) std::size (settingsTable))),
                          caseName);

TEST (AnyRate, BandsAboveHalfTheRateLeaveTheSoundAlone)
{
    // 20 kHz at 32 kHz, and 14.8 kHz and 20 kHz at 22.05 kHz, cannot be represented: with
    // only those bands set, the audio passes through bit for bit and no band is active.
    for (const auto& [rate, firstOut] : { std::pair { 32000.0, 23 }, std::pair { 22050.0, 22 }, std::pair { 8000.0, 19 } })
    {
        auto p = makePrepared (rate);

        for (int b = firstOut; b < Processor::numBands; ++b)
            setParameter (*p, ids::bandLevel (b), 16.0f);

        juce::AudioBuffer<float> buffer (2, 512), original (2, 512);
        fillNoise (buffer);
        original.makeCopyOf (buffer);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i)) << rate << " Hz, sample " << i;

        for (int b = firstOut; b < Processor::numBands; ++b)
        {
            EXPECT_FALSE (p->getFilterBank().isBandActive (b)) << rate << " Hz, band " << b + 1;
            // The fader keeps its value for a session moved to a higher rate.
            EXPECT_FLOAT_EQ (plainValue (*p, ids::bandLevel (b)), 16.0f);
        }
    }
}

TEST (AnyRate, ABandComesBackAtAHigherRate)
{
    auto p = makePrepared (32000.0);
    setParameter (*p, ids::bandLevel (23), -12.0f);
    p->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> input (2, 48000);
    fillEdge (input, true);
    juce::MidiBuffer midi;
    EXPECT_NEAR (measureGainDb (input, 512, [&] (auto& b) { p->processBlock (b, midi); }), -12.0, 0.1);
}

TEST (AnyRate, BandsBelowHalfTheRateMeasureAsAt48k)
{
    // Each band that fits under half the rate, alone at +16 dB and at -16 dB, gives the
    // same gain at its own centre (a sine there) as it does at 48 kHz; band 22 under
    // 22.05 kHz sits just 56 Hz below the limit.
    for (double rate : { 22050.0, 32000.0 })
    {
        for (int b = 1; b < Processor::numBands - 1; ++b)
        {
            const double hz = ts::dsp::frequencyBands[(size_t) b];

            if (! EqBand::isRepresentableAt ((float) hz, rate))
                continue;

            for (float db : { 16.0f, -16.0f })
            {
                const auto gainAt = [&] (double r)
                {
                    auto p = makePrepared (r);
                    setParameter (*p, ids::bandLevel (b), db);
                    juce::AudioBuffer<float> input (2, (int) r);
                    fillSine (input, hz, r);
                    juce::MidiBuffer midi;
                    return measureGainDb (input, 512, [&] (auto& buf) { p->processBlock (buf, midi); });
                };

                EXPECT_NEAR (gainAt (rate), gainAt (48000.0), 0.05) << rate << " Hz, band " << b + 1 << " at " << db;
            }
        }
    }
}

TEST (AnyRate, ABandNextToHalfTheRateGlidesStably)
{
    // Band 22 (10 969 Hz) at 22.05 kHz, swept between its ends again and again mid-glide.
    auto p = makePrepared (22050.0);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 64);

    for (int n = 0; n < 2000; ++n)
    {
        if (n % 5 == 0)
            setParameter (*p, ids::bandLevel (21), (n / 5) % 2 == 0 ? 16.0f : -16.0f);

        fillNoise (buffer, n);
        p->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_LT (std::abs (buffer.getSample (c, i)), 100.0f) << "block " << n;
    }
}

// The 20 Hz shelf keeps its corner at the highest rates: at +16 dB it lifts a 20 Hz sine by
// its half gain (+8 dB) at 48 kHz and at 384 kHz alike, and glides there without a jump.
TEST (AnyRate, TheLowestBandIsAccurateAtHighRates)
{
    for (double rate : { 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        auto p = makePrepared (rate);
        setParameter (*p, ids::bandLevel (0), 16.0f);
        juce::AudioBuffer<float> input (2, (int) (4 * rate));
        fillSine (input, 20.0, rate);
        juce::MidiBuffer midi;
        EXPECT_NEAR (measureGainDb (input, 512, [&] (auto& b) { p->processBlock (b, midi); }), 8.0, 0.3) << rate << " Hz";
    }
}

TEST (AnyRate, TheLowestBandGlidesAndRingsOutAtHighRates)
{
    auto p = makePrepared (384000.0);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    const double rate = 384000.0;
    double phase = 0.0;
    float largestStep = 0.0f, previous = 0.0f;

    for (int n = 0; n < 3000; ++n)
    {
        if (n == 100) setParameter (*p, ids::bandLevel (0), 16.0f);
        if (n == 1000) setParameter (*p, ids::bandLevel (0), -16.0f);
        if (n == 2000) setParameter (*p, ids::bandLevel (0), 0.0f);

        for (int i = 0; i < 512; ++i, phase += 20.0 / rate)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * phase));

        p->processBlock (buffer, midi);

        for (int i = 0; i < 512; ++i)
        {
            const auto v = buffer.getSample (0, i);
            ASSERT_TRUE (std::isfinite (v));
            if (n > 0 || i > 0) largestStep = std::max (largestStep, std::abs (v - previous));
            previous = v;
        }
    }

    // A 20 Hz sine at +16 dB moves by well under 1e-3 per sample at 384 kHz; a jump in the
    // response would show as a step far above that.
    EXPECT_LT (largestStep, 2.0e-3f);
    EXPECT_FALSE (p->getFilterBank().isBandActive (0)) << "back at 0 dB the band leaves the cascade";
}
