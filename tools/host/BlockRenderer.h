#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace pelmoria::host
{
/** Streams audio through a prepared plug-in instance in blocks, as a host's audio thread
    would. The plug-in is handed a buffer as wide as the audio or its widest bus, whichever
    is wider: a plug-in with fixed ports (an LV2 plug-in's) renders the audio in its first
    channels and sees silence in the rest. All buffers are made at construction. */
class BlockRenderer
{
public:
    BlockRenderer (juce::AudioProcessor& plugin, int channels, int blockSize);

    /** Renders `numSamples` samples of `audio` from `startSample` on, in place, in blocks of
        at most the block size. */
    void process (juce::AudioBuffer<float>& audio, int startSample, int numSamples);

private:
    juce::AudioProcessor& plugin;
    const int channels, blockSize;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
};
} // namespace pelmoria::host
