#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace pelmoria
{
/** A peak-hold level feed from the audio thread to whoever shows it: the audio thread
    adds the peak of each block it hears, and the reader takes the highest peak since its
    last look (and whether any sample went over full scale) without either side waiting.
    Levels are measured only while someone reads them: each reading keeps the feed going
    for the next `secondsPerReading` of audio, so without an open editor it costs nothing.
    The window is counted in samples, not blocks, so that it spans the same time at every
    sample rate and block size. */
class LevelMeter
{
public:
    /** Full scale: a sample whose magnitude is above this counts as over. */
    static constexpr float fullScale = 1.0f;

    /** Audio measured after each reading: twenty times the interval of a reader polling
        20 times a second, so that a reader running late still misses nothing. */
    static constexpr double secondsPerReading = 1.0;

    /** Sizes the window for a sample rate. Not concurrent with measuring. */
    void prepare (double sampleRate) noexcept
    {
        samplesPerReading.store (juce::jmax (1, (int) std::ceil (secondsPerReading * sampleRate)), std::memory_order_relaxed);
    }

    /** Audio thread: takes in the peak of the first `numSamples` samples of every channel,
        if someone has read the levels lately. */
    void measure (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        const int left = samplesLeft.load (std::memory_order_relaxed);

        if (left <= 0)
            return;

        samplesLeft.store (left - numSamples, std::memory_order_relaxed);
        float peak = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), numSamples);
            peak = std::max (peak, std::max (-range.getStart(), range.getEnd()));
        }

        add (peak);
    }

    /** Audio thread: takes in one block's peak magnitude. A NaN counts as over. */
    void add (float peak) noexcept
    {
        const bool over = ! (peak <= fullScale);
        peak = over && ! std::isfinite (peak) ? fullScale * 2.0f : peak;

        auto held = heldPeak.load (std::memory_order_relaxed);

        while (peak > held && ! heldPeak.compare_exchange_weak (held, peak, std::memory_order_relaxed))
        {
        }

        if (over)
            wentOver.store (true, std::memory_order_relaxed);
    }

    struct Reading
    {
        float peak = 0.0f; // linear, the highest since the last reading
        bool over = false; // a sample went over full scale since the last reading
    };

    /** Any thread but the audio thread: the peak and overs since the last call, which
        start afresh. */
    Reading take() noexcept
    {
        samplesLeft.store (samplesPerReading.load (std::memory_order_relaxed), std::memory_order_relaxed);
        return { heldPeak.exchange (0.0f, std::memory_order_relaxed), wentOver.exchange (false, std::memory_order_relaxed) };
    }

private:
    std::atomic<int> samplesPerReading { (int) (secondsPerReading * 44100.0) };
    std::atomic<int> samplesLeft { 0 };
    std::atomic<float> heldPeak { 0.0f };
    std::atomic<bool> wentOver { false };
};
} // namespace pelmoria
