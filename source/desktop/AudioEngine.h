#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace pelmoria::desktop
{
/** Runs a processor on a sound server's data thread. The message thread prepares it for a
    rate and a largest block; the data thread calls process() with planar channels and never
    allocates, locks or waits there. While the processor is being prepared, or when a block
    is larger than it was prepared for, the audio passes through unchanged and the block size
    is asked for (takeBlockRequest), so the message thread can prepare it again. */
class AudioEngine
{
public:
    static constexpr int numChannels = 2;

    explicit AudioEngine (juce::AudioProcessor& processor);
    ~AudioEngine();

    /** Message thread. Waits (briefly, without the data thread waiting) until the data thread
        is outside the processor, then prepares it. */
    void prepare (double sampleRate, int largestBlock);

    /** Message thread: the processor leaves the data thread and releases its resources. */
    void release();

    /** Data thread. `input` and `output` hold numChannels channels of numSamples each; they
        may be the same. */
    void process (const float* const* input, float* const* output, int numSamples) noexcept;

    /** Message thread: the block size the data thread asked for since the last call, or 0. */
    int takeBlockRequest() noexcept { return requestedBlock.exchange (0); }

    double getSampleRate() const noexcept { return preparedRate; }
    int getLargestBlock() const noexcept { return preparedBlock; }

private:
    enum State : int { unprepared, idle, processing, preparing };

    /** Message thread: moves from idle or unprepared to preparing, leaving the data thread
        outside the processor. Returns the state it left. */
    State takeProcessor();

    juce::AudioProcessor& processor;
    std::atomic<int> state { unprepared };
    std::atomic<int> requestedBlock { 0 };
    double preparedRate = 0.0;
    int preparedBlock = 0;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace pelmoria::desktop
