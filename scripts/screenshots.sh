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

pixel() { # pixel FILE X Y -> "r g b"
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

difference() { # difference A B GEOMETRY -> how far two pictures differ in an area (0..1)
    local a b
    a=$(mktemp --suffix .png); b=$(mktemp --suffix .png)
    convert "$1" -crop "$3" +repage "$a"
    convert "$2" -crop "$3" +repage "$b"
    compare -metric RMSE "$a" "$b" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
    rm -f "$a" "$b"
}

shot_until_changed() { # WINDOW FILE BEFORE GEOMETRY: screenshots until an area differs clearly from BEFORE
    local d
    for _ in $(seq 1 20); do
        sleep 0.25
        import -window "$1" "$2"
        d=$(difference "$3" "$2" "$4")
        awk -v d="$d" 'BEGIN { exit !(d > 0.15) }' && return 0
    done
    return 1
}

fail() { echo "screenshots: $*" >&2; echo quit >&3; wait "$pid" || true; rm -f "$fifo"; exit 1; }

sleep 6   # let the bubbles rise and the spectrum scroll in
import -window "$window" "$out/front.png"

# A click on the lid focuses the editor; V turns the blender around. Each picture is taken
# once what it is to show is on the screen, or the script fails.
turned=""
for _ in 1 2 3; do
    xdotool mousemove --window "$window" 600 420 click 1
    sleep 0.3
    xdotool key v
    for _ in $(seq 1 10); do
        sleep 0.3
        import -window "$window" "$out/back.png"
        read -r r g b <<< "$(pixel "$out/back.png" 470 385)"   # the rating plate
        (( r > 150 && g > 150 && b > 150 )) && { turned=yes; break 2; }
    done
done
[[ -n "$turned" ]] || fail "the back face did not show"
sleep 1.5
import -window "$window" "$out/back.png"

xdotool key v
sleep 1
import -window "$window" "$out/.front-again.png"
read -r x y <<< "$(xdotool getwindowgeometry "$window" | sed -n 's/ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')"
import -window root "$out/.before-menu.png"

# The menu opens at the mouse: its dark rows cover the bright jar there.
xdotool mousemove --window "$window" 330 200 click 3
shot_until_changed root "$out/menu.png" "$out/.before-menu.png" "100x60+$((x + 340))+$((y + 210))" \
    || fail "the context menu did not show"

# The first item, "About Pelmoria", opens under the mouse.
xdotool mousemove_relative 40 18 click 1
shot_until_changed "$window" "$out/about.png" "$out/.front-again.png" "400x300+112+150" \
    || fail "the About screen did not show"
sleep 0.5
import -window "$window" "$out/about.png"
rm -f "$out/.front-again.png" "$out/.before-menu.png"

echo quit >&3
wait "$pid" || true
rm -f "$fifo"
echo "screenshots written to $out"
