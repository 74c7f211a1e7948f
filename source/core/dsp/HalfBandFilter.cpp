/*
 * Designs and runs the two-channel polyphase half-band filter. `design` turns the passband into a
 * transition width, picks an odd elliptic order for the attenuation, rounds the sections per
 * branch (`rows`) up and caps them at `maxRows`, then fills each row's four lanes. `upsample` and
 * `downsample` turn the runtime `rows` into a compile-time count through `forRows`. `Sections`
 * then keeps every row's coefficients and state in locals for a block and writes the state back at
 * its end. `magnitudeAt` evaluates the same rows analytically, and `design` must run before
 * filtering.
 */
#include "HalfBandFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <type_traits>

namespace pelmoria
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The elliptic half-band design: the modulus k and nome q of a transition band of
// `transition` (a fraction of the higher rate) centred on its quarter.
void transitionParameters (double transition, double& k, double& q) noexcept
{
    // With transition 0.1, tan(0.8·pi/4) is about 0.727, so k is about 0.528; k stays between 0
    // and 1 over the clamped range.
    k = std::tan ((1.0 - transition * 2.0) * pi / 4.0);
    k *= k;
    const double kk = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kk) / (1.0 + kk);
    const double e4 = e * e * e * e;
    q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
}

// q lies between 0 and 1, so its log is negative and a deeper attenuation (smaller a) yields a
// larger order.
int orderFor (double attenuationDb, double q) noexcept
{
    const double power = std::pow (10.0, -attenuationDb / 10.0);
    const double a = power / (1.0 - power);
    auto order = (int) std::ceil (std::log (a * a / 16.0) / std::log (q));

    // An even result is bumped to the next odd order, e.g. 8 becomes 9.
    if ((order & 1) == 0)
        ++order;

    return std::max (order, 3);
}

