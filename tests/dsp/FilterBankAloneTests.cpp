// The band stage on its own, without the processor or its parameters: what the processor
// builds on.

#include "core/FilterBank.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;

namespace
{
constexpr double rate = 48000.0;

// Plays one second of a sine at hz through the bank in 512-sample blocks and returns the gain in
// dB that measureGainDb finds.
double gainThrough (FilterBank& bank, double hz)
{
    juce::AudioBuffer<float> input (2, (int) rate);
    test::fillSine (input, hz, rate);
    return test::measureGainDb (input, 512, [&] (auto& b) { bank.process (b); });
}
} // namespace

TEST (FilterBankAlone, AtUnityTheAudioPassesBitForBit)
{
    FilterBank bank;
    bank.prepare (rate, 2);
    bank.startOnNextBlock();

    juce::AudioBuffer<float> buffer (2, 512), original (2, 512);
    test::fillNoise (buffer);
    original.makeCopyOf (buffer);
    // With every band at its default gain, the output must equal the input sample for sample.
    bank.process (buffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

TEST (FilterBankAlone, ABandsTargetGainIsItsGainAtItsCentre)
{
    struct Case { int band; float db; };

    // Bands 12, 5 and 20 at +6, -9 and +12 dB: a boost and a cut, in the middle and near the top.
    for (const auto& c : { Case { 12, 6.0f }, Case { 5, -9.0f }, Case { 20, 12.0f } })
    {
        FilterBank bank;
        bank.prepare (rate, 2);
        bank.setTargetGain (c.band, std::pow (10.0f, c.db / 20.0f));
        bank.startOnNextBlock();
        // Setting a gain other than 1 marks the band active.
        EXPECT_TRUE (bank.activeBands[(size_t) c.band].load());
        // At its centre frequency the band must give its target within 0.05 dB.
        EXPECT_NEAR (gainThrough (bank, ts::dsp::frequencyBands[(size_t) c.band]), c.db, 0.05) << "band " << c.band + 1;
    }
}

TEST (FilterBankAlone, ATargetSetWhilePlayingGlidesThere)
{
    FilterBank bank;
    bank.prepare (rate, 2);
    bank.startOnNextBlock();
    EXPECT_EQ (bank.getGlideLength(), 960); // 20 ms at 48 kHz

    // 480 samples are 10 ms, half the glide.
    juce::AudioBuffer<float> buffer (2, 480);
    buffer.clear();
    bank.process (buffer);
    // The target is set between blocks, while the bank is already playing, so the band glides to
    // it instead of jumping.
    bank.setTargetGain (12, 2.0f);
    bank.process (buffer);
    EXPECT_TRUE (bank.bands[12]->isGliding()) << "half-way after 10 ms";
    // After 960 samples the glide is over.
    bank.process (buffer);
    EXPECT_FALSE (bank.bands[12]->isGliding());
    // The glide ends exactly on the target, not just near it.
    EXPECT_EQ (bank.bands[12]->lastGain, 2.0f);
}

TEST (FilterBankAlone, BandsAboveHalfTheRateStayOut)
{
    FilterBank bank;
    // At 32 kHz, half the rate is 16 kHz.
    bank.prepare (32000.0, 1);
    // Band 23 stays out even with a gain set, while band 22 is taken in.
    bank.setTargetGain (23, 4.0f);
    EXPECT_FALSE (bank.activeBands[23].load());
    bank.setTargetGain (22, 4.0f);
    EXPECT_TRUE (bank.activeBands[22].load());
}
