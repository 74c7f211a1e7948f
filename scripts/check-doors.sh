#!/usr/bin/env bash
# Fails when code reaches through a door the wrong way (see docs/layout.md). Run by
# ctest as the test "doors"; needs a configured build folder.
#
#   - A library (a folder under source/ or tools/ with a CMakeLists.txt of its own, listed by
#     the build in BUILD_DIR/doors.txt) includes only its own folder, the folders of the
#     libraries it links (directly or through another) and the JUCE modules they name; and
#     the built library uses nothing of the framework's GUI, graphics or plug-in code.
#   - The plug-in's rooms: source/core, source/presets and source/analysis include nothing
#     of the editor or the panels; source/panels reaches the editor only through its small
#     shared pieces (the face's base and the window it sits in, the style, the artwork),
#     never the editor itself.
# Usage: scripts/check-doors.sh BUILD_DIR
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/check-doors.sh BUILD_DIR}
manifest="$build/doors.txt"

if [[ ! -f "$manifest" ]]; then
    echo "No $manifest: configure the build first."
    exit 1
fi

failures=0
library_folders=()

while read -r _ _ folder _; do
    library_folders+=("$folder")
done < "$manifest"

# The files of one library: its folder, less the folders of other libraries inside it.
library_files() {
    local folder=$1 prune=()

    for other in "${library_folders[@]}"; do
        [[ "$other" != "$folder" && "$other" == "$folder"/* ]] && prune+=(-path "$other" -prune -o)
    done

    find "$folder" "${prune[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print
}

while read -r target file folder rest; do
    folders=" ${rest%%|*} "
    modules=" ${rest#*|} "

    while IFS= read -r source; do
        while IFS=: read -r line include; do
            case "$include" in
                \"*/*\")
                    path=${include#\"}
                    reached=$(dirname "${path%\"}")
                    [[ "$folders" == *" $reached "* ]] && continue ;;
                \"*\")
                    continue ;;
                \<juce_*)
                    module=${include#<}
                    module=${module%%/*}
                    [[ "$modules" == *" $module "* ]] && continue ;;
                *)
                    continue ;;
            esac
            echo "$source:$line: the library $target ($folder) reaches $include"
            failures=$((failures + 1))
        done < <(grep -nE '^ *# *include' "$source" | sed -E 's/^([0-9]+): *# *include +([^ ]+).*/\1:\2/')
    done < <(library_files "$folder")

    if [[ -f "$file" ]]; then
        wrong=$(nm -C "$file" | grep ' U ' | grep -E 'juce::(Component|Graphics|Image|AudioProcessor|MessageManager|Timer|ValueTree)' | sort -u)
        if [[ -n "$wrong" ]]; then
            echo "The built library $target uses the framework's GUI or plug-in code:"
            echo "$wrong"
            failures=$((failures + 1))
        fi
    fi
done < "$manifest"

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

if (( failures == 0 )); then
    echo "Doors: every include runs the right way."
fi
exit $(( failures > 0 ? 1 : 0 ))
