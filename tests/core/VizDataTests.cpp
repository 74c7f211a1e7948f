/*
 * Tests the visualisation feed. Samples pushed one at a time fill a FIFO of fftSize, and the next
 * sample after a full FIFO hands its contents over as a waiting frame. timerCallback then serves
 * that frame to each listener in two halves: the raw samples through prepareVisualization and the
 * magnitudes through renderVisualization, each 2 * fftSize floats long. While one frame waits,
 * later full FIFOs are dropped. The last test checks that the processor feeds its processed first
 * channel.
 */
#include "ProcessorTestUtils.h"
#include "SignalTestUtils.h"
#include "analysis/VizData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelmoria;

namespace
{
/** Records every frame it is served, both halves of the hand-over. */
struct RecordingListener : VizData::Listener
{
    // Copies each served frame into a vector so the tests can inspect it after the call returns.
    void prepareVisualization (const VizData::Frame& f) override { samples.emplace_back (f.begin(), f.end()); }
    void renderVisualization (const VizData::Frame& f) override { spectra.emplace_back (f.begin(), f.end()); }

    std::vector<std::vector<float>> samples, spectra;
};

/** A ramp, so every sample says where it came from. */
float rampSample (int index) { return (float) index * 0.001f; }

/** Pushes `total` ramp samples in blocks of `blockSize`, serving the listeners after
    every block as the timer would between blocks. */
std::vector<std::vector<float>> framesForBlocks (int blockSize, int total)
{
    VizData feed;
    RecordingListener listener;
    feed.addListener (&listener);

    // Serves once per block, so with blocks longer than fftSize several FIFOs fill between calls
    // and only the first of them is kept.
    for (int start = 0; start < total; start += blockSize)
    {
        // std::min cuts the last block at total. For example, 12289 samples in blocks of 4096 end
        // with a block of one sample, the one that hands over the third FIFO.
        for (int i = start; i < std::min (total, start + blockSize); ++i)
            feed.pushSample (rampSample (i));

        feed.timerCallback();
    }

    feed.removeListener (&listener);
    return listener.samples;
}
} // namespace

TEST (VizData, FramesAreRunsOfConsecutiveSamplesWhateverTheBlockSize)
{
    // Serving after every block keeps up with a block of up to 1024 samples; at 4096 the
    // frames in between are dropped, so compare what each frame holds rather than counts.
    for (const int blockSize : { 1, 64, 4096 })
    {
        SCOPED_TRACE (blockSize);
        const auto frames = framesForBlocks (blockSize, 4096 * 3 + 1);
        ASSERT_FALSE (frames.empty());

        for (const auto& frame : frames)
        {
            const float first = frame[0];
            // Turns the ramp value back into a sample index; a first value of 1.024 gives index
            // 1024.
            const int start = juce::roundToInt (first / 0.001f);
            EXPECT_EQ (start % VizData::fftSize, 0) << "a frame starts at a FIFO boundary";

            for (int i = 0; i < VizData::fftSize; ++i)
                ASSERT_FLOAT_EQ (frame[(size_t) i], rampSample (start + i));

            // The second half of the sample view is always zero.
            for (int i = VizData::fftSize; i < 2 * VizData::fftSize; ++i)
                ASSERT_EQ (frame[(size_t) i], 0.0f);
        }
    }

    // Small blocks served every block see every frame, in order.
    const auto everyFrame = framesForBlocks (1, 4 * VizData::fftSize + 1);
    // 4 * fftSize + 1 samples hand over four FIFOs; the extra sample is the one that hands over
    // the fourth.
    ASSERT_EQ (everyFrame.size(), 4u);
    EXPECT_EQ (framesForBlocks (64, 4 * VizData::fftSize + 1), everyFrame);
}

TEST (VizData, AFullFifoIsHandedOverWithTheNextSample)
{
    VizData feed;
    RecordingListener listener;
    feed.addListener (&listener);

    for (int i = 0; i < VizData::fftSize; ++i)
        feed.pushSample (1.0f);

    feed.timerCallback();
    EXPECT_FALSE (feed.isFrameWaiting());
    EXPECT_TRUE (listener.samples.empty()) << "1024 samples fill the FIFO but hand nothing over";

    // The sample after a full FIFO is what makes the frame wait.
    feed.pushSample (1.0f);
    EXPECT_TRUE (feed.isFrameWaiting());
    feed.timerCallback();
    EXPECT_EQ (listener.samples.size(), 1u);
    EXPECT_EQ (listener.spectra.size(), 1u);
    EXPECT_FALSE (feed.isFrameWaiting());
    feed.removeListener (&listener);
}

