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

namespace
{
using Curve = std::vector<double>; // one value per grid point

// The unknowns of the fit: the 24 levels, then an overall offset.
constexpr int offsetIndex = numBands;
constexpr int numUnknowns = numBands + 1;
using Unknowns = std::array<double, numUnknowns>;

constexpr double levelBound = maxLevel;

// The search: at most this many steps, each with at most this many tries at a damping;
// a step that moves no unknown further than `settledMove` dB ends it. Derivatives are
// taken over `derivativeStep` dB to either side of a level.
constexpr int maxIterations = 60;
constexpr int maxAttempts = 8;
constexpr double firstDamping = 1.0e-3, leastDamping = 1.0e-6;
constexpr double settledMove = 1.0e-3;
constexpr double derivativeStep = 0.05;

bool belowHalf (double frequency, double sampleRate) noexcept { return frequency < 0.5 * sampleRate; }
bool inLevelRange (double frequency) noexcept { return between (frequency, 100.0, 10000.0); }

Fit failed (const juce::String& problem)
{
    Fit result;
    result.problem = problem;
    return result;
}

// The difference to make up, reference minus input per grid point, without its overall
// level (the mean over 100 Hz - 10 kHz); and where it is weighed: where both recordings
// have energy, below half the sample rate.
struct Difference
{
    Curve target;
    std::vector<bool> weighed;
    int levelPoints = 0; // weighed points between 100 Hz and 10 kHz; none, and there is nothing to fit
};

Difference differenceToMakeUp (const Balance& reference, const Balance& input, double sampleRate)
{
    const auto& grid = gridFrequencies();
    Difference d { Curve (grid.size(), 0.0), std::vector<bool> (grid.size()), 0 };
    double mean = 0.0;

    for (size_t i = 0; i < grid.size(); ++i)
    {
        d.weighed[i] = reference.heard[i] && input.heard[i] && belowHalf (grid[i], sampleRate);
        d.target[i] = reference.decibels[i] - input.decibels[i];

        if (d.weighed[i] && inLevelRange (grid[i]))
        {
            mean += d.target[i];
            ++d.levelPoints;
        }
    }

    if (d.levelPoints > 0)
    {
        mean /= d.levelPoints;

        for (auto& t : d.target)
            t -= mean;
    }

    return d;
}

// What a response leaves of the difference, as tone: without its own overall level.
Curve toneLeft (const Difference& difference, const Curve& response)
{
    const auto& grid = gridFrequencies();
    Curve left (grid.size());
    double leftMean = 0.0;

    for (size_t i = 0; i < grid.size(); ++i)
    {
        left[i] = difference.target[i] - response[i];

        if (difference.weighed[i] && inLevelRange (grid[i]))
            leftMean += left[i] / difference.levelPoints;
    }

    for (auto& l : left)
        l -= leftMean;

    return left;
}

// How strongly each band is pulled towards 0 dB, by how much of the half octave around it
// the fit can see.
std::array<double, numBands> pullsTowardsZero (const std::vector<bool>& weighed)
{
    const auto& grid = gridFrequencies();
    std::array<double, numBands> pull {};

    for (int k = 0; k < numBands; ++k)
    {
        const double f = ts::dsp::frequencyBands[(size_t) k];
        int near = 0, seen = 0;

        for (size_t i = 0; i < grid.size(); ++i)
        {
            if (std::abs (std::log2 (grid[i] / f)) <= 0.25)
            {
                ++near;
                seen += weighed[i] ? 1 : 0;
            }
        }

        pull[(size_t) k] = pullToZero + pullWhereUnheard * (1.0 - (double) seen / std::max (1, near));
    }

    return pull;
}

// What the input's balance becomes through a response: at each grid point, the
// third-octave band around it (the grid points two to either side, the outer two at
// half weight) summed in power, each point with the input's own level there (a
// third-octave level, so it carries the width in Hz the point stands for). So a
// response that changes steeply within a band weighs as it does in the audio.
class InputThrough
{
public:
    explicit InputThrough (const Curve& inputDecibels) : in (inputDecibels), shares (in.size()) {}

    // How much the input's balance changes per grid point through `response` (dB per
    // grid point).
    Curve balanceThrough (const Curve& response) const { return balance (response, nullptr); }

