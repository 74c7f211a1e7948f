#pragma once

#include <array>
#include <cmath>

namespace ts::dsp
{
/** Number of bands of the graphic equaliser. */
inline constexpr int numFrequencyBands = 24;

/** The 24 band frequencies in Hz: 20 Hz to 20 kHz, evenly spaced on a log axis
    (20 * 1000^(k/23) for band index k), stored in single precision. */
inline const std::array<float, numFrequencyBands> frequencyBands = []
{
    std::array<float, numFrequencyBands> bands {};

    for (int k = 0; k < numFrequencyBands; ++k)
        bands[(size_t) k] = (float) (20.0 * std::pow (1000.0, k / double (numFrequencyBands - 1)));

    return bands;
}();
} // namespace ts::dsp
