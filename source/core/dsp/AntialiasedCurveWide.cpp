// Built with AVX2 enabled (see CMakeLists.txt): called only on a processor that has it.

#include "AntialiasedCurveLanes.h"

namespace pelmoria
{
void processCurveEightLanes (float* samples, int n, AntialiasedCurve::Point& previous) noexcept;

void processCurveEightLanes (float* samples, int n, AntialiasedCurve::Point& previous) noexcept
{
    processLanes<8> (samples, n, previous);
}
} // namespace pelmoria
