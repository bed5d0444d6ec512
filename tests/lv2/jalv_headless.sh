#!/bin/sh
# jalv, the JACK host of the LV2 tools, loads the bundle headless under a
# private JACK server on its dummy driver: the plug-in's four audio ports
# appear as the client's and take connections, the server runs it for a
# while, and the controls read back as set on the command line and as their
# defaults. jalv quits when its standard input ends.
#
# usage: jalv_headless.sh BUNDLE SPECIFICATIONS_FOLDER [SANITIZER_RUNTIME]
set -eu
bundle=$1
specifications=$2
preload=${3:-}
uri=https://kestrabyte.com/plugins/ostrelline
client=ostrelline-jalv

. "$(dirname "$0")/private_jack.sh"

mkfifo "$work/commands"
(
    export LV2_PATH="$work/lv2:$specifications"
    if [ -n "$preload" ]; then
        # A sanitized plug-in in a host built without the runtime.
        export LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0
    fi
    exec jalv -x -n "$client" -c high=0.25 "$uri" <"$work/commands" >"$work/jalv.log" 2>&1
) &
jalv_pid=$!
exec 3>"$work/commands"

ports=0
for _ in $(seq 100); do
    ports=$(jack_lsp | grep -c "^$client:" || true)
    [ "$ports" -eq 4 ] && break
    sleep 0.1
done
jack_lsp | grep "^$client:" || true
if [ "$ports" -ne 4 ]; then
    cat "$work/jalv.log"
    echo "FAIL: $client has $ports JACK ports, not 4"
    exit 1
fi
jack_connect system:capture_1 "$client:in_left"
jack_connect system:capture_2 "$client:in_right"
jack_connect "$client:out_left" system:playback_1
jack_connect "$client:out_right" system:playback_2
sleep 1 # about 190 cycles of 256 frames
echo controls >&3
exec 3>&-
status=0
wait "$jalv_pid" || status=$?
jalv_pid=
grep -v '^Skipping file' "$work/jalv.log"
if [ "$status" -ne 0 ]; then
    echo "FAIL: jalv ended with status $status"
    exit 1
fi
for expected in "Plugin:       $uri" "JACK Name:    $client" "high = 0.250000" "hmid = 0.500000" \
    "lmid = 0.500000" "bass = 0.500000"; do
    if ! grep -qF "$expected" "$work/jalv.log"; then
        echo "FAIL: jalv did not print: $expected"
        exit 1
    fi
done
echo "jalv ran $uri headless"
