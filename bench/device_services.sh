#!/usr/bin/env bash
# Builds and runs the device-services benchmark: inventory of 10 and 200 apps, backup and
# restore of a 100 MiB container of 1,000 files, and the upload+install of an IPA next to
# `ideviceinstaller -i`, each over an ideal link and over the simulator's USB link model.
#   bench/device_services.sh [build folder] [IPA size in MiB]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
size_mib=${2:-256}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja
fi
ninja -C "$build" -j2 device_services_bench quillo-device-sim
"$build/bin/device_services_bench" "$size_mib" 2>/dev/null