    // The same, keeping each neighbour's share of the power at each point for slopeAt().
    Curve balanceKeepingShares (const Curve& response) { return balance (response, &shares); }

    // How the balance at point `i` moves per dB as a response moves from `down` to `up`
    // over `width` dB, by the shares kept last.
    double slopeAt (size_t i, const Curve& up, const Curve& down, double width) const
    {
        double d = 0.0;

        for (int s = -reach; s <= reach; ++s)
        {
            const auto j = neighbour (i, s);
            d += shares[i][(size_t) (s + reach)] * (up[j] - down[j]) / width;
        }

        return d;
    }

private:
    static constexpr int reach = 2; // grid points to either side in a third octave
    using Shares = std::array<double, 2 * reach + 1>;

    size_t neighbour (size_t i, int s) const { return (size_t) juce::jlimit (0, (int) in.size() - 1, (int) i + s); }

    Curve balance (const Curve& response, std::vector<Shares>* keep) const
    {
        Curve out (in.size());

        for (size_t i = 0; i < in.size(); ++i)
        {
            double through = 0.0, plain = 0.0;
            Shares parts {};

            for (int s = -reach; s <= reach; ++s)
            {
                const auto j = neighbour (i, s);
                const double c = (std::abs (s) == reach ? 0.5 : 1.0) * std::pow (10.0, (in[j] - in[i]) / 10.0);
                parts[(size_t) (s + reach)] = c * std::pow (10.0, response[j] / 10.0);
                through += parts[(size_t) (s + reach)];
                plain += c;
            }

            out[i] = 10.0 * std::log10 (through / plain);

            if (keep != nullptr)
                for (size_t p = 0; p < parts.size(); ++p)
                    (*keep)[i][p] = parts[p] / through;
        }

        return out;
    }

    const Curve& in;
    std::vector<Shares> shares;
};

// Each band's own response in dB at every grid point (nothing at or above half the sample
// rate), and the stage's: the bands are in series, so its response in dB is their sum.
class BandResponses
{
public:
    explicit BandResponses (double sampleRate) : cascade (sampleRate) {}

    Curve of (int band, double level) const
    {
        const auto& grid = gridFrequencies();
        const float gain = FilterBank::gainForLevel ((float) level);
        Curve values (grid.size());

        for (size_t i = 0; i < grid.size(); ++i)
            values[i] = belowHalf (grid[i], cascade.getSampleRate()) ? cascade.bandDecibels (band, gain, grid[i]) : 0.0;

        return values;
    }

    static Curve sum (const std::vector<Curve>& bands)
    {
        Curve total (gridFrequencies().size(), 0.0);

        for (const auto& band : bands)
            for (size_t i = 0; i < total.size(); ++i)
                total[i] += band[i];

        return total;
    }

private:
    CascadeResponse cascade;
};

double dot (const Curve& a, const Curve& b)
{
    double sum = 0.0;

    for (size_t i = 0; i < a.size(); ++i)
        sum += a[i] * b[i];

    return sum;
}

// The normal equations of the linearised problem, a step = g, over all the unknowns.
struct NormalEquations
{
    std::vector<double> a = std::vector<double> ((size_t) (numUnknowns * numUnknowns), 0.0);
    std::vector<double> g = std::vector<double> ((size_t) numUnknowns, 0.0);

    double& at (int row, int column) { return a[(size_t) (row * numUnknowns + column)]; }
};

// Gauss-Newton with a damping term (Levenberg-Marquardt) on the levels and the offset. The
// offset is free, so the levels follow the shape of the difference whatever its level. Each
// band's part of the response depends on its own level only. The cost is the squared
// error at the weighed points, plus each band's pull towards 0 dB and the smoothness
// penalty on the steps between neighbours.
class LevelSolver
{
public:
    LevelSolver (const Balance& inputBalance, const Difference& toMakeUp, double sampleRate)
        : difference (toMakeUp), input (inputBalance.decibels), bands (sampleRate), pull (pullsTowardsZero (toMakeUp.weighed))
    {
        const auto points = difference.target.size();
        bandDb.assign ((size_t) numBands, Curve (points, 0.0));
        jacobian.assign ((size_t) numUnknowns, Curve (points, 0.0));
        predicted = input.balanceKeepingShares (BandResponses::sum (bandDb));

        for (size_t i = 0; i < points; ++i)
            jacobian[(size_t) offsetIndex][i] = difference.weighed[i] ? 1.0 : 0.0;

        currentCost = cost (x, predicted);
    }

