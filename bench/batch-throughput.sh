#!/usr/bin/env bash
# Throughput of pelmoria-render on a batch of stereo 48 kHz files with a factory preset
# that sets all 24 bands, as a multiple of real time, with 1 job and with 2, measured in
# the same run. Each figure is the audio rendered over the whole command's wall time
# (plug-in loading, reading, rendering, writing), the best of three runs.
#
#   bench/batch-throughput.sh [BUILD_DIR] [FILES] [SECONDS_PER_FILE] [vst3|lv2]
#
# Defaults: build/, 12 files of 60 s (12 minutes of audio), VST3.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
files=${2:-12}
seconds=${3:-60}
kind=${4:-vst3}
render="$build/tools/render/pelmoria-render"
artefacts="$build/source/Pelmoria_artefacts/Release"
preset=Pop_Clean_Articulate   # program 449: all 24 bands off 0 dB, no turbo

case "$kind" in
    vst3) plugin=(--plugin "$artefacts/VST3/Pelmoria.vst3") ;;
    lv2)  plugin=(--plugin "$(grep -o 'https://[^ ]*/plugins/pelmoria' "$build/CMakeCache.txt" | head -1)"
                  --lv2-path "$artefacts/LV2") ;;
    *) echo "unknown plug-in kind $kind (vst3 or lv2)" >&2; exit 2 ;;
esac

[[ -x "$render" ]] || { echo "no $render; build the pelmoria-render target first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"

# 24-bit stereo 48 kHz noise, written through the plug-in at its neutral settings.
for ((i = 0; i < files; ++i)); do
    "$render" "${plugin[@]}" --generate noise --seconds "$seconds" --output "$work/in/take$i.wav" > /dev/null
done

total=$((files * seconds))
echo "$files files x $seconds s = $total s of stereo 48 kHz 24-bit audio, preset $preset, $kind, $(nproc) cores"

best_for() {
    local jobs=$1 best=0
    for run in 1 2 3; do
        rm -rf "$work/out"
        local start end rate
        start=$(date +%s.%N)
        "$render" "${plugin[@]}" --preset "$preset" --jobs "$jobs" --quiet --output-dir "$work/out" "$work/in" > "$work/log"
        end=$(date +%s.%N)
        grep -q " done, 0 skipped, 0 failed" "$work/log" || { cat "$work/log" >&2; exit 1; }
        rate=$(awk -v t="$total" -v a="$start" -v b="$end" 'BEGIN { print t / (b - a) }')
        printf '  %d job(s), run %d: %7.0fx real time   (tool: %s)\n' "$jobs" "$run" "$rate" "$(tail -1 "$work/log" | sed 's/.*(//; s/)//')" >&2
        best=$(awk -v r="$rate" -v b="$best" 'BEGIN { print (r > b ? r : b) }')
    done
    echo "$best"
}

one=$(best_for 1)
two=$(best_for 2)
printf '1 job : %7.0fx real time\n2 jobs: %7.0fx real time  (%.2f times the 1-job figure)\n' "$one" "$two" "$(awk -v a="$two" -v b="$one" 'BEGIN { print a / b }')"
