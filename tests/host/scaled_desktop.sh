#!/usr/bin/env bash
# The built modules on a desktop scaled to 2x (XSettings as GNOME sets them, served by
# xsettingsd) in hosts that pass no scale of their own:
#  - jalv.gtk3, which scales the window it makes for the editor by the desktop's scale: the
#    LV2 editor fills that window;
#  - JUCE's plug-in hosting (pelmoria-editor-host without --scale), which makes the window
#    the size the editor asks: both formats' editors grow to 1248x1394.
# Usage: scaled_desktop.sh HOST_TOOL VST3_BUNDLE LV2_FOLDER LV2_URI SCREENSHOT_DIR
set -uo pipefail

source "$(dirname "$0")/../../scripts/editor-host-lib.sh"
in_display "$@"

host=$1 vst3=$(realpath "$2") lv2dir=$(realpath "$3") lv2uri=$4 shots=$5
mkdir -p "$shots"

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The desktop at 2x.
printf 'Xft/DPI 196608\nGdk/WindowScalingFactor 2\n' > "$work/xsettingsd.conf"
xsettingsd -c "$work/xsettingsd.conf" > "$work/xsettingsd.log" 2>&1 &
pids+=($!)
sleep 1

# --- jalv.gtk3: a host that scales its window ----------------------------------------
check_jalv() {
    # A JACK server of the test's own (dummy driver: no sound card), and the plug-in's bundle
    # the only one jalv sees.
    export JACK_DEFAULT_SERVER="pelmoria-test-$$" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jack.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 50); do
        jack_lsp >/dev/null 2>&1 && break
        sleep 0.1
    done

    LV2_PATH="$lv2dir" jalv.gtk3 "$lv2uri" > "$shots/jalv.log" 2>&1 &
    jalv=$!
    pids+=($jalv)

    # jalv's socket for the editor, at twice the editor's size, holding a window just as big.
    socket=""
    for _ in $(seq 1 150); do
        for id in $(xdotool search --onlyvisible --name '^jalv.gtk3$' 2>/dev/null); do
            if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: 1248x1394"; then
                socket=$id
                break 2
            fi
        done
        sleep 0.1
    done
    [[ -n "$socket" ]]; check "jalv.gtk3 at 2x makes a 1248x1394 window for the editor" $?

    if [[ -n "$socket" ]]; then
        filled=1
        for _ in $(seq 1 30); do
            if xwininfo -children -id "$socket" 2>/dev/null | grep -Eq '^ +0x[0-9a-f]+ .*: \(\) +1248x1394\+0\+0'; then
                filled=0
                break
            fi
            sleep 0.1
        done
        check "the editor's window fills it" $filled
        shot_until_pixel "$socket" "$shots/jalv-2x.png" 940 1000 'r < 140 && r >= b && (r + g + b) > 20'   # wood right of the dial, far down
        check "the editor is drawn across all of it ($r $g $b)" $?
        read -r r g b <<< "$(pixel "$shots/jalv-2x.png" 1180 1380)"  # bottom right: the editor's background, not GTK's
        check "nothing of the host's grey shows ($r $g $b)" "$(( r < 120 && g < 120 && b < 120 ? 0 : 1 ))"
    else
        xwininfo -root -tree > "$shots/jalv-windows.txt" 2>&1
        cat "$shots/jalv.log"
    fi
    kill "$jalv" 2>/dev/null
    wait "$jalv" 2>/dev/null
}

# A module built with AddressSanitizer cannot be opened by a host that is not: jalv is left
# out of the sanitizer tree's run, which still checks JUCE's hosting below.
if ldd "$lv2dir/Pelmoria.lv2/libPelmoria.so" 2>/dev/null | grep -q libasan; then
    echo "skipped: jalv.gtk3 cannot open a module built with AddressSanitizer"
else
    check_jalv
fi

# --- JUCE's hosting: the window is what the editor asks --------------------------------
for format in vst3 lv2; do
    plugin=$([[ $format == vst3 ]] && echo "$vst3" || echo "$lv2uri")
    if editor_host_start "$host" "$shots/$format-desktop-2x.log" --plugin "$plugin" --lv2-path "$lv2dir"; then
        w=$(editor_size=1248x1394 editor_window 1)
        [[ -n "$w" ]]; check "$format: the editor grows by the desktop's scale to 1248x1394" $?
        if [[ -n "$w" ]]; then
            shot_until_pixel "$w" "$shots/$format-desktop-2x.png" 940 1000 'r < 140 && r >= b && (r + g + b) > 20'
            check "$format: drawn across all of it ($r $g $b)" $?
        else
            xwininfo -root -tree >> "$shots/$format-desktop-2x.log" 2>&1
        fi
        editor_host_stop; check "$format: host quits cleanly" $?
    else
        check "$format: editor opens" 1
        cat "$shots/$format-desktop-2x.log"
    fi
done

checks_done "screenshots in $shots"
