#!/usr/bin/env bash
# Takes screenshots of the built plug-in's editor in a real window (front and back at 100 %
# and 200 %, the menu and the About screen) while music plays through it, under a virtual
# X screen. The output level is set 2.5 dB down with auto gain on, so the front shows its
# engraving and the back its lit auto-gain switch.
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
host="$build/tools/editor-host/pelmoria-editor-host"
source scripts/editor-host-lib.sh

# The editor as it first opens for anyone: not with this user's remembered choices.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME

fail() { echo "screenshots: $*" >&2; editor_host_stop || true; rm -f "$log"; exit 1; }

log=$(mktemp)
sound=(--program 30 --set turbo-enabled=1 --set turbo-drive=4 --set output-gain=-2.5 --set auto-gain=1)
editor_host_start "$host" "$log" --plugin "$plugin" "${sound[@]}" \
    || { cat "$log" >&2; fail "the editor host did not start"; }
window=$(editor_window 1) || fail "the editor window did not appear"

sleep 6   # let the bubbles rise and the spectrum scroll in
screenshot "$window" "$out/front.png"

# A click on the lid focuses the editor; V turns the blender around. Each picture is taken
# once what it is to show is on the screen, or the script fails.
rating_plate() { # the back face's rating plate is on the screen
    screenshot "$window" "$out/back.png"
    read -r r g b <<< "$(pixel "$out/back.png" 470 385)"
    (( r > 150 && g > 150 && b > 150 ))
}
turned=""
key_until "$window" v rating_plate && turned=yes
[[ -n "$turned" ]] || fail "the back face did not show"
sleep 1.5
screenshot "$window" "$out/back.png"

xdotool key v
sleep 1
screenshot "$window" "$out/.front-again.png"
read -r x y <<< "$(xdotool getwindowgeometry "$window" | sed -n 's/ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')"
screenshot root "$out/.before-menu.png"

# The menu opens at the mouse: its dark rows cover the bright jar there.
xdotool mousemove --window "$window" 330 200 click 3
shot_until_changed root "$out/menu.png" "$out/.before-menu.png" "100x60+$((x + 340))+$((y + 210))" \
    || fail "the context menu did not show"

# The first item, "About Pelmoria", opens under the mouse.
xdotool mousemove_relative 40 18 click 1
shot_until_changed "$window" "$out/about.png" "$out/.front-again.png" "400x300+112+150" \
    || fail "the About screen did not show"
sleep 0.5
screenshot "$window" "$out/about.png"
rm -f "$out/.front-again.png" "$out/.before-menu.png"

editor_host_stop || true

# Both faces at 200 %, as a host with scale factor 2 opens the editor.
editor_host_start "$host" "$log" --plugin "$plugin" "${sound[@]}" --scale 2 \
    || { cat "$log" >&2; fail "the editor host did not start at 200 %"; }
window=$(editor_size=1248x1394 editor_window 1) || fail "the 200 % editor window did not appear"
sleep 6
screenshot "$window" "$out/front-200.png"
rating_plate_200() {
    screenshot "$window" "$out/back-200.png"
    read -r r g b <<< "$(pixel "$out/back-200.png" 940 770)"
    (( r > 150 && g > 150 && b > 150 ))
}
turned=""
key_until "$window" v rating_plate_200 && turned=yes
[[ -n "$turned" ]] || fail "the back face did not show at 200 %"
sleep 1.5
screenshot "$window" "$out/back-200.png"

editor_host_stop || true
rm -rf "$log" "$XDG_CONFIG_HOME"
echo "screenshots written to $out"
