#!/usr/bin/env bash
# Fails when code reaches through a door the wrong way (see the README's Layout):
#   - source/core, source/presets and source/analysis include nothing of the editor or
#     the panels;
#   - source/panels reaches the editor only through its small shared pieces (the face's
#     base and the window it sits in, the style, the artwork), never the editor itself;
#   - the DSP, blend and presets libraries (pelmoria_dsp, pelmoria_blend, pelmoria_presets) use nothing
#     of the framework's GUI, graphics or plug-in code (checked on the built libraries when
#     a build folder is given).
# Usage: scripts/check-doors.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
failures=0

wrong=$(grep -rnE '#include +"(editor|panels)/' source/core source/presets source/analysis)
if [[ -n "$wrong" ]]; then
    echo "The core reaches into the GUI:"
    echo "$wrong"
    failures=$((failures + 1))
fi

wrong=$(grep -rnE '#include +"editor/' source/panels | grep -vE '"editor/(PluginView|ViewHost|Style|Artwork)\.h"')
if [[ -n "$wrong" ]]; then
    echo "A face reaches into the editor beyond its shared pieces:"
    echo "$wrong"
    failures=$((failures + 1))
fi

dsp_sources=$(sed -n '/^pelmoria_add_module_library(pelmoria_dsp/,/)/p' source/CMakeLists.txt | grep -oE 'core/[A-Za-z]+\.cpp')
for source in $dsp_sources; do
    header=${source%.cpp}.h
    wrong=$(grep -nE '#include +[<"](juce_(gui|graphics|audio_processors|audio_plugin|events|dsp|data_structures)|editor/|panels/|analysis/|presets/)' \
                "source/$source" "source/$header" 2>/dev/null)
    if [[ -n "$wrong" ]]; then
        echo "The DSP library reaches beyond juce_core and juce_audio_basics ($source):"
        echo "$wrong"
        failures=$((failures + 1))
    fi
done

for name in dsp blend presets; do
    library="${1:-}/source/libpelmoria_$name.a"
    if [[ -n "${1:-}" && -f "$library" ]]; then
        wrong=$(nm -C "$library" | grep ' U ' | grep -E 'juce::(Component|Graphics|Image|AudioProcessor|MessageManager|Timer|ValueTree)' | sort -u)
        if [[ -n "$wrong" ]]; then
            echo "The built library pelmoria_$name uses the framework's GUI or plug-in code:"
            echo "$wrong"
            failures=$((failures + 1))
        fi
    fi
done

if (( failures == 0 )); then
    echo "Doors: every include runs the right way."
fi
exit $(( failures > 0 ? 1 : 0 ))