    // The levels (within ±16 dB) and the offset the search settles on.
    Unknowns search()
    {
        for (int iteration = 0; iteration < maxIterations; ++iteration)
            if (! iterate())
                break;

        return x;
    }

    // The levels as the user gets them, scaled by the amount and rounded to the faders'
    // 0.1 dB steps, and what they make of the difference.
    Fit fitFor (const Unknowns& found, double amount) const
    {
        Fit result;
        amount = juce::jlimit (0.0, 1.0, amount);
        std::vector<Curve> levelDb;

        for (int k = 0; k < numBands; ++k)
        {
            result.levels[(size_t) k] = (float) (std::round (found[(size_t) k] * amount * 10.0) / 10.0);
            levelDb.push_back (bands.of (k, result.levels[(size_t) k]));
        }

        result.target = difference.target;
        result.offset = found[(size_t) offsetIndex];
        result.response = input.balanceThrough (BandResponses::sum (levelDb));
        result.rmsBefore = rmsOver40To16k (difference.target, difference.weighed);
        result.rmsAfter = rmsOver40To16k (toneLeft (difference, result.response), difference.weighed);
        return result;
    }

private:
    enum class Attempt { refused, taken, settled };

    // Unknowns a step leads to, with what they make of the input and what they cost.
    struct Candidate
    {
        Unknowns at;
        double largestMove = 0.0;
        std::vector<Curve> bandDb;
        Curve predicted;
        double cost = 0.0;
    };

    // One step; false once no step lowers the cost, or the unknowns have settled.
    bool iterate()
    {
        differentiate();
        auto equations = normalEquations();
        addPenalties (equations);
        holdBandsAtBounds (equations);

        for (int attempt = 0; attempt < maxAttempts; ++attempt)
            if (const auto outcome = attemptStep (equations); outcome != Attempt::refused)
                return outcome == Attempt::taken;

        return false;
    }

    // Each band's derivative at every weighed grid point, from its own response to either
    // side of its level, then through the input's band sums.
    void differentiate()
    {
        for (int k = 0; k < numBands; ++k)
        {
            const double high = std::min (levelBound, x[(size_t) k] + derivativeStep);
            const double low = std::max (-levelBound, x[(size_t) k] - derivativeStep);
            const auto up = bands.of (k, high), down = bands.of (k, low);

            for (size_t i = 0; i < up.size(); ++i)
                jacobian[(size_t) k][i] = difference.weighed[i] ? input.slopeAt (i, up, down, high - low) : 0.0;
        }
    }

    NormalEquations normalEquations() const
    {
        const auto r = residuals (x, predicted);
        NormalEquations equations;

        for (int j = 0; j < numUnknowns; ++j)
        {
            equations.g[(size_t) j] = dot (jacobian[(size_t) j], r);

            for (int k = j; k < numUnknowns; ++k)
                equations.at (j, k) = equations.at (k, j) = dot (jacobian[(size_t) j], jacobian[(size_t) k]);
        }

        return equations;
    }

    void addPenalties (NormalEquations& equations) const
    {
        auto& g = equations.g;

        for (int j = 0; j < numBands; ++j)
        {
            g[(size_t) j] += pull[(size_t) j] * x[(size_t) j];
            equations.at (j, j) += pull[(size_t) j];

            if (j + 1 < numBands)
            {
                const double step = x[(size_t) j + 1] - x[(size_t) j];
                g[(size_t) j] -= smoothness * step;
                g[(size_t) j + 1] += smoothness * step;
                equations.at (j, j) += smoothness;
                equations.at (j + 1, j + 1) += smoothness;
                equations.at (j, j + 1) -= smoothness;
                equations.at (j + 1, j) -= smoothness;
            }
        }
    }

