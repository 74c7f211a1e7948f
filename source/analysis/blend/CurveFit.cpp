/*
 * Fits the band levels to an equaliser curve. It then measures how closely the resulting cascade
 * matches the curve at third-octave centres, and picks an output level from that gap and the
 * cascade's peak.
 */
#include "CurveFit.h"

#include "core/dsp/CascadeResponse.h"
#include "core/dsp/FilterBank.h"

#include <cmath>

namespace pelmoria::blend
{
const std::vector<double>& thirdOctaveCentres()
{
    // The list is built once on first call and then shared.
    static const std::vector<double> centres = []
    {
        std::vector<double> f;

        // Yields 31 centres, from about 19.7 Hz (i = −17) to about 20.2 kHz (i = 13).
        for (int i = -17; i <= 13; ++i)
            f.push_back (1000.0 * std::pow (2.0, i / 3.0));

        return f;
    }();

    return centres;
}

CurveFit fitCurve (const EqualiserCurve& curve, double sampleRate)
{
    CurveFit result;
    const auto& grid = gridFrequencies();

    Balance wanted, flat;
    wanted.decibels.resize (grid.size());
    wanted.heard.assign (grid.size(), true);
    flat.decibels.assign (grid.size(), 0.0);
    flat.heard.assign (grid.size(), true);

    for (size_t i = 0; i < grid.size(); ++i)
        wanted.decibels[i] = curve.decibelsAt (grid[i]);

    result.fit = fit (wanted, flat, sampleRate);

    // On failure only `problem` is filled in; residual, level and output stay at their defaults.
    if (! result.fit.succeeded())
    {
        result.problem = result.fit.problem;
        return result;
    }

    // The bands' exact response where the curve is measured, and the level between them.
    std::array<float, numBands> gains {};

    for (size_t k = 0; k < gains.size(); ++k)
        gains[k] = FilterBank::gainForLevel (result.fit.levels[k]);

    std::vector<double> centres;

    for (const auto f : thirdOctaveCentres())
        if (f < 0.45 * sampleRate)
            centres.push_back (f);

    const auto bands = CascadeResponse (sampleRate).decibels (gains, centres);
    std::vector<double> apart (centres.size());
    double mean = 0.0;

    for (size_t i = 0; i < centres.size(); ++i)
    {
        apart[i] = curve.decibelsAt (centres[i]) - bands[i];
        mean += apart[i] / (double) centres.size();
    }

    double squares = 0.0;

    for (const auto d : apart)
        squares += (d - mean) * (d - mean);

    // The residual is the spread of the differences around their mean; `max` guards against an
    // empty centre list.
    result.residual = std::sqrt (squares / (double) std::max<size_t> (1, centres.size()));
    result.levelAside = mean;

    // The rest goes to the output level: the preamp with the level aside, or the headroom.
    std::vector<double> audible;

    for (const auto f : gridFrequencies())
        if (f < 0.5 * sampleRate)
            audible.push_back (f);

    double peak = 0.0;

    for (const auto db : CascadeResponse (sampleRate).decibels (gains, audible))
        peak = std::max (peak, db);

    // Without a preamp the output also stays below −peak; e.g. mean −2 dB and peak 6 dB give −6
    // dB.
    const double output = curve.preamp.has_value() ? *curve.preamp + mean : std::min (mean, -peak);
    result.outputDecibels = (float) juce::jlimit (-24.0, 24.0, output);
    return result;
}
} // namespace pelmoria::blend
