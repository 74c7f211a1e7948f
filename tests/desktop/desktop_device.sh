#!/usr/bin/env bash
# pelmoria-desktop on a private PipeWire session, as a user runs it: its own runtime folder,
# home and D-Bus session, PipeWire with WirePlumber, and a null sink "speakers" as the
# default output whose monitor is recorded (scripts/pipewire-session-lib.sh). Nothing of
# the user's own PipeWire is touched.
#  - no PipeWire: the message naming it, status 1, nothing written;
#  - band 13 at +6 dB: +6 dB at 734.93 Hz through pw-play and pw-record (±0.1 dB), and what
#    the exact response says an octave and a half below and above;
#  - the same with the graph's quantum forced to 4096 and 256, and its rate to 44.1 kHz;
#  - a long sine comes through without a gap, a repeat or a jump;
#  - PipeWire restarted: the device is back, under the same name and linked to the
#    speakers, within 5 s, and sound comes through again; WirePlumber alone restarted: the
#    output is linked again within 5 s;
#  - the output follows the default device, also when it disappears;
#  - a second start says one is running and adds no second device;
#  - --make-default makes it the default (still after WirePlumber restarts) and gives the
#    default back when it ends;
#  - no latency of its own: clicks through it and straight to the speakers arrive together;
#  - on a virtual X screen: the window, a change in it saved to the settings file, the
#    window following View > Size, closing it (with and without --background), a second
#    start bringing it back.
# Usage: desktop_device.sh PELMORIA_DESKTOP RESPONSE_POINTS TONES_PY
set -uo pipefail

desktop=$(realpath "$1") points=$(realpath "$2") tones=$(realpath "$3")
lib=$(realpath "$(dirname "$0")/../../scripts/pipewire-session-lib.sh")
source "$lib"
source "$(dirname "$lib")/size-menu-lib.sh"

