#include "RealFft.h"

#include <algorithm>
#include <cmath>

namespace pelmoria
{
RealFft::RealFft (int order)
    : size (1 << std::clamp (order, 2, 16)),
      half (size / 2),
      twiddles ((size_t) half / 2),
      splits ((size_t) half + 1),
      scratch ((size_t) half),
      bitReversed ((size_t) half)
{
    const double pi = 3.14159265358979323846;

    for (int k = 0; k < half / 2; ++k)
        twiddles[(size_t) k] = std::polar (1.0, -2.0 * pi * k / half);

    for (int k = 0; k <= half; ++k)
        splits[(size_t) k] = std::polar (1.0, -2.0 * pi * k / size);

    int bits = 0;

    while ((1 << bits) < half)
        ++bits;

    for (int i = 0; i < half; ++i)
    {
        int r = 0;

        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);

        bitReversed[(size_t) i] = r;
    }
}

void RealFft::powerSpectrum (const float* frame, double* power) noexcept
{
    auto* a = scratch.data();

    // Even samples as the real parts, odd ones as the imaginary parts, in bit-reversed order.
    for (int i = 0; i < half; ++i)
        a[bitReversed[(size_t) i]] = { (double) frame[2 * i], (double) frame[2 * i + 1] };

    for (int length = 2; length <= half; length <<= 1)
    {
        const int step = half / length, middle = length / 2;

        for (int start = 0; start < half; start += length)
        {
            for (int j = 0; j < middle; ++j)
            {
                const auto u = a[start + j];
                const auto v = a[start + j + middle] * twiddles[(size_t) (j * step)];
                a[start + j] = u + v;
                a[start + j + middle] = u - v;
            }
        }
    }

    // X[k] = E[k] + e^(-2 pi i k / N) O[k], where E and O are the transforms of the even
    // and odd samples, recovered from Z[k] and the conjugate of Z[N/2 - k].
    for (int k = 0; k <= half; ++k)
    {
        const auto z = a[k % half];
        const auto zc = std::conj (a[(half - k) % half]);
        const auto even = 0.5 * (z + zc);
        const auto odd = std::complex<double> (0.0, -0.5) * (z - zc);
        power[k] = std::norm (even + splits[(size_t) k] * odd);
    }
}
} // namespace pelmoria
