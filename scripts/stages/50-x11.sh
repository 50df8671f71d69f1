#!/usr/bin/env bash
# The editor in real X11 windows: our X11 test host (tests/x11) on a virtual
# display, in the release build and under AddressSanitizer with leak checking.
# Everything runs under a time limit; the display goes with the stage.
set -euo pipefail
cd "$1"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "50-x11: $tool is missing; run: bash scripts/setup.sh" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/lib/virtual-display.sh
source scripts/lib/virtual-display.sh
start_virtual_display "$work" 1024x768x24 || { echo "50-x11: $display_failure" >&2; exit 1; }

for build in release sanitize; do
  [[ -f "build/$build/CMakeCache.txt" ]] || { echo "50-x11: build/$build is missing; scripts/test.sh makes it" >&2; exit 1; }
  cmake --build --preset "$build" --target test_x11 >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
  echo "  $build build"
  ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
    timeout 300 "build/$build/tests/test_x11" --gtest_brief=1
done
