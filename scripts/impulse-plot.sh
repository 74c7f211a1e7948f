#!/usr/bin/env bash
# Draws the README's picture of an impulse through the bands in both phase modes, from the
# plug-in's own output: a single sample at -6 dBFS, 48 kHz, rendered with the built
# pelmoria-render through the built VST3 module with a few bands set (band 3 +9 dB,
# band 13 -12 dB, band 20 +6 dB), once Natural and once Linear.
# Needs python3 and gnuplot (scripts/install-deps.sh --with-tests).
# Usage: scripts/impulse-plot.sh [BUILD_DIR] [OUT_PNG]
set -euo pipefail
source "$(dirname "$0")/render-plot-lib.sh"
render_plot_setup docs/images/impulse.png "$@"

python3 tools/impulse-plot/impulse.py write "$work/impulse.wav" 48000 0.25
bands=(--set band-level-03=9 --set band-level-13=-12 --set band-level-20=6)

for mode in Natural Linear; do
    "$render" --plugin "$plugin" --input "$work/impulse.wav" "${bands[@]}" --set "phase-mode=$mode" --bits 32 \
        --output "$work/$mode.wav" > /dev/null
    python3 tools/impulse-plot/impulse.py read "$work/$mode.wav" > "$work/$mode.dat"
done

latency_ms=$(python3 tools/impulse-plot/impulse.py peak "$work/Linear.wav")

gnuplot <<PLOT
set terminal pngcairo size 1000,640 font "Sans,11"
set output "$out"
set multiplot layout 2,1 title "An impulse at -6 dBFS through bands 3 (+9 dB), 13 (-12 dB) and 20 (+6 dB), 48 kHz"
set ylabel "amplitude"
set grid
set key top right opaque box
set xlabel "time (ms)"
set xrange [-3:27]
plot "$work/Natural.dat" using 1:2 with lines lw 1 lc rgb "#c03030" title "Natural: no latency, the bands' own phase"
set xrange [$latency_ms - 15:$latency_ms + 15]
plot "$work/Linear.dat" using 1:2 with lines lw 1 lc rgb "#2050b0" title "Linear: symmetric about the reported latency, $latency_ms ms"
unset multiplot
PLOT
echo "$out: linear peak at $latency_ms ms"
