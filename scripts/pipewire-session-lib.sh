# Shared by pelmoria-desktop's test (tests/desktop/desktop_device.sh) and its CPU benchmark
# (bench/desktop-cpu.sh): a private PipeWire session, never the user's own. Source it; it sets
# no shell options of its own.
#
#   pw_private_session SCRIPT ARGS...  runs SCRIPT ARGS... again inside a D-Bus session of its
#                                      own, with PW_WORK a fresh folder holding its runtime
#                                      folder and home (removed afterwards), for at most
#                                      PW_SESSION_SECONDS (600); its status
#   pw_enter_session                   in the script run so: points XDG_RUNTIME_DIR, HOME and
#                                      the XDG folders into PW_WORK
#   start_pipewire                     PipeWire and WirePlumber, and a null sink "speakers"
#                                      (with a sound card's priority) as the default output;
#                                      sets server and manager (their process IDs)
#   stop_pipewire                      stops both
#   restart_session_manager            stops WirePlumber and starts it again; the speakers go
#                                      and come back with it, as a sound card's nodes, which
#                                      belong to the session manager, do
#   wait_for TENTHS COMMAND...         true once COMMAND succeeds, trying for TENTHS tenths of a second
#   node_id NAME                       the ID of the node named NAME (empty if none)
#   has_node NAME                      true while a node NAME exists
#   linked SINK                        true while Pelmoria's output is linked to SINK
#   play_and_record INPUT RECORDING    plays INPUT into Pelmoria while recording the speakers'
#                                      monitor (32-bit, 48 kHz, stereo)

pw_private_session() {
    local script=$1 status
    shift
    PW_WORK=$(mktemp -d)
    PW_WORK="$PW_WORK" timeout "${PW_SESSION_SECONDS:-600}" dbus-run-session -- bash "$script" "$@"
    status=$?
    rm -rf "$PW_WORK"
    return $status
}

pw_enter_session() {
    export XDG_RUNTIME_DIR="$PW_WORK/run" HOME="$PW_WORK/home" XDG_CONFIG_HOME="$PW_WORK/home/.config"
    export XDG_STATE_HOME="$PW_WORK/home/.state"
    unset PIPEWIRE_REMOTE PULSE_SERVER
    mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
}

wait_for() {
    local tenths=$1
    shift
    for _ in $(seq 1 "$tenths"); do
        "$@" > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

node_id() { pw-cli ls Node | awk -v name="node.name = \"$1\"" '/^\tid /{id=$2} index($0, name){sub(",", "", id); print id; exit}'; }
has_node() { [[ -n "$(node_id "$1")" ]]; }
linked() { pw-link -l | grep -A2 "^pelmoria.output:output_FL" | grep -q -- "-> $1:playback_FL"; }

start_pipewire() {
    pipewire >> "$PW_WORK/pipewire.log" 2>&1 &
    server=$!
    wait_for 50 test -S "$XDG_RUNTIME_DIR/pipewire-0" || return 1
    wireplumber >> "$PW_WORK/wireplumber.log" 2>&1 &
    manager=$!
    wait_for 50 pw-metadata -n default 0 || return 1
    add_speakers || return 1
    wpctl set-default "$(node_id speakers)"
}

add_speakers() {
    pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=speakers media.class=Audio/Sink
        priority.session=1000 object.linger=true audio.position=[FL FR] }' > /dev/null || return 1
    wait_for 50 has_node speakers
}

restart_session_manager() {
    kill "$manager"
    wait "$manager" 2>/dev/null
    pw-cli destroy "$(node_id speakers)" > /dev/null
    wireplumber >> "$PW_WORK/wireplumber.log" 2>&1 &
    manager=$!
    wait_for 50 pw-metadata -n default 0 || return 1
    add_speakers
}

stop_pipewire() {
    kill "$manager" "$server"
    wait "$manager" "$server" 2>/dev/null
}

play_and_record() {
    pw-record --target speakers -P '{ stream.capture.sink=true }' --format s32 --rate 48000 --channels 2 "$2" &
    local recorder=$!
    sleep 0.5
    # (Bounded: a player nothing links to never finishes.)
    timeout 60 pw-play --target pelmoria "$1"
    sleep 0.5
    kill -INT "$recorder"
    wait "$recorder"
}
