// Built with AVX2 enabled (see CMakeLists.txt): called only on a processor that has it.

#include "AntialiasedCurveLanes.h"

namespace pelmoria
{
void processCurveEightLanes (float* samples, int n, AntialiasedCurve::History& history) noexcept;

void processCurveEightLanes (float* samples, int n, AntialiasedCurve::History& history) noexcept
{
    processLanes<8> (samples, n, history);
}
} // namespace pelmoria
