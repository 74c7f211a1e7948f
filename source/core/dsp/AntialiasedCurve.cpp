/*
 * Runs the soft-clipping curve four or eight samples at a time and evaluates it for single values
 * through the same vector arithmetic. A flag set once, when the module loads, records whether the
 * processor has AVX2. `process` hands a block to the separately built eight-lane routine only when
 * eight lanes are wanted and that flag is set; every other case takes the four-lane instantiation.
 * The single-value helpers splat one number across every lane and read back lane 0.
 */
#include "AntialiasedCurve.h"

#include "AntialiasedCurveLanes.h"

namespace pelmoria
{
namespace
{
using Lanes = float __attribute__ ((vector_size (16)));

#if PELMORIA_WIDE_CURVE
// Looked at once, as the module loads, so the audio thread only reads a flag.
bool processorHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

const bool eightLanesAvailable = processorHasAvx2();
#else
constexpr bool eightLanesAvailable = false;
#endif
} // namespace

#if PELMORIA_WIDE_CURVE
void processCurveEightLanes (float* samples, int n, AntialiasedCurve::History& history) noexcept;
bool curveEightLanesBuiltForAvx2() noexcept;
#endif

AntialiasedCurve::Point AntialiasedCurve::pointAt (float u) noexcept
{
    Lanes a, h, e;
    pointsAt (splat<Lanes> (u), a, h, e);
    // Every lane holds the same input, so lane 0 alone carries the result.
    return { u, a[0], h[0], e[0] };
}

float AntialiasedCurve::meanBetween (const Point& p0, const Point& p1) noexcept
{
    return meansOf (splat<Lanes> (p0.u), splat<Lanes> (p0.a), splat<Lanes> (p0.h), splat<Lanes> (p0.e),
                    splat<Lanes> (p1.u), splat<Lanes> (p1.a), splat<Lanes> (p1.h), splat<Lanes> (p1.e))[0];
}

float AntialiasedCurve::mean (float u0, float u1) noexcept
{
    return meanBetween (pointAt (u0), pointAt (u1));
}

void AntialiasedCurve::reset() noexcept
{
    // The previous point becomes silence, with a = -2.1 and the outer values left at their
    // defaults, so the next sample is treated as a line rising from zero.
    history = { pointAt (0.0f), 0.0f, 0.0f };
}

bool AntialiasedCurve::hasWidth (int lanes) noexcept
{
    return lanes == 4 || (lanes == 8 && eightLanesAvailable);
}

AntialiasedCurve::EightLaneBuild AntialiasedCurve::eightLaneBuild() noexcept
{
#if PELMORIA_WIDE_CURVE
    return curveEightLanesBuiltForAvx2() ? EightLaneBuild::avx2 : EightLaneBuild::withoutAvx2;
#else
    return EightLaneBuild::none;
#endif
}

void AntialiasedCurve::process (float* samples, int n) noexcept
{
    process (samples, n, eightLanesAvailable ? 8 : 4);
}

void AntialiasedCurve::process (float* samples, int n, int lanes) noexcept
{
#if PELMORIA_WIDE_CURVE
    // A request for eight lanes on a processor without AVX2 falls through to the four-lane path
    // below, rather than failing.
    if (lanes == 8 && eightLanesAvailable)
    {
        processCurveEightLanes (samples, n, history);
        return;
    }
#else
    (void) lanes;
#endif

    processLanes<4> (samples, n, history);
}
} // namespace pelmoria
