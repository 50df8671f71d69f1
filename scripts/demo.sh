#!/usr/bin/env bash
# The main job on a built-in default: builds Pulsetrail and renders the demo
# drum loop through the plug-in into pulsetrail-demo.wav, with a picture of the
# editor in pulsetrail-demo.png, in the current folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
# Presets are found in the source folder; the files land where the script was
# started. The build says nothing unless it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (cd "$root" && cmake --preset release && cmake --build --preset release --target pulsetrail_tool pulsetrail) \
  >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "demo.sh: the build failed (build/release)" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec "$root/build/release/tools/pulsetrail" demo "$@"
