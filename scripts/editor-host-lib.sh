# Shared by scripts/screenshots.sh and the real-window test: starts pelmoria-editor-host,
# finds its editor windows, drives them and waits for what they are to show instead of
# sleeping a fixed time. Source it; it sets no shell options of its own.
#
#   editor_host_start HOST LOG ARGS...   starts the host (commands on fd 7, its output in
#                                        LOG); true once it reports "ready"; sets hostpid
#   editor_host_send COMMAND...          sends a command and waits until the host reports it done
#   editor_host_stop                     asks the host to quit; its exit status
#   editor_window N                      the visible window of editor N at the editor's size
#   editor_window_gone N                 true once no window of editor N is left
#   screenshot WINDOW FILE               a picture of a window (or "root"); false when the window
#                                        is gone
#   pixel FILE X Y                       "r g b" of one pixel
#   difference A B GEOMETRY              how far two pictures differ in an area (0..1)
#   shot_until_changed WINDOW FILE BEFORE GEOMETRY
#                                        screenshots until an area differs clearly from BEFORE
#   key_until WINDOW KEY CHECK           sends KEY (after a click for the focus) until CHECK succeeds
#   shot_until_pixel WINDOW FILE X Y TEST
#                                        screenshots until the pixel at X Y passes TEST (arithmetic
#                                        on r g b), for up to 10 s; r g b are left set
#   in_display ARGS...                   runs the calling script again inside a virtual X screen
#                                        with a window manager (scripts/with-display.sh), once
#   check NAME STATUS                    counts and prints one check of a test (status 0: passed)
#   checks_done [NOTE]                   prints the count; true when every check passed

editor_size=${editor_size:-624x697}
passes=0
failures=0

in_display() {
    if [[ -z "${PELMORIA_IN_DISPLAY:-}" ]]; then
        PELMORIA_IN_DISPLAY=1 exec "$(dirname "${BASH_SOURCE[0]}")/with-display.sh" "$0" "$@"
    fi
}

check() {
    if [[ "$2" == 0 ]]; then passes=$((passes + 1)); echo "ok: $1"
    else failures=$((failures + 1)); echo "FAILED: $1"; fi
}

checks_done() {
    echo "$passes passed, $failures failed${1:+ ($1)}"
    (( failures == 0 ))
}

editor_host_start() {
    local host=$1 fifo
    editor_host_log=$2
    shift 2
    fifo=$(mktemp -u); mkfifo "$fifo"
    exec 7<>"$fifo"; rm -f "$fifo"
    : > "$editor_host_log"   # emptied here: the host's own redirection may come after the first look
    "$host" "$@" --report <&7 > "$editor_host_log" 2>&1 &
    hostpid=$!
    for _ in $(seq 1 150); do
        grep -q "^ready" "$editor_host_log" && return 0
        kill -0 "$hostpid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

editor_host_send() {
    local before
    before=$(grep -c "^\(closed\|opened\|error\) " "$editor_host_log" || true)
    echo "$*" >&7
    for _ in $(seq 1 200); do
        (( $(grep -c "^\(closed\|opened\|error\) " "$editor_host_log" || true) > before )) && break
        sleep 0.1
    done
    sleep 0.3
}

editor_host_stop() {
    echo quit >&7 || true
    local status=0
    # A host that hangs on the way out is a failure, not a test that never ends.
    for _ in $(seq 1 600); do
        kill -0 "$hostpid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$hostpid" 2>/dev/null; then
        echo "the host did not quit within a minute" >> "$editor_host_log"
        kill -KILL "$hostpid" 2>/dev/null
    fi
    wait "$hostpid" || status=$?
    exec 7>&-
    if (( status != 0 )); then
        echo "== the host exited with status $status; the end of its log:" >&2
        tail -n 40 "$editor_host_log" | cut -c1-300 >&2
    fi
    return $status
}

editor_window() {
    local id
    for _ in $(seq 1 150); do
        for id in $(xdotool search --onlyvisible --name "^Pelmoria $1\$" 2>/dev/null); do
            if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: $editor_size"; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}

editor_window_gone() {
    for _ in $(seq 1 50); do
        [[ -z "$(xdotool search --onlyvisible --name "^Pelmoria $1\$" 2>/dev/null)" ]] && return 0
        sleep 0.1
    done
    return 1
}

# ImageMagick's import falls back to asking for a click when its window has gone (a host
# that died): bounded, so that a test reports the failure instead of waiting forever.
screenshot() {
    [[ $1 == root ]] || xwininfo -id "$1" > /dev/null 2>&1 || return 1
    timeout 20 import -window "$1" "$2" < /dev/null
}

pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

difference() {
    local a b
    a=$(mktemp --suffix .png); b=$(mktemp --suffix .png)
    convert "$1" -crop "$3" +repage "$a"
    convert "$2" -crop "$3" +repage "$b"
    compare -metric RMSE "$a" "$b" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
    rm -f "$a" "$b"
}

shot_until_changed() {
    local d
    for _ in $(seq 1 20); do
        sleep 0.25
        screenshot "$1" "$2"
        d=$(difference "$3" "$2" "$4")
        awk -v d="$d" 'BEGIN { exit !(d > 0.15) }' && return 0
    done
    return 1
}

shot_until_pixel() {
    for _ in $(seq 1 20); do
        screenshot "$1" "$2"
        read -r r g b <<< "$(pixel "$2" "$3" "$4")"
        (( $5 )) && return 0
        sleep 0.5
    done
    return 1
}

key_until() {
    local window=$1 key=$2 check=$3
    for _ in 1 2 3; do
        xdotool mousemove --window "$window" 600 420 click 1
        sleep 0.3
        xdotool key "$key"
        for _ in $(seq 1 10); do
            sleep 0.3
            "$check" && return 0
        done
    done
    return 1
}
