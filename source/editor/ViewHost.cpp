/*
 * Begins the undo step before switching program, so the switch falls in that step; the pulse is
 * skipped when there is no visualiser.
 */
#include "ViewHost.h"

#include "analysis/BlenderVisualizer.h"
#include "core/Processor.h"
#include "presets/PresetCatalogue.h"

namespace pelmoria
{
void ViewHost::loadProgram (int program)
{
    beginUserAction();
    getProcessor().setCurrentProgram (program);

    if (auto* visualizer = getVisualizer())
        visualizer->triggerPulse (psets::presetName (program));
}
} // namespace pelmoria