# --- in a virtual X screen, inside the private session: the window --------------------
if [[ "${4:-}" == "--in-display" ]]; then
    status=0
    check() {
        if [[ $2 -eq 0 ]]; then
            echo "ok: $1"
        else
            echo "FAILED: $1"
            status=1
            [[ -f "$PW_WORK/window.log" ]] && sed 's/^/  log: /' "$PW_WORK/window.log"
        fi
    }
    device=""
    trap '[[ -n "$device" ]] && kill "$device" 2> /dev/null' EXIT
    settings="$PW_WORK/window.xml"
    live_turbo() { grep -m1 -o '<PARAM id="turbo-enabled" value="[^"]*"' "$settings" | cut -d'"' -f4; }
    window() { xdotool search --onlyvisible --name '^Pelmoria$' | head -1; }
    no_window() { [[ -z "$(window)" ]]; }
    # Closes the window as its title bar's close button does (the window manager's Alt+F4,
    # which closes the window that has the focus), trying again if the focus was elsewhere.
    close_window() {
        local w
        for _ in 1 2 3 4 5; do
            w=$(window)
            [[ -z "$w" ]] && return 0
            timeout 5 xdotool windowactivate "$w" mousemove --window "$w" 300 300 click 1 sleep 0.3 key alt+F4
            wait_for 10 no_window && return 0
        done
        return 1
    }
    turbo_saved() { [[ "$(live_turbo)" == 1 ]]; }

    ended() { ! kill -0 "$device" 2> /dev/null; }
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; }
    # On a busy machine the window manager may take a while; closing a window needs it.
    wait_for 300 wm_ready
    wm_status=$?
    check "a window manager runs on the virtual screen" $wm_status
    (( wm_status == 0 )) || sed 's/^/  openbox: /' "$PW_WORK/openbox.log"

    "$desktop" --background --settings "$settings" > "$PW_WORK/window.log" 2>&1 &
    device=$!
    wait_for 100 window && [[ $(xwininfo -id "$(window)" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}') == 624x697 ]]
    check "the blender opens in a window of its own, 624 x 697" $?
    sleep 1  # the window is mapped before the editor takes keys
    timeout 5 xdotool mousemove --window "$(window)" 300 300 click 1 sleep 0.3 key t
    wait_for 50 turbo_saved
    check "a change in the window reaches the settings file within a few seconds" $?
    [[ -z "$(find "$(dirname "$settings")" -name '*.new' -o -name '*.tmp')" ]]
    check "no partly written settings file is left beside it" $?
    # The menu's View > Size > 200 % (walked with keys, as in the plug-in's window test):
    # the window follows the editor to twice its size, and back at 100 %.
    window_size() { xwininfo -id "$(window)" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'; }
    size_is() { [[ "$(window_size)" == "$1" ]]; }
    for _ in 1 2 3; do choose_size "$(window)" 4; wait_for 30 size_is 1248x1394 && break; done
    size_is 1248x1394
    sized=$? now=$(window_size)
    check "View > Size > 200 %: the window is 1248 x 1394 ($now)" $sized
    for _ in 1 2 3; do choose_size "$(window)" 1; wait_for 30 size_is 624x697 && break; done
    size_is 624x697
    sized=$? now=$(window_size)
    check "View > Size > 100 %: the window is 624 x 697 again ($now)" $sized
    close_window && sleep 1 && kill -0 $device
    check "--background: closing the window leaves it running" $?
    timeout 10 "$desktop" > /dev/null 2>&1 && wait_for 100 window
    check "a second start brings the running one's window back" $?
    close_window
    kill "$device"
    wait_for 100 ended && wait "$device"
    check "it ends cleanly" $?

    "$desktop" --settings "$settings" > /dev/null 2>&1 &
    device=$!
    wait_for 100 window && sleep 1 && close_window
    wait_for 100 ended || kill -9 "$device"
    wait "$device"
    code=$?
    [[ $code -eq 0 ]] && [[ "$(live_turbo)" == 1 ]]
    check "without --background, closing the window ends it (status $code); the settings kept" $?
    exit $status
fi

if [[ "${4:-}" != "--in-session" ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    status=0

    # No server: a runtime folder where none listens, a home of its own.
    mkdir -p "$work/none/run" "$work/none/home"
    chmod 700 "$work/none/run"
    env -u DISPLAY -u PIPEWIRE_REMOTE XDG_RUNTIME_DIR="$work/none/run" HOME="$work/none/home" \
        XDG_CONFIG_HOME="$work/none/home/.config" "$desktop" --no-window > "$work/none/out.txt" 2>&1
    code=$?
    if [[ $code -eq 1 ]] && grep -q "PipeWire is not running" "$work/none/out.txt" \
        && [[ -z "$(find "$work/none/run" "$work/none/home" -mindepth 1)" ]]; then
        echo "ok: no PipeWire: the message, status 1, nothing written"
    else
        echo "FAILED: no PipeWire: status $code, output: $(cat "$work/none/out.txt"), files: $(find "$work/none" -mindepth 2)"
        status=1
    fi

    PW_SESSION_SECONDS=540 pw_private_session "$0" "$desktop" "$points" "$tones" --in-session || status=1
    exit $status
fi

# --- inside the private D-Bus session ------------------------------------------------
pw_enter_session
unset DISPLAY
work=$PW_WORK
status=0
server="" manager="" device=""

cleanup() {
    for pid in $device $manager $server ${wm:-} ${xvfb:-}; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}
trap cleanup EXIT

check() { # check DESCRIPTION STATUS
    if [[ $2 -eq 0 ]]; then
        echo "ok: $1"
    else
        echo "FAILED: $1"
        status=1
        pw-link -l | sed 's/^/  link: /'
        pw-metadata -n default 0 | grep audio.sink | sed 's/^/  default: /'
        grep -v '^\s*$' "$work/pipewire.log" | tail -8 | sed 's/^/  pipewire: /'
        grep -v '^\s*$\|libcamera' "$work/wireplumber.log" | tail -8 | sed 's/^/  wireplumber: /'
        sed 's/^/  log: /' "$work/desktop.log"
    fi
}

close_to() { # close_to MEASURED EXPECTED TOLERANCE
    python3 -c "import sys; sys.exit(0 if abs($1 - ($2)) <= $3 else 1)"
}

# linked_again_within_5s RESTART MESSAGE: runs RESTART, then true once the device's output is
# linked to the speakers within 5 s of it and the program still runs; MESSAGE (a printf
# format) is told the seconds it took.
linked_again_within_5s() {
    local started back elapsed
    started=$(date +%s.%N)
    "$1" && wait_for 100 linked speakers
    back=$?
    elapsed=$(python3 -c "import time; print('%.1f' % (time.time() - $started))")
    printf "$2\n" "$elapsed"
    [[ $back -eq 0 ]] && close_to "$elapsed" 0 5 && kill -0 "$device"
}

# band_13_comes_through NAME: the tones played into Pelmoria come out with +6 dB at 734.93 Hz.
band_13_comes_through() {
    local level
    play_and_record "$work/tones.wav" "$work/$1-out.wav"
    read -r -a level <<< "$(python3 "$tones" level "$work/$1-out.wav" 734.93)"
    close_to "${level[0]}" "-20 + 6" 0.1
}

start_pipewire
check "a private PipeWire with a null sink as the default output" $?

echo '<Pelmoria><PARAM id="band-level-13" value="6"/></Pelmoria>' > "$work/band13.xml"
"$desktop" --no-window --settings "$work/band13.xml" > "$work/desktop.log" 2>&1 &
device=$!
wait_for 100 linked speakers
check "the Pelmoria device is there and its output is linked to the speakers" $?
pw-cli ls Node | grep -A12 "node.name = \"pelmoria\"" | grep -q 'media.class = "Audio/Sink"'
check "pw-cli lists pelmoria as an Audio/Sink" $?

# Three tones at -20 dBFS each: band 13's centre and an octave and a half either side.
freqs="259.8435 734.93 2078.6880"
python3 "$tones" make "$work/tones.wav" 3 0.1 $freqs
play_and_record "$work/tones.wav" "$work/tones-out.wav"
read -r -a measured <<< "$(python3 "$tones" level "$work/tones-out.wav" $freqs)"
read -r -a expected <<< "$("$points" 48000 13 6 $freqs)"
echo "measured (dBFS): ${measured[*]}; the exact response (dB): ${expected[*]}"
close_to "${measured[1]}" "-20 + 6" 0.1
check "+6 dB at 734.93 Hz (±0.1 dB)" $?
close_to "${measured[0]}" "-20 + ${expected[0]}" 0.1 && close_to "${measured[2]}" "-20 + ${expected[2]}" 0.1
check "the exact response an octave and a half below and above (±0.1 dB)" $?

# The graph's quantum and rate forced to other values: the processor is prepared for them
# off the data thread, and the band sounds the same.
for setting in "clock.force-quantum 4096" "clock.force-quantum 256" "clock.force-rate 44100"; do
    pw-metadata -n settings 0 $setting > /dev/null
    sleep 0.5
    play_and_record "$work/tones.wav" "$work/forced-out.wav"
    read -r -a forced <<< "$(python3 "$tones" level "$work/forced-out.wav" 734.93)"
    close_to "${forced[0]}" "-20 + 6" 0.1
    check "with $setting: +6 dB at 734.93 Hz (${forced[0]} dBFS)" $?
done
pw-metadata -n settings 0 clock.force-quantum 0 > /dev/null
pw-metadata -n settings 0 clock.force-rate 0 > /dev/null

python3 "$tones" make "$work/long.wav" 20 0.25 734.93
play_and_record "$work/long.wav" "$work/long-out.wav"
read -r worst seconds <<< "$(python3 "$tones" smooth "$work/long-out.wav" 734.93)"
echo "long sine: ${seconds} s steady, largest step from a sine ${worst} dB below its peak"
close_to "$seconds" 19 1 && python3 -c "import sys; sys.exit(0 if $worst < -80 else 1)"
check "a 20 s sine comes through without a discontinuity" $?

# A second start: the running one is told, no second device appears.
"$desktop" --no-window > "$work/second.txt" 2>&1
code=$?
[[ $code -eq 0 ]] && grep -q "already running" "$work/second.txt" \
    && [[ $(pw-cli ls Node | grep -c 'node.name = "pelmoria"') -eq 1 ]]
check "a second start says one is running and adds no device" $?

# PipeWire and its session manager restart: the device comes back by itself.
stop_pipewire
sleep 1
linked_again_within_5s start_pipewire "the device was back and linked %s s after PipeWire started again"
check "PipeWire restarted: the device is back within 5 s, same name" $?
band_13_comes_through again
check "sound comes through again after the restart" $?

# The session manager alone restarts (the speakers with it): the links it made go with it,
# and the new one links the device's output to the speakers again, and players into it.
linked_again_within_5s restart_session_manager "the output was linked again %s s after WirePlumber started again"
check "WirePlumber restarted: the output is linked to the speakers again within 5 s" $?
band_13_comes_through manager
check "sound comes through after WirePlumber's restart" $?

# The output follows the default device: to headphones plugged in and made the default,
# and back to the speakers once they are unplugged.
pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=headphones media.class=Audio/Sink priority.session=900
    object.linger=true audio.position=[FL FR] }' > /dev/null
wait_for 50 has_node headphones && wpctl set-default "$(node_id headphones)" && wait_for 50 linked headphones
check "the output follows a new default device" $?
pw-cli destroy "$(node_id headphones)" > /dev/null
wait_for 50 linked speakers && kill -0 "$device"
check "headphones unplugged: the output goes back to the speakers" $?

kill "$device"
wait "$device"
check "it ends cleanly on SIGTERM" $?
device=""
# A line per event: ready, gone, back (gone and back twice at most: a stopping server may
# still take a connection for a moment), the second start.
[[ $(grep -c "" "$work/desktop.log") -le 6 && $(grep -c "went away" "$work/desktop.log") -le 2 ]]
check "its log holds a line per event, no loop of errors" $?

# --make-default: Pelmoria is the default while it runs, its output still goes to the
# speakers (never into itself), and the speakers are the default again when it ends.
configured() { pw-metadata -n default 0 default.configured.audio.sink | grep -o '"name": *"[^"]*"' | cut -d'"' -f4; }
default_is() { [[ "$(configured)" == "$1" ]]; }
wpctl set-default "$(node_id speakers)"
wait_for 50 default_is speakers
echo '<Pelmoria/>' > "$work/flat.xml"
"$desktop" --no-window --make-default --settings "$work/flat.xml" > "$work/default.log" 2>&1 &
device=$!
wait_for 100 linked speakers && wait_for 50 default_is pelmoria
check "--make-default: Pelmoria is the default output, its output linked to the speakers" $?
! pw-link -l | grep -q -- "-> pelmoria:playback_FL"
check "--make-default: nothing links Pelmoria's output into itself" $?

# No latency of its own: one stream's left channel goes through Pelmoria (at its defaults)
# and, linked by hand, straight to the speakers' right channel; the clicks arrive on both in
# the same sample.
python3 "$tones" clicks "$work/clicks.wav" 4
pw-record --target speakers -P '{ stream.capture.sink=true }' --format s32 --rate 48000 --channels 2 "$work/clicks-out.wav" &
recorder=$!
sleep 0.5
pw-play --target pelmoria -P '{ node.name=clicks }' "$work/clicks.wav" &
player=$!
wait_for 20 pw-link clicks:output_FL speakers:playback_FR
wait "$player"
sleep 0.3
kill -INT "$recorder"
wait "$recorder"
lags=$(python3 "$tones" lag "$work/clicks-out.wav")
echo "samples from the direct path to the path through Pelmoria, per click: $lags"
[[ $lags =~ ^0( 0)+$ ]]
check "Pelmoria adds no latency: clicks through it arrive with the same clicks played to the speakers directly" $?
# The session manager restarts while Pelmoria is the default: it stays the default (as
# WirePlumber kept it), and its output still goes to the speakers, never into itself.
restart_session_manager && wait_for 100 linked speakers && wait_for 50 default_is pelmoria && ! pw-link -l | grep -q -- "-> pelmoria:playback_FL"
check "--make-default: after WirePlumber's restart Pelmoria is still the default, linked to the speakers" $?
kill "$device"
wait "$device"
device=""
wait_for 20 default_is speakers
check "--make-default: the speakers are the default again when it ends" $?

if command -v Xvfb openbox xdotool xwininfo > /dev/null; then
    # A virtual screen of its own, on a display number the X server picks (-displayfd), so
    # that no other test starting at the same moment takes the same one; and a window manager.
    Xvfb -displayfd 3 -screen 0 1600x1600x24 -nolisten tcp 3> "$work/display" > /dev/null 2>&1 &
    xvfb=$!
    wait_for 100 test -s "$work/display"
    export DISPLAY=":$(cat "$work/display")"
    # The window manager is started again if it is not up within 10 s (once seen not to come
    # up at all on a busy machine); what it says goes to a log.
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; }
    for _ in 1 2 3; do
        openbox >> "$work/openbox.log" 2>&1 &
        wm=$!
        wait_for 100 wm_ready && break
        kill "$wm" 2> /dev/null
        wait "$wm" 2> /dev/null
        echo "openbox was not up within 10 s; starting it again" >> "$work/openbox.log"
    done
    bash "$0" "$desktop" "$points" "$tones" --in-display || status=1
    kill "$wm" "$xvfb"
    wait "$wm" "$xvfb" 2> /dev/null
else
    echo "skipped: the window (install xvfb, openbox, xdotool and x11-utils)"
fi
exit $status
