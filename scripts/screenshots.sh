#!/usr/bin/env bash
# Takes screenshots of the built plug-in's editor in a real window (front, back and the
# About screen) while music plays through it, under a virtual X screen.
# Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs/images}")
mkdir -p "$out"

if [[ -z "${PELMORIA_IN_DISPLAY:-}" ]]; then
    PELMORIA_IN_DISPLAY=1 exec scripts/with-display.sh "$0" "$build" "$out"
fi

plugin="$build/source/Pelmoria_artefacts/Release/VST3/Pelmoria.vst3"
host="$build/tools/render/pelmoria-editor-host"
fifo=$(mktemp -u); mkfifo "$fifo"
exec 3<>"$fifo"
"$host" --plugin "$plugin" --program 30 --set turbo-enabled=1 --set turbo-drive=4 <&3 > /dev/null 2>&1 &
pid=$!

window=""
for _ in $(seq 1 150); do
    for id in $(xdotool search --onlyvisible --name "^Pelmoria 1$" 2>/dev/null); do
        xdotool getwindowgeometry "$id" | grep -q "Geometry: 624x697" && window=$id
    done
    [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || { echo "screenshots: the editor window did not appear" >&2; exit 1; }

sleep 6   # let the bubbles rise and the spectrum scroll in
import -window "$window" "$out/front.png"

# A click on the lid focuses the editor; V turns the blender around.
xdotool mousemove --window "$window" 600 420 click 1
xdotool key v
sleep 2
import -window "$window" "$out/back.png"

xdotool key v
sleep 1
xdotool mousemove --window "$window" 330 200 click 3
sleep 0.5
import -window root "$out/menu.png"
# The first item, "About Pelmoria", opens under the mouse.
xdotool mousemove_relative 40 18 click 1
sleep 1
import -window "$window" "$out/about.png"

echo quit >&3
wait "$pid" || true
rm -f "$fifo"
echo "screenshots written to $out"
