#!/usr/bin/env bash
# What pelmoria-desktop costs, as a share of one core (its process's user and system time
# over the wall time, from /proc), on a private PipeWire session with a null sink as the
# speakers (scripts/pipewire-session-lib.sh) and a virtual X screen for the window
# (scripts/with-display.sh): idle (nothing playing into Pelmoria) and with a sine playing
# (pw-play, 48 kHz stereo, the graph's default quantum), without the window (--no-window)
# and with it open (the front face, animating while audio plays). Band 13 is at +6 dB.
#
#   bench/desktop-cpu.sh [BUILD_DIR] [SECONDS]
#
# Defaults: build/, 10 s per figure.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../scripts/pipewire-session-lib.sh"

if [[ "${3:-}" != "--in-session" ]]; then
    build=$(cd "${1:-$here/../build}" && pwd)
    seconds=${2:-10}
    source "$lib"
    exec "$here/../scripts/with-display.sh" bash -c 'source "$1"; pw_private_session "${@:2}"' _ \
        "$lib" "$0" "$build" "$seconds" --in-session
fi

build=$1 seconds=$2
desktop="$build/source/desktop/pelmoria-desktop"
tones="$here/../tests/desktop/tones.py"
source "$lib"
pw_enter_session
server="" manager="" device="" player=""
cleanup() {
    for pid in $player $device $manager $server; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}
trap cleanup EXIT
start_pipewire

echo '<Pelmoria><PARAM id="band-level-13" value="6"/></Pelmoria>' > "$PW_WORK/band13.xml"
python3 "$tones" make "$PW_WORK/sine.wav" $((seconds + 4)) 0.1 1000

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The share of one core the device's process takes over `seconds`, in percent.
measure() {
    local before after
    before=$(cpu_ticks "$device")
    sleep "$seconds"
    after=$(cpu_ticks "$device")
    python3 -c "print('%.2f' % (100.0 * ($after - $before) / ($(getconf CLK_TCK) * $seconds)))"
}

for window in closed open; do
    args=(--settings "$PW_WORK/band13.xml")
    [[ $window == closed ]] && args+=(--no-window)
    "$desktop" "${args[@]}" > "$PW_WORK/desktop.log" 2>&1 &
    device=$!
    wait_for 100 linked speakers
    sleep 5  # past the start (the window's first frames, the settings)
    echo "window $window, idle: $(measure) % of one core"
    pw-play --target pelmoria "$PW_WORK/sine.wav" &
    player=$!
    sleep 1
    echo "window $window, sine playing: $(measure) % of one core"
    wait "$player"
    player=""
    kill "$device"
    wait "$device" 2>/dev/null
    device=""
    sleep 1
done
