#!/usr/bin/env bash
# Frame time of the main window with 200 rows (scrolling; 20 rows updating their progress),
# headless and on an Xvfb display, then the time from the program's start to the device's
# lists shown, against the simulated iPhone and the stand-in store.
#   bench/frame_time.sh [build folder] [frames per run]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
frames=${2:-300}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja
fi
ninja -C "$build" -j2 frame_bench quillo-helper quillo-device-sim quillo-store-sim
bin=$PWD/$build/bin

env -u DISPLAY -u WAYLAND_DISPLAY "$bin/frame_bench" "$frames"
# Xvfb has no GPU: the window shows X images, as in the real-window test.
SDL_FRAMEBUFFER_ACCELERATION=0 xvfb-run -a -s "-screen 0 1280x800x24" \
    "$bin/frame_bench" "$frames"

run=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$run"
}
trap cleanup EXIT
mkdir -p "$run/device-state" "$run/store" "$run/data"
"$bin/quillo-store-sim" --data sim/samples/store.json --port 0 --port-file "$run/store/port" \
    --work-dir "$run/store" >/dev/null 2>&1 &
pids+=($!)
"$bin/quillo-device-sim" --state "$run/device-state" --socket "$run/usbmux.sock" \
    --control "$run/control.sock" sim/samples/iphone.plist >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$run/store/port" ] && [ -S "$run/control.sock" ] && break
    sleep 0.1
done
store="http://127.0.0.1:$(cat "$run/store/port")"
# The headless job stamps each line with the seconds since its start; "device:" comes with
# the lists.
USBMUXD_SOCKET_ADDRESS="UNIX:$run/usbmux.sock" XDG_DATA_HOME="$run/data" \
    timeout 120 "$bin/quillo-helper" --headless --catalogue-url="$store" \
    --appinfo-url="$store" --stats-url="$store" 2>/dev/null |
    awk '/\] device: / { sub(/^\[ */, ""); sub(/s\].*/, ""); print "start to the lists shown: " $0 " s"; exit }'
