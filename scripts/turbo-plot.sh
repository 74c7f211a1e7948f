#!/usr/bin/env bash
# Draws docs/turbo.md's turbo picture from the plug-in's own output: the spectrum of a 4300 Hz
# sine at -12 dBFS through turbo at drive 11, 48 kHz, rendered with the built
# pelmoria-render through the built VST3 module, against the plain curve at the host's
# rate. The plain curve is the output of a module given as BEFORE_VST3 (one built from
# before the turbo stage was band-limited), or else the plug-in's own output with turbo
# off put through the curve as that stage did (tools/turbo-plot/spectrum.py).
# Needs python3 and gnuplot (scripts/install-deps.sh --with-tests).
# Usage: scripts/turbo-plot.sh [BUILD_DIR] [OUT_PNG] [BEFORE_VST3]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs/images/turbo-spectrum.png}")
before=${3:-}
render="$build/tools/render/pelmoria-render"
plugin="$build/source/Pelmoria_artefacts/Release/VST3/Pelmoria.vst3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sine=(--generate sine:4300 --seconds 2 --sample-rate 48000)
"$render" --plugin "$plugin" "${sine[@]}" --set turbo-enabled=1 --set turbo-drive=11 --output "$work/after.wav" > /dev/null
after_db=$(python3 tools/turbo-plot/spectrum.py "$work/after.wav" 4300 "$work/after.dat")

if [[ -n "$before" ]]; then
    "$render" --plugin "$(realpath "$before")" "${sine[@]}" --set turbo-enabled=1 --set turbo-drive=11 \
        --output "$work/before.wav" > /dev/null
    before_db=$(python3 tools/turbo-plot/spectrum.py "$work/before.wav" 4300 "$work/before.dat")
else
    "$render" --plugin "$plugin" "${sine[@]}" --set turbo-enabled=0 --output "$work/clean.wav" > /dev/null
    before_db=$(python3 tools/turbo-plot/spectrum.py "$work/clean.wav" 4300 "$work/before.dat" --plain-curve 11)
fi

gnuplot <<PLOT
set terminal pngcairo size 1000,700 font "Sans,11"
set output "$out"
set multiplot layout 2,1 title "4300 Hz sine at -12 dBFS through turbo at drive 11, 48 kHz (Blackman window, 65536 points)"
set ylabel "dB (strongest bin = 0)"
set xrange [0:24]
set yrange [-180:5]
set ytics 20
set grid
set key top right opaque box
set format x ""
plot "$work/before.dat" using (\$1/1000):2 with lines lw 1 lc rgb "#c03030" title "plain curve at the host's rate: aliasing $before_db dB"
set format x "%g"
set xlabel "frequency (kHz)"
plot "$work/after.dat" using (\$1/1000):2 with lines lw 1 lc rgb "#2050b0" title "band-limited: aliasing $after_db dB"
unset multiplot
PLOT
echo "$out: plain curve $before_db dB, band-limited $after_db dB"
