#!/usr/bin/env bash
# Takes the screenshot software centres show (screenshots/controller.png
# beside this script, published at the address the metadata gives): the
# real program under an X server of its own, connected to the drone
# simulator and flying, in a private network namespace where only loopback
# is up.
#
#     dist/linux/screenshot.sh [BUILD_DIR]
#
# The address field is set to the simulator's loopback address before
# Connect is pressed: nothing leaves for the drone's default address (and
# nothing could leave the namespace).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
out=$PWD/dist/linux/screenshots/controller.png

if [ "${FLITBENCH_PRIVATE_NETNS:-}" != 1 ]; then
    unshare_flags=(-n)
    [ "$(id -u)" -eq 0 ] || unshare_flags=(-r -n)
    exec unshare "${unshare_flags[@]}" -- env FLITBENCH_PRIVATE_NETNS=1 "$0" "$build"
fi
ip link set lo up

# shellcheck source=scripts/xvfb.sh
. scripts/xvfb.sh
start_xvfb
export DISPLAY=$FLITBENCH_TEST_DISPLAY
home=$(mktemp -d)
export HOME=$home

"$build/tools/flitbench-sim" --time-scale 0.3 >/dev/null &
sim=$!
"$build/Flitbench" >/dev/null 2>&1 &
program=$!
trap 'kill $program $sim "$FLITBENCH_XVFB_PID" 2>/dev/null; wait $program $sim "$FLITBENCH_XVFB_PID"; rm -rf "$home"' EXIT

# The window of that title, the largest: Qt's helper windows of a few
# pixels have the same one.
largest() {
    local id best= area=0 WINDOW X Y WIDTH HEIGHT SCREEN
    for id in $(xdotool search --name "^$1\$" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        ((WIDTH * HEIGHT > area)) && best=$id && area=$((WIDTH * HEIGHT))
    done
    echo "$best"
}
window=
for _ in $(seq 100); do
    window=$(largest Flitbench) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the controller window did not appear" >&2; exit 1; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y, WIDTH, HEIGHT
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; sleep "${3:-0.5}"; }

click 126 19                                  # the address field
xdotool key ctrl+a type --delay 30 127.0.0.2
click 360 22                                  # Connect
click 456 22 1                                # command
click 24 539                                  # Clear: the log shows the flight alone
click 553 22 3                                # takeoff
click 402 121 2                               # forward 50
click 626 146 1                               # battery?
xdotool mousemove 0 0

# Both windows, the controller and Record & Play beside it.
recplay=$(largest 'Record & Play')
right=$(xdotool getwindowgeometry --shell "$recplay" | sed -n 's/^X=//p')
rwidth=$(xdotool getwindowgeometry --shell "$recplay" | sed -n 's/^WIDTH=//p')
rheight=$(xdotool getwindowgeometry --shell "$recplay" | sed -n 's/^HEIGHT=//p')
width=$((right + rwidth - X))
height=$((rheight > HEIGHT ? rheight : HEIGHT))
# The empty screen between the windows and below the shorter one is
# filled with a plain grey.
grey=0xd5d8dc
ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${width}x${height}" -i "$DISPLAY+$X,$Y" \
    -vf "drawbox=x=$WIDTH:y=0:w=$((right - X - WIDTH)):h=$height:color=$grey:t=fill,drawbox=x=$((right - X)):y=$rheight:w=$rwidth:h=$((height - rheight)):color=$grey:t=fill" \
    -frames:v 1 "$out"
echo "$out: ${width}x${height}"
