#pragma once

#include <complex>
#include <vector>

namespace pelmoria
{
/** The power spectrum of a real frame by a radix-2 FFT: the frame's N samples are taken as
    N/2 complex ones, transformed, and split into the spectrum of the real frame. Plain
    code with its tables made once, so an analysis needs nothing beyond the core library.
    One object serves one thread at a time (it keeps its scratch space). */
class RealFft
{
public:
    /** A transform of 2^order samples (order 2 to 16). */
    explicit RealFft (int order);

    int getSize() const noexcept { return size; }

    /** |X[k]|^2 for k = 0 .. N/2 of a frame of N samples into `power` (N/2 + 1 values). */
    void powerSpectrum (const float* frame, double* power) noexcept;

private:
    int size, half;
    std::vector<std::complex<double>> twiddles, splits, scratch;
    std::vector<int> bitReversed;
};
} // namespace pelmoria
