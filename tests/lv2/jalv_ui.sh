#!/bin/sh
# jalv.gtk3, the GTK host of the LV2 tools, opens the bundle's own UI (it
# says "UI: <uri>" when it does) under a private JACK server on the dummy
# driver and an X server of the caller's (cmake/with-xvfb). The value jalv
# sends at the start shows in the UI, pixel for pixel the offscreen frame; a
# drag sent with xdotool moves the band to the top, and the UI shows that.
#
# usage: jalv_ui.sh BUNDLE SPECIFICATIONS_FOLDER WINDOW_CHECK
set -eu
bundle=$1
specifications=$2
check=$3
uri=https://kestrabyte.com/plugins/ostrelline

. "$(dirname "$0")/private_jack.sh"

LV2_PATH="$work/lv2:$specifications" stdbuf -oL jalv.gtk3 -c bass=0.9 "$uri" >"$work/jalv.log" 2>&1 &
jalv_pid=$!

window=
for _ in $(seq 200); do
    window=$(xdotool search --classname ostrelline-editor 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
if ! grep -qF "UI:           $uri#ui" "$work/jalv.log" || [ -z "$window" ]; then
    grep -v '^Skipping file' "$work/jalv.log" || true
    echo "FAIL: jalv.gtk3 did not open the UI"
    exit 1
fi
echo "jalv.gtk3 opened $uri#ui in window $window"

# jalv gives the UI its rate, 48 kHz; Bass at 0.9 from the command line.
"$check" "$window" 48000 1 -1 0.5 0.5 0.5 0.9 || { echo "FAIL: the value jalv sent does not show"; exit 1; }

# Down on Bass's control, up by more than the plot's height, release.
xdotool mousemove --window "$window" 80 300 mousedown 1 mousemove --window "$window" 80 60 mouseup 1
"$check" "$window" 48000 1 3 0.5 0.5 0.5 1 || { echo "FAIL: the drag did not move Bass to the top"; exit 1; }
echo "the drag moved Bass to 1"
