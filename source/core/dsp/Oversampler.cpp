#include "Oversampler.h"

#include <algorithm>

namespace pelmoria
{
namespace
{
// Stage k works between rate × 2^k and rate × 2^(k+1). Everything up to the host's
// Nyquist frequency survives the later stages; the first decides the audible band.
constexpr double attenuationDb = 90.0;
constexpr double widestPassband = 0.4535; // 20 kHz at 44.1 kHz

// The clipper's rate at least (short of the largest factor): 4 x 44.1 kHz.
constexpr double lowestHigherRate = 176400.0;
} // namespace

int Oversampler::factorForRate (double sampleRate) noexcept
{
    int factor = 1;

    while (factor < (1 << maxStages) && sampleRate * factor < lowestHigherRate)
        factor *= 2;

    return factor;
}

void Oversampler::prepare (double sampleRate, int maxBlockSize, int channels)
{
    const int factor = factorForRate (sampleRate);
    numStages = factor == 8 ? 3 : factor == 4 ? 2 : factor == 2 ? 1 : 0;
    maxBlock = std::max (1, maxBlockSize);
    numChannels = std::max (0, channels);

    for (int k = 0; k < numStages; ++k)
    {
        // The passband as a fraction of the stage's lower rate.
        const double passband = k == 0 ? std::min (widestPassband, 20000.0 / sampleRate)
                                       : 0.5 / (double) (1 << k);
        designs[k].design (passband, attenuationDb);
    }

    pairs.resize ((size_t) (numChannels + 1) / 2);

    for (auto& p : pairs)
        for (int k = 0; k < numStages; ++k)
            p.upStages[k] = p.downStages[k] = designs[k];

    const int paddedChannels = 2 * (int) pairs.size();
    buffers.assign ((size_t) paddedChannels, std::vector<float> ((size_t) (maxBlock * factor), 0.0f));
    scratch.assign ((size_t) paddedChannels, std::vector<float> ((size_t) (maxBlock * factor), 0.0f));
}

void Oversampler::reset() noexcept
{
    for (auto& p : pairs)
        for (int k = 0; k < numStages; ++k)
        {
            p.upStages[k].reset();
            p.downStages[k].reset();
        }
}

void Oversampler::up (const float* const* channels, int n) noexcept
{
    for (size_t p = 0; p < pairs.size(); ++p)
    {
        const size_t c0 = 2 * p, c1 = c0 + 1;
        const bool lone = (int) c1 >= numChannels;

        if (lone)
            std::fill (scratch[c1].begin(), scratch[c1].begin() + n, 0.0f);

        const float* source0 = channels[c0];
        const float* source1 = lone ? scratch[c1].data() : channels[c1];

        if (numStages == 0)
        {
            std::copy (source0, source0 + n, buffers[c0].data());
            std::copy (source1, source1 + n, buffers[c1].data());
            continue;
        }

        // Ping-pong between the two buffers so that the last stage writes into `buffers`.
        const bool odd = numStages % 2 == 1;
        float* target0 = odd ? buffers[c0].data() : scratch[c0].data();
        float* target1 = odd ? buffers[c1].data() : scratch[c1].data();
        float* other0 = odd ? scratch[c0].data() : buffers[c0].data();
        float* other1 = odd ? scratch[c1].data() : buffers[c1].data();

        if (lone && ! odd)
        {
            // The partner's silence is in `scratch`, which the first stage writes: start
            // from a copy of it in the other buffer.
            std::fill (other1, other1 + n, 0.0f);
            source1 = other1;
        }

        for (int k = 0; k < numStages; ++k)
        {
            pairs[p].upStages[k].upsample (source0, source1, target0, target1, n << k);
            source0 = target0;
            source1 = target1;
            std::swap (target0, other0);
            std::swap (target1, other1);
        }
    }
}

void Oversampler::down (float* const* channels, int n) noexcept
{
    for (size_t p = 0; p < pairs.size(); ++p)
    {
        const size_t c0 = 2 * p, c1 = c0 + 1;
        const bool lone = (int) c1 >= numChannels;
        float* data0 = buffers[c0].data();
        float* data1 = buffers[c1].data();
        float* out1 = lone ? scratch[c1].data() : channels[c1];

        if (numStages == 0)
        {
            std::copy (data0, data0 + n, channels[c0]);
            std::copy (data1, data1 + n, out1);
            continue;
        }

        for (int k = numStages - 1; k > 0; --k)
            pairs[p].downStages[k].downsample (data0, data1, data0, data1, n << k); // in place, halving

        pairs[p].downStages[0].downsample (data0, data1, channels[c0], out1, n);
    }
}
} // namespace pelmoria
