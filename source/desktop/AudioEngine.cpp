/*
 * Hands one processor between the message thread, which prepares and releases it, and the data
 * thread, which runs blocks, through a single atomic state. The message thread spins in
 * takeProcessor until it can claim the state from idle or unprepared. The data thread enters only
 * by swapping idle for processing, and otherwise copies input to output. A block larger than the
 * prepared one passes through unchanged, and its size is left in requestedBlock for
 * takeBlockRequest.
 */
#include "AudioEngine.h"

#include <thread>

namespace pelmoria::desktop
{
AudioEngine::AudioEngine (juce::AudioProcessor& p) : processor (p)
{
    midi.ensureSize (256);
}

AudioEngine::~AudioEngine()
{
    release();
}

AudioEngine::State AudioEngine::takeProcessor()
{
    for (;;)
    {
        // processing and preparing are never taken here: the loop sleeps and tries again until the
        // data thread has set idle.
        for (auto from : { idle, unprepared })
        {
            int expected = from;

            if (state.compare_exchange_strong (expected, preparing))
                return from;
        }

        // The data thread is inside the processor for one block at most.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

void AudioEngine::prepare (double sampleRate, int largestBlock)
{
    const auto previous = takeProcessor();

    // Only an idle processor was prepared, so only then are its resources released before it is
    // prepared again.
    if (previous == idle)
        processor.releaseResources();

    preparedRate = sampleRate;
    preparedBlock = largestBlock;
    // The buffer is sized before idle is stored, so process never resizes it on the data thread.
    buffer.setSize (numChannels, largestBlock, false, true, false);
    processor.setPlayConfigDetails (numChannels, numChannels, sampleRate, largestBlock);
    processor.setRateAndBufferSizeDetails (sampleRate, largestBlock);
    processor.prepareToPlay (sampleRate, largestBlock);
    state.store (idle);
}

void AudioEngine::release()
{
    if (takeProcessor() == idle)
        processor.releaseResources();

    state.store (unprepared);
}

void AudioEngine::process (const float* const* input, float* const* output, int numSamples) noexcept
{
    int expected = idle;
    bool inside = state.compare_exchange_strong (expected, processing);

    // For example, prepared for 512 and given 1024: idle is restored, 1024 is recorded, and the
    // block passes through.
    if (inside && numSamples > preparedBlock)
    {
        state.store (idle);
        requestedBlock.store (numSamples);
        inside = false;
    }

    if (! inside)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            if (output[channel] != input[channel])
                juce::FloatVectorOperations::copy (output[channel], input[channel], numSamples);

        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    for (int channel = 0; channel < numChannels; ++channel)
        buffer.copyFrom (channel, 0, input[channel], numSamples);

    // A view of the first numSamples of the prepared buffer: no allocation below 32 channels.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);
    processor.processBlock (block, midi);
    midi.clear();

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::copy (output[channel], block.getReadPointer (channel), numSamples);

    state.store (idle);
}
} // namespace pelmoria::desktop
