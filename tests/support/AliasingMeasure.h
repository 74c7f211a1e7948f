#pragma once

// Aliasing of a saturated sine: the energy below 20 kHz that is not at a harmonic of the
// input, relative to the harmonics' energy below 20 kHz, from the last 65536 samples
// (Blackman window). A bin counts as harmonic within 64 bins of a multiple of the input
// frequency: the window's own leakage beyond that is more than 110 dB down, and the
// aliases of the signals measured here land at least 140 Hz from any harmonic.

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace pelmoria::test
{
inline void fftInPlace (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;

        for (; j & bit; bit >>= 1)
            j ^= bit;

        j ^= bit;

        if (i < j)
            std::swap (a[i], a[j]);
    }

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * M_PI / (double) length;

        for (size_t i = 0; i < n; i += length)
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto w = std::polar (1.0, angle * (double) k);
                const auto u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
    }
}

constexpr int aliasingPoints = 65536;

/** Power spectrum (bins 0..N/2) of the last 65536 samples of `x`, Blackman-windowed. */
inline std::vector<double> blackmanPowerSpectrum (const float* x, int numSamples)
{
    const int n = aliasingPoints;
    std::vector<std::complex<double>> a ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const double t = 2.0 * M_PI * i / (n - 1);
        const double w = 0.42 - 0.5 * std::cos (t) + 0.08 * std::cos (2.0 * t);
        a[(size_t) i] = w * (double) x[numSamples - n + i];
    }

    fftInPlace (a);
    std::vector<double> power ((size_t) n / 2 + 1);

    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (a[k]);

    return power;
}

/** Aliasing in dB of the last 65536 samples of `x`, a sine of `hz` at `sampleRate` through
    a saturator. */
inline double aliasingDb (const float* x, int numSamples, double hz, double sampleRate)
{
    const auto power = blackmanPowerSpectrum (x, numSamples);
    const double binHz = sampleRate / aliasingPoints;
    double harmonic = 0.0, other = 0.0;

    for (size_t k = 1; k < power.size() && (double) k * binHz < 20000.0; ++k)
    {
        const double f = (double) k * binHz;
        const double nearest = std::round (f / hz);
        (nearest >= 1.0 && std::abs (f - nearest * hz) <= 64.0 * binHz ? harmonic : other) += power[k];
    }

    return 10.0 * std::log10 (std::max (other, 1.0e-30) / std::max (harmonic, 1.0e-30));
}
} // namespace pelmoria::test
