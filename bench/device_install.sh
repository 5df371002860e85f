#!/usr/bin/env bash
# Times `ideviceinstaller -i` of a 256 MiB IPA against the simulated iPhone, once over an
# ideal link and once with the link model of a real USB connection (0.5 ms per round trip,
# 35 MB/s). Not part of the tests.
#   bench/device_install.sh [path/to/quillo-device-sim] [size in MiB]
set -euo pipefail
cd "$(dirname "$0")/.."
sim=${1:-build/bin/quillo-device-sim}
size_mib=${2:-256}
if [ ! -x "$sim" ]; then
    echo "no simulator at $sim (build it: scripts/build normal quillo-device-sim)" >&2
    exit 2
fi

work=$(mktemp -d /tmp/quillo-bench-install-XXXXXX)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# The package: a store-like app folder whose executable is incompressible random data.
app="$work/pkg/Payload/Bench.app"
mkdir -p "$app"
cat > "$app/Info.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.quillo.demo.reader</string>
<key>CFBundleExecutable</key><string>Bench</string>
<key>CFBundleShortVersionString</key><string>1.5</string>
<key>CFBundleVersion</key><string>1.5</string>
</dict></plist>
PLIST
cat > "$app/archived-expanded-entitlements.xcent" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>application-identifier</key><string>OLDTEAM001.com.quillo.demo.reader</string>
</dict></plist>
PLIST
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$app/Bench"
(cd "$work/pkg" && zip -q -0 -r "$work/bench.ipa" Payload)
rm -rf "$work/pkg"
ipa_bytes=$(stat -c %s "$work/bench.ipa")

run() {  # label, extra simulator options...
    local label=$1
    shift
    rm -rf "$work/state"
    "$sim" --state "$work/state" --socket "$work/mux.sock" "$@" sim/samples/iphone.plist \
        > "$work/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 1 300); do
        [ -S "$work/mux.sock" ] && grep -q ready "$work/sim.log" && break
        sleep 0.05
    done
    export USBMUXD_SOCKET_ADDRESS="UNIX:$work/mux.sock"
    local start end
    start=$(date +%s.%N)
    ideviceinstaller -i "$work/bench.ipa" > "$work/install.log" 2>&1
    end=$(date +%s.%N)
    grep -q "Install: Complete" "$work/install.log" || { cat "$work/install.log"; exit 1; }
    kill "$sim_pid"
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
    awk -v l="$label" -v s="$start" -v e="$end" -v b="$ipa_bytes" \
        'BEGIN { t = e - s; printf "%-34s %7.2f s  %7.1f MB/s\n", l, t, b / t / 1e6 }'
}

echo "ideviceinstaller -i of a $size_mib MiB IPA ($ipa_bytes bytes)"
run "ideal link"
run "USB link model (0.5 ms, 35 MB/s)" --latency-ms 0.5 --bandwidth-mbs 35
