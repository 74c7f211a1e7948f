#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace pelmoria
{
/** Hands what the plug-in hears from the audio thread to an analysis on another thread:
    while armed, every block's channels are summed to mid into a lock-free ring (one
    writer, one reader). The audio thread never allocates, locks or waits here; when the
    reader falls behind, samples that do not fit are dropped and counted. */
class InputCapture
{
public:
    /** About five seconds at 48 kHz. */
    static constexpr int capacity = 1 << 18;

    InputCapture();

    void arm (bool shouldListen) noexcept { armed.store (shouldListen, std::memory_order_release); }
    bool isArmed() const noexcept { return armed.load (std::memory_order_acquire); }

    /** Audio thread: takes in a block while armed. */
    void push (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Reader: moves up to `maxSamples` samples into `destination`; returns how many. */
    int pull (float* destination, int maxSamples) noexcept;

    /** Reader: throws away what is waiting. */
    void clear() noexcept;

    juce::int64 droppedSamples() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    juce::AbstractFifo fifo { capacity };
    std::vector<float> ring;
    std::atomic<bool> armed { false };
    std::atomic<juce::int64> dropped { 0 };
};
} // namespace pelmoria
