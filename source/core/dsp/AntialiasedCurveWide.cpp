// Built with AVX2 enabled (see CMakeLists.txt): called only on a processor that has it.

#include "AntialiasedCurveLanes.h"

namespace pelmoria
{
void processCurveEightLanes (float* samples, int n, AntialiasedCurve::History& history) noexcept;
bool curveEightLanesBuiltForAvx2() noexcept;

void processCurveEightLanes (float* samples, int n, AntialiasedCurve::History& history) noexcept
{
    processLanes<8> (samples, n, history);
}

// Whether this file really was compiled for AVX2: without it the eight lanes still give the
// same samples, as pairs of four-lane instructions, and no other test would notice.
bool curveEightLanesBuiltForAvx2() noexcept
{
#ifdef __AVX2__
    return true;
#else
    return false;
#endif
}
} // namespace pelmoria
