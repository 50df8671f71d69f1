#!/usr/bin/env bash
# The main job on a built-in default: builds Pulsetrail and renders the demo
# drum loop through the plug-in into pulsetrail-demo.wav, with a picture of the
# editor in pulsetrail-demo.png, in the current folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target pulsetrail_tool pulsetrail >/dev/null
exec "$root/build/release/tools/pulsetrail" demo "$@"
