/*
 * Feeds a span of audio through a plug-in in chunks of at most the block size: each chunk is
 * copied into a scratch buffer made at construction, processed in place and copied back.
 */
#include "BlockRenderer.h"

namespace pelmoria::host
{
BlockRenderer::BlockRenderer (juce::AudioProcessor& p, int numChannels, int size)
    : plugin (p),
      channels (numChannels),
      blockSize (std::max (1, size)),
      block (std::max (numChannels, std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels())), std::max (1, size))
{
}

void BlockRenderer::process (juce::AudioBuffer<float>& audio, int startSample, int numSamples)
{
    const int width = block.getNumChannels();
    const int count = std::min (channels, audio.getNumChannels());

    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        const int n = std::min (blockSize, numSamples - pos);
        // This never reallocates, because n never exceeds the allocated size; a final 100-sample
        // chunk at block size 256 only narrows the buffer.
        block.setSize (width, n, false, false, true);
        block.clear();

        for (int c = 0; c < count; ++c)
            block.copyFrom (c, 0, audio, c, startSample + pos, n);

        midi.clear();
        plugin.processBlock (block, midi);

        for (int c = 0; c < count; ++c)
            audio.copyFrom (c, startSample + pos, block, c, 0, n);
    }
}
} // namespace pelmoria::host
