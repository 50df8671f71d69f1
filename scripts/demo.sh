#!/usr/bin/env bash
# The main job on a built-in default: builds Pulsetrail and renders the demo
# drum loop through the plug-in (and a picture of its editor).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release >/dev/null
exec build/release/tools/pulsetrail demo "$@"
