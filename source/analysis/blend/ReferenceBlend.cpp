#include "ReferenceBlend.h"

#include "core/dsp/CascadeResponse.h"
#include "core/dsp/FilterBank.h"

#include <cmath>

namespace pelmoria::blend
{
namespace
{
constexpr double pointsPerOctave = 12.0;
constexpr double heardRangeDb = 60.0;

// The weight of a step of 1 dB between neighbouring bands, against 1 dB of error at one
// grid point; and a pull of every band towards 0 dB: slight where the recordings show
// what the band should do, as strong as the smoothness where they show nothing (a band
// there has no reason to move, and must not follow its neighbours off the edge).
constexpr double smoothness = 0.3;
constexpr double pullToZero = 1.0e-3;
constexpr double pullWhereUnheard = 0.3;

bool between (double f, double low, double high) noexcept { return f >= low && f <= high; }

// Mean density over [low, high] Hz of a density per bin, taking each bin as constant
// over its width.
double meanDensity (const std::vector<double>& density, double binWidth, double low, double high)
{
    const int last = (int) density.size() - 1;
    const int first = std::max (0, (int) std::floor (low / binWidth + 0.5));
    const int end = std::min (last, (int) std::floor (high / binWidth + 0.5));
    double sum = 0.0;

    for (int k = first; k <= end; ++k)
    {
        const double from = std::max (low, (k - 0.5) * binWidth);
        const double to = std::min (high, (k + 0.5) * binWidth);

        if (to > from)
            sum += density[(size_t) k] * (to - from);
    }

    return sum / (high - low);
}

// Solves a x = b for a symmetric positive definite matrix (Cholesky); false if it is not.
bool solve (std::vector<double> a, std::vector<double>& b, int n)
{
    for (int j = 0; j < n; ++j)
    {
        double d = a[(size_t) (j * n + j)];

        for (int k = 0; k < j; ++k)
            d -= a[(size_t) (j * n + k)] * a[(size_t) (j * n + k)];

        if (! (d > 0.0))
            return false;

        d = std::sqrt (d);
        a[(size_t) (j * n + j)] = d;

        for (int i = j + 1; i < n; ++i)
        {
            double s = a[(size_t) (i * n + j)];

            for (int k = 0; k < j; ++k)
                s -= a[(size_t) (i * n + k)] * a[(size_t) (j * n + k)];

            a[(size_t) (i * n + j)] = s / d;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        double s = b[(size_t) i];

        for (int k = 0; k < i; ++k)
            s -= a[(size_t) (i * n + k)] * b[(size_t) k];

        b[(size_t) i] = s / a[(size_t) (i * n + i)];
    }

    for (int i = n - 1; i >= 0; --i)
    {
        double s = b[(size_t) i];

        for (int k = i + 1; k < n; ++k)
            s -= a[(size_t) (k * n + i)] * b[(size_t) k];

        b[(size_t) i] = s / a[(size_t) (i * n + i)];
    }

    return true;
}
} // namespace

const std::vector<double>& gridFrequencies()
{
    static const std::vector<double> grid = []
    {
        std::vector<double> f;
        const int steps = (int) std::round (std::log2 (1000.0) * pointsPerOctave);

        for (int i = 0; i <= steps; ++i)
            f.push_back (20.0 * std::pow (1000.0, i / (double) steps));

        return f;
    }();
    return grid;
}

double rmsOver40To16k (const std::vector<double>& difference, const std::vector<bool>& weighed)
{
    const auto& grid = gridFrequencies();
    double sum = 0.0;
    int count = 0;

    for (size_t i = 0; i < grid.size() && i < difference.size(); ++i)
    {
        if (weighed[i] && between (grid[i], 40.0, 16000.0))
        {
            sum += difference[i] * difference[i];
            ++count;
        }
    }

    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

Balance balanceOf (const std::vector<const LongTermSpectrum*>& analyses, const juce::String& what)
{
    const auto& grid = gridFrequencies();
    Balance balance;
    balance.decibels.assign (grid.size(), 0.0);
    balance.heard.assign (grid.size(), false);
    std::vector<double> power (grid.size(), 0.0); // in the third octave around each point
    double lowestRate = 0.0;

    for (const auto* analysis : analyses)
    {
        const auto perBin = analysis->gatedDensity();
        const double seconds = analysis->secondsHeard();

        if (perBin.empty() || seconds <= 0.0)
            continue;

        const double binWidth = analysis->binFrequency (1);
        const double third = std::pow (2.0, 1.0 / 6.0);

        for (size_t i = 0; i < grid.size(); ++i)
            power[i] += seconds * meanDensity (perBin, binWidth, grid[i] / third, grid[i] * third) * grid[i] * (third - 1.0 / third);

        balance.seconds += seconds;
        lowestRate = lowestRate == 0.0 ? analysis->getSampleRate() : std::min (lowestRate, analysis->getSampleRate());
    }

    if (balance.seconds <= 0.0)
    {
        balance.problem = what + " is silent: nothing in it comes within 100 dB of full scale";
        return balance;
    }

    double peak = -1000.0;

    for (size_t i = 0; i < grid.size(); ++i)
    {
        balance.decibels[i] = 10.0 * std::log10 (std::max (power[i] / balance.seconds, 1.0e-30));

        if (grid[i] < 0.475 * lowestRate)
            peak = std::max (peak, balance.decibels[i]);
    }

    int heard = 0, counted = 0;

    for (size_t i = 0; i < grid.size(); ++i)
    {
        balance.heard[i] = grid[i] < 0.475 * lowestRate && balance.decibels[i] > peak - heardRangeDb;

        if (between (grid[i], 40.0, 16000.0))
        {
            ++counted;
            heard += balance.heard[i] ? 1 : 0;
        }
    }

    if (heard * 3 < counted)
        balance.problem = what + " has energy in only " + juce::String (heard) + " of " + juce::String (counted)
                        + " points between 40 Hz and 16 kHz: a single tone or a narrow band has no tonal balance to match";

    return balance;
}

Fit fit (const Balance& reference, const Balance& input, double sampleRate, double amount)
{
    Fit result;

    if (! reference.isUsable() || ! input.isUsable())
    {
        result.problem = ! reference.isUsable() ? reference.problem : input.problem;
        return result;
    }

    const auto& grid = gridFrequencies();
    const size_t points = grid.size();
    std::vector<bool> weighed (points);
    std::vector<double> target (points, 0.0);

    // The difference to make up, without its overall level.
    double mean = 0.0;
    int meanCount = 0;

    for (size_t i = 0; i < points; ++i)
    {
        weighed[i] = reference.heard[i] && input.heard[i] && grid[i] < 0.5 * sampleRate;
        target[i] = reference.decibels[i] - input.decibels[i];

        if (weighed[i] && between (grid[i], 100.0, 10000.0))
        {
            mean += target[i];
            ++meanCount;
        }
    }

    if (meanCount == 0)
    {
        result.problem = "the reference and the input share no energy between 100 Hz and 10 kHz";
        return result;
    }

    mean /= meanCount;

    for (auto& t : target)
        t -= mean;

    // What the input's balance becomes through a response: at each grid point, the
    // third-octave band around it (the grid points two to either side, the outer two at
    // half weight) summed in power, each point with the input's own level there (a
    // third-octave level, so it carries the width in Hz the point stands for). So a
    // response that changes steeply within a band weighs as it does in the audio.
    const auto& in = input.decibels;
    std::vector<std::array<double, 5>> share (points);

    const auto predict = [&] (const std::vector<double>& h, std::vector<double>& out, bool keepShares)
    {
        for (size_t i = 0; i < points; ++i)
        {
            double through = 0.0, plain = 0.0;
            std::array<double, 5> parts {};

            for (int s = -2; s <= 2; ++s)
            {
                const auto j = (size_t) juce::jlimit (0, (int) points - 1, (int) i + s);
                const double c = (s == -2 || s == 2 ? 0.5 : 1.0) * std::pow (10.0, (in[j] - in[i]) / 10.0);
                parts[(size_t) (s + 2)] = c * std::pow (10.0, h[j] / 10.0);
                through += parts[(size_t) (s + 2)];
                plain += c;
            }

            out[i] = 10.0 * std::log10 (through / plain);

            if (keepShares)
                for (auto& part : parts)
                    share[i][(size_t) (&part - parts.data())] = part / through;
        }
    };

    // Gauss-Newton with a damping term (Levenberg-Marquardt). The unknowns are the 24
    // levels and an overall offset: the offset is free, so the levels follow the shape of
    // the difference whatever its level. The bands are in series, so the response in dB
    // is the sum of the bands', and each band's part depends on its own level only.
    const CascadeResponse response (sampleRate);
    constexpr int n = numBands, m = numBands + 1;
    std::array<double, m> x {};

    // How much of the half octave around each band the fit can see.
    std::array<double, n> pull {};

    for (int k = 0; k < n; ++k)
    {
        const double f = ts::dsp::frequencyBands[(size_t) k];
        int near = 0, seen = 0;

        for (size_t i = 0; i < points; ++i)
        {
            if (std::abs (std::log2 (grid[i] / f)) <= 0.25)
            {
                ++near;
                seen += weighed[i] ? 1 : 0;
            }
        }

        pull[(size_t) k] = pullToZero + pullWhereUnheard * (1.0 - (double) seen / std::max (1, near));
    }

    const auto bandColumn = [&] (int band, double level, std::vector<double>& values)
    {
        const float g = FilterBank::gainForLevel ((float) level);

        for (size_t i = 0; i < points; ++i)
            values[i] = grid[i] < 0.5 * sampleRate ? response.bandDecibels (band, g, grid[i]) : 0.0;
    };

    const auto sumOf = [&] (const std::vector<std::vector<double>>& bandDb)
    {
        std::vector<double> h (points, 0.0);

        for (const auto& column : bandDb)
            for (size_t i = 0; i < points; ++i)
                h[i] += column[i];

        return h;
    };

    const auto residuals = [&] (const std::array<double, m>& at, const std::vector<double>& predicted)
    {
        std::vector<double> r (points, 0.0);

        for (size_t i = 0; i < points; ++i)
            if (weighed[i])
                r[i] = predicted[i] + at[(size_t) n] - target[i];

        return r;
    };

    const auto cost = [&] (const std::array<double, m>& at, const std::vector<double>& predicted)
    {
        double c = 0.0;

        for (const auto r : residuals (at, predicted))
            c += r * r;

        for (int k = 0; k < n; ++k)
        {
            c += pull[(size_t) k] * at[(size_t) k] * at[(size_t) k];

            if (k + 1 < n)
                c += smoothness * (at[(size_t) k + 1] - at[(size_t) k]) * (at[(size_t) k + 1] - at[(size_t) k]);
        }

        return c;
    };

    std::vector<std::vector<double>> bandDb ((size_t) n, std::vector<double> (points, 0.0));
    std::vector<std::vector<double>> jacobian ((size_t) m, std::vector<double> (points, 0.0));
    std::vector<double> up (points), down (points), predicted (points);
    predict (sumOf (bandDb), predicted, true);

    for (size_t i = 0; i < points; ++i)
        jacobian[(size_t) n][i] = weighed[i] ? 1.0 : 0.0;

    double currentCost = cost (x, predicted);
    double damping = 1.0e-3;

    for (int iteration = 0; iteration < 60; ++iteration)
    {
        // Each band's derivative at every grid point, then through the band sums.
        constexpr double h = 0.05;

        for (int k = 0; k < n; ++k)
        {
            const double high = std::min ((double) maxLevel, x[(size_t) k] + h);
            const double low = std::max (-(double) maxLevel, x[(size_t) k] - h);
            bandColumn (k, high, up);
            bandColumn (k, low, down);

            for (size_t i = 0; i < points; ++i)
            {
                double d = 0.0;

                if (weighed[i])
                    for (int s = -2; s <= 2; ++s)
                    {
                        const auto j = (size_t) juce::jlimit (0, (int) points - 1, (int) i + s);
                        d += share[i][(size_t) (s + 2)] * (up[j] - down[j]) / (high - low);
                    }

                jacobian[(size_t) k][i] = d;
            }
        }

        // Normal equations of the linearised problem, with the penalties.
        const auto r = residuals (x, predicted);
        std::vector<double> a ((size_t) (m * m), 0.0), g ((size_t) m, 0.0);

        for (int j = 0; j < m; ++j)
        {
            const auto& cj = jacobian[(size_t) j];

            for (size_t i = 0; i < points; ++i)
                g[(size_t) j] += cj[i] * r[i];

            for (int k = j; k < m; ++k)
            {
                const auto& ck = jacobian[(size_t) k];
                double sum = 0.0;

                for (size_t i = 0; i < points; ++i)
                    sum += cj[i] * ck[i];

                a[(size_t) (j * m + k)] = a[(size_t) (k * m + j)] = sum;
            }
        }

        for (int j = 0; j < n; ++j)
        {
            g[(size_t) j] += pull[(size_t) j] * x[(size_t) j];
            a[(size_t) (j * m + j)] += pull[(size_t) j];

            if (j + 1 < n)
            {
                const double step = x[(size_t) j + 1] - x[(size_t) j];
                g[(size_t) j] -= smoothness * step;
                g[(size_t) j + 1] += smoothness * step;
                a[(size_t) (j * m + j)] += smoothness;
                a[(size_t) ((j + 1) * m + j + 1)] += smoothness;
                a[(size_t) (j * m + j + 1)] -= smoothness;
                a[(size_t) ((j + 1) * m + j)] -= smoothness;
            }
        }

        // A band held at a bound that the gradient pushes further out stays there for this
        // step, so the others are solved for without it.
        for (int k = 0; k < n; ++k)
        {
            const double l = x[(size_t) k];

            if ((l <= -maxLevel && g[(size_t) k] > 0.0) || (l >= maxLevel && g[(size_t) k] < 0.0))
            {
                for (int j = 0; j < m; ++j)
                    a[(size_t) (k * m + j)] = a[(size_t) (j * m + k)] = 0.0;

                a[(size_t) (k * m + k)] = 1.0;
                g[(size_t) k] = 0.0;
            }
        }

        bool improved = false, settled = false;

        for (int attempt = 0; attempt < 8 && ! improved; ++attempt)
        {
            auto damped = a;

            for (int j = 0; j < m; ++j)
                damped[(size_t) (j * m + j)] *= 1.0 + damping;

            auto step = g;

            if (! solve (damped, step, m))
            {
                damping *= 10.0;
                continue;
            }

            auto next = x;
            double largest = 0.0;

            for (int k = 0; k < m; ++k)
            {
                next[(size_t) k] = x[(size_t) k] - step[(size_t) k];

                if (k < n)
                    next[(size_t) k] = juce::jlimit (-(double) maxLevel, (double) maxLevel, next[(size_t) k]);

                largest = std::max (largest, std::abs (next[(size_t) k] - x[(size_t) k]));
            }

            auto nextBandDb = bandDb;

            for (int k = 0; k < n; ++k)
                if (next[(size_t) k] != x[(size_t) k])
                    bandColumn (k, next[(size_t) k], nextBandDb[(size_t) k]);

            std::vector<double> nextPredicted (points);
            predict (sumOf (nextBandDb), nextPredicted, false);
            const double nextCost = cost (next, nextPredicted);

            if (nextCost < currentCost)
            {
                improved = true;
                settled = largest < 1.0e-3;
                x = next;
                bandDb = std::move (nextBandDb);
                predict (sumOf (bandDb), predicted, true);
                currentCost = nextCost;
                damping = std::max (1.0e-6, damping * 0.3);
            }
            else
            {
                damping *= 10.0;
            }
        }

        if (! improved || settled)
            break;
    }

    // The levels as the user gets them, scaled by the amount and rounded to the faders'
    // 0.1 dB steps, and what they make of the difference.
    amount = juce::jlimit (0.0, 1.0, amount);

    for (int k = 0; k < n; ++k)
    {
        result.levels[(size_t) k] = (float) (std::round (x[(size_t) k] * amount * 10.0) / 10.0);
        bandColumn (k, result.levels[(size_t) k], bandDb[(size_t) k]);
    }

    result.target = target;
    result.offset = x[(size_t) n];
    result.response.assign (points, 0.0);
    predict (sumOf (bandDb), result.response, false);

    // What is left, as tone: without its own overall level.
    std::vector<double> left (points);
    double leftMean = 0.0;

    for (size_t i = 0; i < points; ++i)
    {
        left[i] = target[i] - result.response[i];

        if (weighed[i] && between (grid[i], 100.0, 10000.0))
            leftMean += left[i] / meanCount;
    }

    for (auto& l : left)
        l -= leftMean;

    result.rmsBefore = rmsOver40To16k (target, weighed);
    result.rmsAfter = rmsOver40To16k (left, weighed);
    return result;
}
} // namespace pelmoria::blend
