// Listening to one band through the processor: pink noise comes out within the band's
// region at the band's own level, and listening is never a setting: the host sees no
// parameter change and the saved state does not hold it.

#include "ListenMeasure.h"
#include "ProcessorTestUtils.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
// Pink noise played twice through the processor in blocks of 512: the second pass.
juce::AudioBuffer<float> throughProcessor (Processor& p)
{
    juce::AudioBuffer<float> noise (2, aliasingPoints);
    fillPinkNoise (noise, 48000.0);
    juce::MidiBuffer midi;
    return playTwice (noise, 512, [&] (juce::AudioBuffer<float>& block) { p.processBlock (block, midi); });
}

// Counts what a host would see of the parameters.
struct HostView : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++changes; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++changes; }
    int changes = 0;
};

juce::MemoryBlock savedState (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (Listen, PinkNoiseComesOutWithinTheBandsRegionAtTheBandsLevel)
{
    // Lifting the band by 6 dB lifts what is heard of its region: a bell by about as
    // much, a shelf by about half as much, as the noise stops at its corner.
    struct Case
    {
        int band;
        double liftAtLeastDb;
    };

    for (const auto& c : { Case { 0, 2.0 }, Case { 6, 4.5 }, Case { 23, 2.0 } })
    {
        auto p = makePrepared();
        p->setListenBand (c.band);
        const auto flat = throughProcessor (*p);
        EXPECT_GT (bandRegionShare (flat.getReadPointer (0), flat.getNumSamples(), 48000.0, c.band), 0.9) << c.band;

        setParameter (*p, ids::bandLevel (c.band), 6.0f);
        const auto lifted = throughProcessor (*p);
        const auto n = flat.getNumSamples();
        const auto gainDb = 20.0 * std::log10 (rms (lifted, 0, 0, n) / rms (flat, 0, 0, n));
        EXPECT_GT (gainDb, c.liftAtLeastDb) << c.band;
        EXPECT_LT (gainDb, 6.5) << c.band;
    }
}

TEST (Listen, IsNeitherAParameterChangeNorPartOfTheState)
{
    auto p = makePrepared();
    const auto before = savedState (*p);
    HostView host;
    p->addListener (&host);

    p->setListenBand (6);
    juce::AudioBuffer<float> buffer (2, 512);
    fillNoise (buffer);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->getListenBand(), 6);
    EXPECT_EQ (savedState (*p), before) << "while listening";

    p->setListenBand (-1);
    p->processBlock (buffer, midi);
    EXPECT_EQ (savedState (*p), before) << "after listening";
    EXPECT_EQ (host.changes, 0);
    p->removeListener (&host);

    // Restoring a state, or a program change, leaves listening alone: it is the editor's.
    p->setListenBand (3);
    p->setStateInformation (before.getData(), (int) before.getSize());
    EXPECT_EQ (p->getListenBand(), 3);
}

TEST (Listen, OutOfRangeBandsAreClamped)
{
    Processor p;
    p.setListenBand (99);
    EXPECT_EQ (p.getListenBand(), Processor::numBands - 1);
    p.setListenBand (-5);
    EXPECT_EQ (p.getListenBand(), -1);
}
