#include "LongTermSpectrum.h"

#include <cmath>
#include <limits>

namespace pelmoria
{
namespace
{
constexpr int hop = LongTermSpectrum::frameSize / 2;
constexpr int numLevels = 141; // silenceDecibels .. +40 dB
} // namespace

LongTermSpectrum::LongTermSpectrum (double rate)
    : sampleRate (rate),
      window ((size_t) frameSize),
      pending ((size_t) frameSize),
      windowed ((size_t) frameSize),
      framePower ((size_t) frameSize / 2 + 1),
      levels ((size_t) numLevels)
{
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / frameSize));
}

void LongTermSpectrum::add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int channels = buffer.getNumChannels();

    if (channels == 0)
        return;

    // Summed to mid a slice at a time, in space kept from call to call.
    constexpr int slice = 16384;
    mid.resize ((size_t) slice);

    for (int done = 0; done < numSamples; done += slice)
    {
        const int n = std::min (slice, numSamples - done);
        std::fill (mid.begin(), mid.begin() + n, 0.0f);

        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::add (mid.data(), buffer.getReadPointer (c, startSample + done), n);

        add (mid.data(), n);
    }
}

void LongTermSpectrum::add (const float* samples, int numSamples)
{
    while (numSamples > 0)
    {
        const int n = std::min (numSamples, frameSize - pendingCount);
        std::copy (samples, samples + n, pending.begin() + pendingCount);
        pendingCount += n;
        samples += n;
        numSamples -= n;

        if (pendingCount == frameSize)
        {
            analyseFrame();
            std::copy (pending.begin() + hop, pending.end(), pending.begin());
            pendingCount = frameSize - hop;
        }
    }
}

void LongTermSpectrum::endOfRecording() noexcept
{
    pendingCount = 0;
}

void LongTermSpectrum::analyseFrame()
{
    // A frame counts at the level of its quietest quarter: one that runs from a loud
    // passage into a quiet one is judged by the quiet part, so the quiet part's spectrum
    // cannot slip in with it.
    constexpr int quarter = frameSize / 4;
    double quietest = std::numeric_limits<double>::max();

    for (int q = 0; q < 4; ++q)
    {
        double sum = 0.0;

        for (int i = q * quarter; i < (q + 1) * quarter; ++i)
        {
            const float x = pending[(size_t) i];

            if (! std::isfinite (x))
                return; // a damaged frame says nothing about the balance

            sum += (double) x * x;
            windowed[(size_t) i] = x * window[(size_t) i];
        }

        quietest = std::min (quietest, sum / quarter);
    }

    const double levelDb = 10.0 * std::log10 (std::max (quietest, 1.0e-30));

    if (levelDb < silenceDecibels)
        return;

    const int index = std::min (numLevels - 1, (int) std::floor (levelDb - silenceDecibels));
    auto& level = levels[(size_t) index];

    if (level.power.empty())
        level.power.assign (framePower.size(), 0.0);

    fft.powerSpectrum (windowed.data(), framePower.data());

    for (size_t k = 0; k < framePower.size(); ++k)
        level.power[k] += framePower[k];

    ++level.frames;
    ++framesCounted;
}

double LongTermSpectrum::secondsHeard() const noexcept
{
    return framesCounted == 0 ? 0.0 : ((framesCounted - 1) * (double) hop + frameSize) / sampleRate;
}

std::vector<double> LongTermSpectrum::gatedDensity() const
{
    if (framesCounted == 0)
        return {};

    // The loudest passages: the level that only 5 % of the counted frames exceed.
    int loudest = numLevels - 1, above = 0;

    for (; loudest > 0; --loudest)
    {
        above += levels[(size_t) loudest].frames;

        if (above * 20 >= framesCounted)
            break;
    }

    const int lowest = std::max (0, loudest - (int) gateDecibels);
    std::vector<double> density ((size_t) frameSize / 2 + 1, 0.0);
    int frames = 0;

    for (int i = lowest; i < numLevels; ++i)
    {
        const auto& level = levels[(size_t) i];

        if (level.frames == 0)
            continue;

        for (size_t k = 0; k < density.size(); ++k)
            density[k] += level.power[k];

        frames += level.frames;
    }

    // Per frame and per Hz (the window's own factor is the same for every analysis), so
    // recordings at different rates compare.
    const double scale = 1.0 / (frames * (frameSize * 0.25) * (frameSize * 0.25)) * (frameSize / sampleRate);

    for (auto& d : density)
        d *= scale;

    return density;
}
} // namespace pelmoria