    // A band held at a bound that the gradient pushes further out stays there for this
    // step, so the others are solved for without it.
    void holdBandsAtBounds (NormalEquations& equations) const
    {
        for (int k = 0; k < numBands; ++k)
        {
            const double l = x[(size_t) k], g = equations.g[(size_t) k];

            if ((l <= -levelBound && g > 0.0) || (l >= levelBound && g < 0.0))
            {
                for (int j = 0; j < numUnknowns; ++j)
                    equations.at (k, j) = equations.at (j, k) = 0.0;

                equations.at (k, k) = 1.0;
                equations.g[(size_t) k] = 0.0;
            }
        }
    }

    // The step at the current damping, taken if it lowers the cost; the damping eases
    // after a step taken and grows after one refused.
    Attempt attemptStep (const NormalEquations& equations)
    {
        std::vector<double> step;

        if (dampedStep (equations, step))
        {
            auto next = candidateAfter (step);

            if (next.cost < currentCost)
            {
                const bool settled = next.largestMove < settledMove;
                moveTo (std::move (next));
                damping = std::max (leastDamping, damping * 0.3);
                return settled ? Attempt::settled : Attempt::taken;
            }
        }

        damping *= 10.0;
        return Attempt::refused;
    }

    // False where the damped equations cannot be solved.
    bool dampedStep (const NormalEquations& equations, std::vector<double>& step) const
    {
        auto damped = equations.a;

        for (int j = 0; j < numUnknowns; ++j)
            damped[(size_t) (j * numUnknowns + j)] *= 1.0 + damping;

        step = equations.g;
        return solve (std::move (damped), step, numUnknowns);
    }

    Candidate candidateAfter (const std::vector<double>& step) const
    {
        Candidate next { x, 0.0, bandDb, {}, 0.0 };

        for (int k = 0; k < numUnknowns; ++k)
        {
            next.at[(size_t) k] = x[(size_t) k] - step[(size_t) k];

            if (k < numBands)
                next.at[(size_t) k] = juce::jlimit (-levelBound, levelBound, next.at[(size_t) k]);

            next.largestMove = std::max (next.largestMove, std::abs (next.at[(size_t) k] - x[(size_t) k]));
        }

        for (int k = 0; k < numBands; ++k)
            if (next.at[(size_t) k] != x[(size_t) k])
                next.bandDb[(size_t) k] = bands.of (k, next.at[(size_t) k]);

        next.predicted = input.balanceThrough (BandResponses::sum (next.bandDb));
        next.cost = cost (next.at, next.predicted);
        return next;
    }

    void moveTo (Candidate&& next)
    {
        x = next.at;
        bandDb = std::move (next.bandDb);
        predicted = input.balanceKeepingShares (BandResponses::sum (bandDb));
        currentCost = next.cost;
    }

    Curve residuals (const Unknowns& at, const Curve& through) const
    {
        Curve r (through.size(), 0.0);

        for (size_t i = 0; i < r.size(); ++i)
            if (difference.weighed[i])
                r[i] = through[i] + at[(size_t) offsetIndex] - difference.target[i];

        return r;
    }

    double cost (const Unknowns& at, const Curve& through) const
    {
        double c = 0.0;

        for (const auto r : residuals (at, through))
            c += r * r;

        for (int k = 0; k < numBands; ++k)
        {
            c += pull[(size_t) k] * at[(size_t) k] * at[(size_t) k];

            if (k + 1 < numBands)
                c += smoothness * (at[(size_t) k + 1] - at[(size_t) k]) * (at[(size_t) k + 1] - at[(size_t) k]);
        }

        return c;
    }

    const Difference& difference;
    InputThrough input;
    BandResponses bands;
    const std::array<double, numBands> pull;
    std::vector<Curve> jacobian; // per unknown, per grid point

    Unknowns x {};
    std::vector<Curve> bandDb; // each band's response at its level in x
    Curve predicted;           // the input's balance through them
    double currentCost = 0.0, damping = firstDamping;
};
} // namespace

Fit fit (const Balance& reference, const Balance& input, double sampleRate, double amount)
{
    if (! reference.isUsable() || ! input.isUsable())
        return failed (! reference.isUsable() ? reference.problem : input.problem);

    const auto difference = differenceToMakeUp (reference, input, sampleRate);

    if (difference.levelPoints == 0)
        return failed ("the reference and the input share no energy between 100 Hz and 10 kHz");

    LevelSolver solver (input, difference, sampleRate);
    return solver.fitFor (solver.search(), amount);
}
} // namespace pelmoria::blend