TEST (VizData, FramesArriveWhileOneWaitsAreDropped)
{
    VizData feed;
    RecordingListener listener;
    feed.addListener (&listener);

    // Three FIFOs' worth while nobody serves: only the first is kept.
    for (int i = 0; i < 3 * VizData::fftSize + 1; ++i)
        feed.pushSample (rampSample (i));

    feed.timerCallback();
    ASSERT_EQ (listener.samples.size(), 1u);
    EXPECT_FLOAT_EQ (listener.samples[0][0], rampSample (0));

    // The next frame is made of samples that arrived after that one was consumed.
    const int consumedAt = 3 * VizData::fftSize + 1;

    for (int i = consumedAt; i < consumedAt + VizData::fftSize; ++i)
        feed.pushSample (rampSample (i));

    feed.timerCallback();
    ASSERT_EQ (listener.samples.size(), 2u);
    // Sample 3 * fftSize was the last one pushed before serving, so it starts the new FIFO, and
    // the samples pushed after consumption follow it.
    EXPECT_FLOAT_EQ (listener.samples[1][0], rampSample (3 * VizData::fftSize));
    EXPECT_FLOAT_EQ (listener.samples[1][1], rampSample (consumedAt));
    feed.removeListener (&listener);
}

TEST (VizData, SilenceGivesZeroMagnitudesAndNoAudioGivesNoFrames)
{
    VizData feed;
    RecordingListener listener;
    feed.addListener (&listener);

    // With nothing pushed, serving hands out nothing.
    feed.timerCallback();
    EXPECT_TRUE (listener.samples.empty());

    for (int i = 0; i <= VizData::fftSize; ++i)
        feed.pushSample (0.0f);

    feed.timerCallback();
    ASSERT_EQ (listener.spectra.size(), 1u);

    for (float m : listener.spectra[0])
        ASSERT_EQ (m, 0.0f);

    feed.removeListener (&listener);
}

TEST (VizData, FullScaleSineOnBin64)
{
    VizData feed;
    RecordingListener listener;
    feed.addListener (&listener);

    for (int i = 0; i <= VizData::fftSize; ++i)
        feed.pushSample ((float) std::sin (juce::MathConstants<double>::twoPi * 64.0 * i / VizData::fftSize));

    feed.timerCallback();
    ASSERT_EQ (listener.spectra.size(), 1u);
    const auto& m = listener.spectra[0];

    // A unit-amplitude sine puts fftSize / 2 = 512 into bin 64 and into its mirror at 1024 - 64 =
    // 960, so the magnitudes are not normalised.
    EXPECT_NEAR (m[64], 512.0f, 0.01f);
    EXPECT_NEAR (m[960], 512.0f, 0.01f) << "negative frequencies are kept";

    for (size_t k = 0; k < (size_t) VizData::fftSize; ++k)
    {
        if (k != 64 && k != 960)
        {
            ASSERT_LT (m[k], 0.01f) << "bin " << k;
        }
    }

    // Past fftSize the spectrum view is zero.
    for (size_t k = VizData::fftSize; k < m.size(); ++k)
        ASSERT_EQ (m[k], 0.0f);

    feed.removeListener (&listener);
}

TEST (VizData, ListenersAreKeptOnceAndRemovedSafely)
{
    VizData feed;
    RecordingListener a, b;
    // Adding the same listener twice still serves it once, and removing one that is already gone
    // is allowed.
    feed.addListener (&a);
    feed.addListener (&a);
    feed.addListener (&b);
    feed.removeListener (&b);
    feed.removeListener (&b);

    for (int i = 0; i <= VizData::fftSize; ++i)
        feed.pushSample (0.5f);

    feed.timerCallback();
    EXPECT_EQ (a.samples.size(), 1u);
    EXPECT_TRUE (b.samples.empty());
    feed.removeListener (&a);
}

TEST (VizData, TheProcessorFeedsOnlyTheFirstChannelAfterProcessing)
{
    auto p = test::makePrepared();
    test::setParameter (*p, ids::bandLevel (12), 12.0f);
    RecordingListener listener;
    p->getVizData().addListener (&listener);

    juce::AudioBuffer<float> buffer (2, VizData::fftSize + 1);
    test::fillNoise (buffer);
    // The right channel is cleared so that ASSERT_NE below can tell the left channel apart from
    // it.
    buffer.clear (1, 0, buffer.getNumSamples());
    juce::AudioBuffer<float> expected;
    expected.makeCopyOf (buffer);

    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    p->getVizData().timerCallback();

    ASSERT_EQ (listener.samples.size(), 1u);

    for (int i = 0; i < VizData::fftSize; ++i)
    {
        ASSERT_EQ (listener.samples[0][(size_t) i], buffer.getSample (0, i)) << "the processed left channel";
        ASSERT_NE (buffer.getSample (0, i), buffer.getSample (1, i));
    }

    // The copy taken before processing differs from the frame, so the frame holds samples after
    // band 12 was raised.
    EXPECT_NE (listener.samples[0][100], expected.getSample (0, 100)) << "fed after the band stage";
    p->getVizData().removeListener (&listener);
}