// Both series stop after 64 terms or once a term falls below 1e-100; w is then mapped to the
// allpass coefficient (1 - x) / (1 + x).
double coefficient (int index, double k, double q, int order) noexcept
{
    const int c = index + 1;
    double numerator = 0.0, denominator = 0.0;

    for (int i = 0, sign = 1; i < 64; ++i, sign = -sign)
    {
        const double term = std::pow (q, (double) (i * (i + 1))) * std::sin ((2 * i + 1) * c * pi / order) * sign;
        numerator += term;

        if (std::abs (term) < 1.0e-100)
            break;
    }

    for (int i = 1, sign = -1; i < 64; ++i, sign = -sign)
    {
        const double term = std::pow (q, (double) (i * i)) * std::cos (2 * i * c * pi / order) * sign;
        denominator += term;

        if (std::abs (term) < 1.0e-100)
            break;
    }

    const double w = numerator * std::pow (q, 0.25) / (denominator + 0.5);
    const double w2 = w * w;
    const double x = std::sqrt ((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
    return (1.0 - x) / (1.0 + x);
}
} // namespace

void HalfBandFilter::design (double passband, double attenuationDb) noexcept
{
    // The transition band runs from the passband's edge to its mirror image, its width a
    // fraction of the higher rate. The count of sections is made even, one row of two.
    const double transition = std::clamp (0.5 - passband, 1.0e-3, 0.49);
    double k = 0.0, q = 0.0;
    transitionParameters (transition, k, q);
    // The order is recomputed from the rounded rows, so it can exceed orderFor's: order 11 gives
    // wanted 5, rows 3, order 13.
    const int wanted = (orderFor (attenuationDb, q) - 1) / 2;
    rows = std::clamp ((wanted + 1) / 2, 1, maxRows);
    const int count = 2 * rows, order = 2 * count + 1;

    // Coefficient indices alternate between branches, even to branch 0 and odd to branch 1, and
    // each pair is copied into both channels' lanes.
    for (int r = 0; r < maxRows; ++r)
    {
        const auto a0 = r < rows ? (float) coefficient (2 * r, k, q, order) : 0.0f;
        const auto a1 = r < rows ? (float) coefficient (2 * r + 1, k, q, order) : 0.0f;
        coefficients[(size_t) r] = Lanes { a0, a1, a0, a1 };
    }

    reset();
}

void HalfBandFilter::reset() noexcept
{
    // Also clears the odd samples that downsample carries from one block into the next.
    lastIn.fill (Lanes {});
    lastOut.fill (Lanes {});
    previousOdd[0] = previousOdd[1] = 0.0f;
}

namespace
{
using Lanes = HalfBandFilter::Lanes;

// One sample through `Rows` rows of sections, y = (x[n-1] + a x[n]) - a y[n-1]; the state
// is held in registers over a block.
template <int Rows>
struct Sections
{
    static constexpr size_t count = (size_t) Rows;
    Lanes a[count], x1[count], y1[count];

    Sections (const Lanes* c, const Lanes* in, const Lanes* out) noexcept
    {
        for (size_t r = 0; r < count; ++r)
        {
            a[r] = c[r];
            x1[r] = in[r];
            y1[r] = out[r];
        }
    }

    void store (Lanes* in, Lanes* out) const noexcept
    {
        for (size_t r = 0; r < count; ++r)
        {
            in[r] = x1[r];
            out[r] = y1[r];
        }
    }

    inline Lanes run (Lanes v) noexcept
    {
        for (size_t r = 0; r < count; ++r)
        {
            // An allpass in z^-2 at the higher rate is first order at the lower one, so one step
            // per lower-rate sample; each row's output feeds the next row.
            const Lanes y = (x1[r] + a[r] * v) - a[r] * y1[r];
            x1[r] = v;
            y1[r] = y;
            v = y;
        }

        return v;
    }
};

template <int Rows>
void upsampleRows (const Lanes* c, Lanes* lastIn, Lanes* lastOut,
                   const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    Sections<Rows> s (c, lastIn, lastOut);

    for (int i = 0; i < n; ++i)
    {
        // Each input sample feeds both branches; branch 0 yields the even output sample and branch
        // 1 the odd one.
        const Lanes y = s.run (Lanes { in0[i], in0[i], in1[i], in1[i] });
        out0[2 * i] = y[0];
        out0[2 * i + 1] = y[1];
        out1[2 * i] = y[2];
        out1[2 * i + 1] = y[3];
    }

    s.store (lastIn, lastOut);
}

template <int Rows>
void downsampleRows (const Lanes* c, Lanes* lastIn, Lanes* lastOut, float* previousOdd,
                     const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    // Branch 1 takes the odd sample of the pair before.
    Sections<Rows> s (c, lastIn, lastOut);
    float odd0 = previousOdd[0], odd1 = previousOdd[1];

    for (int i = 0; i < n; ++i)
    {
        // Branch 1 gets the previous pair's odd sample, the one-sample delay between branches.
        // Pair i is read before out[i] is written and later pairs sit at higher indices, so
        // in-place use works.
        const Lanes v { in0[2 * i], odd0, in1[2 * i], odd1 };
        odd0 = in0[2 * i + 1];
        odd1 = in1[2 * i + 1];
        const Lanes y = s.run (v);
        out0[i] = 0.5f * (y[0] + y[1]);
        out1[i] = 0.5f * (y[2] + y[3]);
    }

    previousOdd[0] = odd0;
    previousOdd[1] = odd1;
    s.store (lastIn, lastOut);
}

template <typename Function>
void forRows (int rows, Function&& f) noexcept
{
    // The count becomes a template argument, so `Sections` sizes its arrays at compile time; any
    // value outside 1 to 7 runs 8 rows.
    switch (rows)
    {
        case 1: f (std::integral_constant<int, 1>()); break;
        case 2: f (std::integral_constant<int, 2>()); break;
        case 3: f (std::integral_constant<int, 3>()); break;
        case 4: f (std::integral_constant<int, 4>()); break;
        case 5: f (std::integral_constant<int, 5>()); break;
        case 6: f (std::integral_constant<int, 6>()); break;
        case 7: f (std::integral_constant<int, 7>()); break;
        default: f (std::integral_constant<int, 8>()); break;
    }
}
} // namespace

void HalfBandFilter::upsample (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    forRows (rows, [&] (auto r)
    {
        upsampleRows<decltype (r)::value> (coefficients.data(), lastIn.data(), lastOut.data(), in0, in1, out0, out1, n);
    });
}

void HalfBandFilter::downsample (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    forRows (rows, [&] (auto r)
    {
        downsampleRows<decltype (r)::value> (coefficients.data(), lastIn.data(), lastOut.data(), previousOdd,
                                             in0, in1, out0, out1, n);
    });
}

double HalfBandFilter::magnitudeAt (double frequency) const noexcept
{
    // At frequency 0.25, a quarter of the higher rate, z1 is -i.
    const auto z1 = std::polar (1.0, -2.0 * pi * frequency); // z^-1 at the higher rate
    const auto z2 = z1 * z1;
    std::complex<double> branch[2] = { 1.0, 1.0 };

    for (int r = 0; r < rows; ++r)
        for (int b = 0; b < 2; ++b)
        {
            const double a = coefficients[(size_t) r][b];
            branch[b] *= (a + z2) / (1.0 + a * z2);
        }

    // At DC every section is (a + 1) / (1 + a) = 1, so the average of the two branches is exactly
    // 1.
    return std::abs (0.5 * (branch[0] + z1 * branch[1]));
}
} // namespace pelmoria
