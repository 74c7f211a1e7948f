#!/usr/bin/env bash
# Draws the README's blend picture from the analysis' own numbers: a dark noise recording
# blended to a reference with a smile curve (factory program 269), both made with the
# built pelmoria-render through the built VST3 module.
# Usage: scripts/blend-plot.sh [BUILD_DIR] [OUT_PNG]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs/images/blend.png}")
render="$build/tools/render/pelmoria-render"
plugin="$build/source/Pelmoria_artefacts/Release/VST3/Pelmoria.vst3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dark=()
for band in 17 18 19 20 21 22 23 24; do dark+=(--set "band-level-$band=-6"); done
"$render" --plugin "$plugin" --generate noise --seconds 20 "${dark[@]}" --output "$work/mix.wav" > /dev/null
"$render" --plugin "$plugin" --generate noise --seconds 20 --program 269 --output "$work/reference.wav" > /dev/null
"$render" --match "$work/reference.wav" --analyse-only --plot "$out" "$work/mix.wav"
