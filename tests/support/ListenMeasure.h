#pragma once

// What share of a signal's power lies in a band's region: between the centres of the
// band's neighbours (below the second band's centre for the low shelf, above the
// next-to-last band's for the high shelf).

#include "AliasingMeasure.h"
#include "core/dsp/FrequencyBands.h"

namespace pelmoria::test
{
inline double bandRegionShare (const float* x, int numSamples, double sampleRate, int band)
{
    const int last = ts::dsp::numFrequencyBands - 1;
    const double low = band > 0 ? ts::dsp::frequencyBands[(size_t) band - 1] : 0.0;
    const double high = band < last ? ts::dsp::frequencyBands[(size_t) band + 1] : sampleRate;
    const auto power = blackmanPowerSpectrum (x, numSamples);
    double inside = 0.0, total = 0.0;

    for (size_t k = 1; k < power.size(); ++k)
    {
        const double hz = (double) k * sampleRate / aliasingPoints;
        total += power[k];

        if (hz >= low && hz <= high)
            inside += power[k];
    }

    return inside / std::max (total, 1.0e-300);
}
} // namespace pelmoria::test
