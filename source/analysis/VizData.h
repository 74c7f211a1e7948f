#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <array>
#include <algorithm>
#include <atomic>
#include <vector>

namespace pelmoria
{
/** Carries the processed first channel from the audio thread to the message thread in
    frames of 1024 samples and turns each frame into a 1024-bin magnitude spectrum there.

    The audio thread only stores samples; a full FIFO is handed over with the next sample
    when the previous frame has been consumed, and dropped otherwise. A timer on the
    message thread serves the listeners: first the time-domain frame, then the spectrum. */
class VizData : private juce::Timer
{
public:
    static constexpr int fftOrder = 10;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int timerIntervalMs = 41;

    using Frame = std::array<float, 2 * fftSize>;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The time-domain frame: samples 0..1023, zeros after. Message thread. */
        virtual void prepareVisualization (const Frame& frame) = 0;
        /** The magnitudes of bins 0..1023, zeros after. Message thread. */
        virtual void renderVisualization (const Frame& frame) = 0;
    };

    VizData();
    ~VizData() override;

    /** Audio thread: one sample of channel 0. Never allocates, locks or waits. */
    void pushSample (float sample) noexcept
    {
        if (fifoIndex == fftSize)
            handOver();

        fifo[(size_t) fifoIndex++] = sample;
    }

    /** Audio thread: a run of samples, exactly as pushing them one by one. */
    void pushSamples (const float* samples, int numSamples) noexcept
    {
        while (numSamples > 0)
        {
            if (fifoIndex == fftSize)
                handOver();

            const int chunk = std::min (numSamples, fftSize - fifoIndex);
            std::copy (samples, samples + chunk, fifo.begin() + fifoIndex);
            fifoIndex += chunk;
            samples += chunk;
            numSamples -= chunk;
        }
    }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Serves a waiting frame to the listeners; the timer calls this every 41 ms. */
    void timerCallback() override;

    bool isFrameWaiting() const noexcept { return nextFFTBlockReady.load (std::memory_order_acquire); }

private:
    /** The FIFO is full and another sample has come: hand it over unless the last frame
        is still waiting, and start again from the beginning either way. */
    void handOver() noexcept
    {
        if (! nextFFTBlockReady.load (std::memory_order_acquire))
        {
            std::copy (fifo.begin(), fifo.end(), fftData.begin());
            std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
            nextFFTBlockReady.store (true, std::memory_order_release);
        }

        fifoIndex = 0;
    }

    juce::dsp::FFT fft { fftOrder };
    std::array<float, fftSize> fifo {};
    Frame fftData {};
    int fifoIndex = 0;
    std::atomic<bool> nextFFTBlockReady { false };
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VizData)
};
} // namespace pelmoria
