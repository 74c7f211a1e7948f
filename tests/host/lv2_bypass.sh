#!/usr/bin/env bash
# The LV2 module's bypass as LV2 hosts see it: lv2info lists the `enabled` port with its
# designation (hosts such as Ardour bypass through it), and jalv, which does not show that
# port, lists the plug-in's own "Bypass" among its 35 controls as the running plug-in
# reports them. jalv runs with a JACK server of the test's own (dummy driver: no sound
# card) and sees only the built bundle.
# Usage: lv2_bypass.sh LV2_FOLDER LV2_URI
set -uo pipefail

lv2dir=$(realpath "$1") uri=$2
work=$(mktemp -d)
status=0
jack=""

cleanup() {
    [[ -n "$jack" ]] && kill "$jack" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

check() { # check DESCRIPTION STATUS
    if [[ $2 -eq 0 ]]; then echo "ok: $1"; else echo "FAILED: $1"; status=1; fi
}

LV2_PATH="$lv2dir" lv2info "$uri" > "$work/lv2info.txt" 2>&1
grep -A3 'Symbol: *enabled$' "$work/lv2info.txt" | grep -q 'Designation: *http://lv2plug.in/ns/lv2core#enabled'
check "lv2info lists the enabled port with its designation" $?

# A module built with AddressSanitizer cannot be opened by a host that is not.
if ldd "$lv2dir/Pelmoria.lv2/libPelmoria.so" 2>/dev/null | grep -q libasan; then
    echo "skipped: jalv cannot open a module built with AddressSanitizer"
    exit $status
fi

export JACK_DEFAULT_SERVER="pelmoria-bypass-$$" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jack.log" 2>&1 &
jack=$!

for _ in $(seq 1 100); do
    jack_lsp > /dev/null 2>&1 && break
    sleep 0.1
done

# jalv's console lists the controls once the plug-in runs.
{
    sleep 2; echo controls
    sleep 1
} | HOME="$work" LV2_PATH="$lv2dir" timeout 30 jalv -n pelmoria-bypass-test "$uri" > "$work/jalv.txt" 2>&1

grep -Eq '^(> )?pelmoria_bypass = 0' "$work/jalv.txt"
check "jalv shows the Bypass control, off" $?
[[ $(grep -Ec '^(> )?pelmoria_[a-z0-9_]+ = ' "$work/jalv.txt") -eq 35 ]]
check "jalv shows 35 controls" $?

[[ $status -eq 0 ]] || cat "$work/jalv.txt"
exit $status
