/*
 * Keeps the clipping tally for fixed-point output: the buffer add scans a block for finite samples
 * beyond ±1, the second add merges per-file tallies into a batch summary, and note turns a
 * non-empty tally into the file's message.
 */
#include "FullScale.h"
#include "RenderFile.h"

#include <cmath>

namespace pelmoria::render
{
void FullScale::add (const juce::AudioBuffer<float>& audio, int numSamples)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const auto* samples = audio.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto size = std::abs (samples[i]);

            // Infinite and NaN samples are not counted, so one inf cannot make the peak
            // unprintable; a sample of exactly 1.0 is not counted either.
            if (size > 1.0f && std::isfinite (size))
            {
                ++samplesOver;
                peak = std::max (peak, size);
            }
        }
    }
}

void FullScale::add (const FullScale& other)
{
    samplesOver += other.samplesOver;
    peak = std::max (peak, other.peak);
}

juce::String FullScale::peakText() const
{
    // The floor keeps log10 away from zero, so a peak of 0 gives -200.0 dBFS; a peak of 1.2 gives
    // about +1.6 dBFS.
    const auto decibels = 20.0 * std::log10 (std::max ((double) peak, 1.0e-10));
    return (decibels >= 0.0 ? "+" : "") + juce::String (decibels, 1) + " dBFS";
}

juce::String FullScale::note (bool wav) const
{
    if (! cut())
        return {};

    return plural (samplesOver, "sample") + " cut at full scale, peak " + peakText()
           + ": lower the Output level or write 32-bit float with " + (wav ? "--bits 32" : "--format wav --bits 32");
}
} // namespace pelmoria::render
