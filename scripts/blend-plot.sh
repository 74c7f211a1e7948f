#!/usr/bin/env bash
# Draws the README's blend picture from the analysis' own numbers: a dark noise recording
# blended to a reference with a smile curve (factory program 269), both made with the
# built pelmoria-render through the built VST3 module.
# Usage: scripts/blend-plot.sh [BUILD_DIR] [OUT_PNG]
set -euo pipefail
source "$(dirname "$0")/render-plot-lib.sh"
render_plot_setup docs/images/blend.png "$@"

dark=()
for band in 17 18 19 20 21 22 23 24; do dark+=(--set "band-level-$band=-6"); done
"$render" --plugin "$plugin" --generate noise --seconds 20 "${dark[@]}" --output "$work/mix.wav" > /dev/null
"$render" --plugin "$plugin" --generate noise --seconds 20 --program 269 --output "$work/reference.wav" > /dev/null
"$render" --match "$work/reference.wav" --analyse-only --plot "$out" "$work/mix.wav"
