#!/usr/bin/env bash
# Measures Pulsetrail against the echoes a musician could pick instead (TAP
# Stereo Echo, CMT's feedback delay, Calf Vintage Delay, LSP Artistic Delay)
# in one process and one run, and prints markdown tables of CPU time per frame
# and each peer's ratio to Pulsetrail. Installs what is missing, builds the
# plug-in and the benchmark in a release build, then runs it. Usage:
#   scripts/bench-peers.sh [bench_peers options]   e.g. --rounds 20, --cpu 3
# The build folder is build/peers (the preset of that name), or $PULSETRAIL_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh peers

build=${PULSETRAIL_BUILD_DIR:-build/peers}
cmake --preset peers -B "$build" >/dev/null
# Build messages go to stderr, so that standard output is only the report.
cmake --build "$build" --target pulsetrail bench_peers >&2
exec "$build/bench/peers/bench_peers" "$@"
