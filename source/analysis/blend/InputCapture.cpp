/*
 * Passes armed audio through a ring shared by one writer and one reader. push, on the audio
 * thread, sums each block's channels into the free space that the AbstractFifo grants. pull and
 * clear, on the reader's side, copy out or discard the ready samples. The ring is sized once in
 * the constructor, so neither side allocates.
 */
#include "InputCapture.h"

namespace pelmoria
{
InputCapture::InputCapture() : ring ((size_t) capacity, 0.0f) {}

void InputCapture::push (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (! isArmed())
        return;

    const int channels = buffer.getNumChannels(), samples = buffer.getNumSamples();

    if (channels == 0 || samples == 0)
        return;

    // The fifo grants at most its free space, possibly in two pieces at the ring's end. Of a
    // 512-sample block with 200 free, 312 are dropped.
    const auto scope = fifo.write (samples);
    const auto mix = [&] (int start, int size, int from)
    {
        if (size <= 0)
            return;

        auto* out = ring.data() + start;
        // Channels are summed, not averaged, so two full-scale channels in phase reach 2.0.
        juce::FloatVectorOperations::copy (out, buffer.getReadPointer (0, from), size);

        for (int c = 1; c < channels; ++c)
            juce::FloatVectorOperations::add (out, buffer.getReadPointer (c, from), size);
    };

    mix (scope.startIndex1, scope.blockSize1, 0);
    mix (scope.startIndex2, scope.blockSize2, scope.blockSize1);

    if (const int lost = samples - scope.blockSize1 - scope.blockSize2; lost > 0)
        dropped.fetch_add (lost, std::memory_order_relaxed);
}

int InputCapture::pull (float* destination, int maxSamples) noexcept
{
    const auto scope = fifo.read (std::min (maxSamples, fifo.getNumReady()));

    if (scope.blockSize1 > 0)
        juce::FloatVectorOperations::copy (destination, ring.data() + scope.startIndex1, scope.blockSize1);

    if (scope.blockSize2 > 0)
        juce::FloatVectorOperations::copy (destination + scope.blockSize1, ring.data() + scope.startIndex2, scope.blockSize2);

    return scope.blockSize1 + scope.blockSize2;
}

void InputCapture::clear() noexcept
{
    // Read away, as the reader: safe while the writer goes on.
    while (fifo.getNumReady() > 0)
        fifo.read (fifo.getNumReady());

    dropped.store (0, std::memory_order_relaxed);
}
} // namespace pelmoria
