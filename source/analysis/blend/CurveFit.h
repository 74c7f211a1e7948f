#pragma once

#include "EqualiserCurve.h"
#include "ReferenceBlend.h"

namespace pelmoria::blend
{
/** The 24 band levels that follow an equaliser curve, and the output level that carries
    the rest: the curve's preamp where it gives one, else as much cut as keeps the result
    from rising above 0 dB anywhere (its headroom). */
struct CurveFit
{
    Fit fit;                        // the levels (range dials at 0)
    float outputDecibels = 0.0f;    // within the output level's ±24 dB
    double residual = 0.0;          // dB RMS between the curve and the bands at the third octaves, overall level aside
    double levelAside = 0.0;        // dB: the curve's level the bands leave to the output level
    juce::String problem;

    bool succeeded() const noexcept { return problem.isEmpty(); }
};

/** The third-octave centres from 20 Hz to 20 kHz (31 of them) the residual is measured at. */
const std::vector<double>& thirdOctaveCentres();

/** Fits the band stage at `sampleRate` to the curve with the blend fitter (the curve as
    the reference's balance against a flat input), then measures the bands' exact response
    against the curve at the third-octave centres below half the rate. */
CurveFit fitCurve (const EqualiserCurve& curve, double sampleRate);
} // namespace pelmoria::blend
