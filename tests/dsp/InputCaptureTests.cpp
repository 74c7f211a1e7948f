/*
 * Tests a capture that, only while armed, stores the mid of each pushed block in a ring of fixed
 * capacity; the first test shows that mid to be left plus right. pull drains the ring into a
 * caller's array and returns how many samples it took. Samples that do not fit are dropped and
 * counted in droppedSamples, and clear empties the ring and resets that count. The last test runs
 * one pushing thread against one pulling thread.
 */
#include "analysis/blend/InputCapture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pelmoria;

// Left holds the index and right holds 1000, so each captured sample is their sum: samples 5 and
// 105 both read 1005, because the block was pushed twice.
TEST (InputCapture, TakesTheMidOfEveryBlockOnlyWhileArmed)
{
    InputCapture capture;
    juce::AudioBuffer<float> block (2, 100);

    for (int i = 0; i < 100; ++i)
    {
        block.setSample (0, i, (float) i);
        block.setSample (1, i, 1000.0f);
    }

    capture.push (block);
    std::vector<float> out (1000);
    EXPECT_EQ (capture.pull (out.data(), 1000), 0) << "nothing while not armed";

    capture.arm (true);
    capture.push (block);
    capture.push (block);
    ASSERT_EQ (capture.pull (out.data(), 1000), 200);

    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (out[(size_t) i], (float) (i % 100) + 1000.0f) << i;
}

TEST (InputCapture, DropsWhatDoesNotFitAndCountsIt)
{
    InputCapture capture;
    capture.arm (true);
    juce::AudioBuffer<float> block (1, 4096);
    block.clear();
    const int blocks = InputCapture::capacity / 4096 + 3;

    for (int b = 0; b < blocks; ++b)
        capture.push (block);

    EXPECT_GT (capture.droppedSamples(), 0);
    std::vector<float> out (InputCapture::capacity);
    // An overfilled ring gives back capacity - 1 samples, so one slot always stays empty.
    EXPECT_EQ (capture.pull (out.data(), (int) out.size()), InputCapture::capacity - 1);

    capture.push (block);
    capture.clear();
    EXPECT_EQ (capture.pull (out.data(), 10), 0) << "cleared";
    EXPECT_EQ (capture.droppedSamples(), 0);
}

TEST (InputCapture, OneWriterOneReaderLoseNothing)
{
    InputCapture capture;
    capture.arm (true);
    constexpr int total = 1 << 20, size = 256;
    std::atomic<int> consumed { 0 };
    std::vector<float> received;
    received.reserve ((size_t) total);

    std::thread reader ([&]
    {
        std::vector<float> chunk (4096);

        while ((int) received.size() < total)
        {
            const int n = capture.pull (chunk.data(), (int) chunk.size());
            received.insert (received.end(), chunk.begin(), chunk.begin() + n);
            consumed.store ((int) received.size());

            if (n == 0)
                std::this_thread::yield();
        }
    });

    // The writer never runs more than half the ring ahead of the reader, so nothing may be
    // dropped: what arrives is exactly what went in, in order.
    juce::AudioBuffer<float> block (1, size);

    for (int start = 0; start < total; start += size)
    {
        for (int i = 0; i < size; ++i)
            block.setSample (0, i, (float) ((start + i) % 65536));

        while (start - consumed.load() > InputCapture::capacity / 2)
            std::this_thread::yield();

        capture.push (block);
    }

    reader.join();
    ASSERT_EQ (capture.droppedSamples(), 0);
    ASSERT_EQ (received.size(), (size_t) total);

    for (int i = 0; i < total; ++i)
        ASSERT_EQ (received[(size_t) i], (float) (i % 65536)) << i;
}
