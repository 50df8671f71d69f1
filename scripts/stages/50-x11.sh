#!/usr/bin/env bash
# The editor in real X11 windows: our X11 test host (tests/x11) on a virtual
# display, in the release build and under AddressSanitizer with leak checking.
# Everything runs under a time limit; the display goes with the stage.
#   scripts/stages/50-x11.sh [<repository root>]
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"
# shellcheck source=scripts/lib/virtual-display.sh
source scripts/lib/virtual-display.sh
need_tools "" Xvfb xdotool
temporary_work
start_virtual_display "$work" 1024x768x24 || fail "$display_failure"

for build in release sanitize; do
  need_trees "$build"
  if ! cmake --build --preset "$build" --target test_x11 >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    fail "test_x11 did not build in build/$build"
  fi
  echo "  $build build"
  ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
    timeout 300 "build/$build/tests/test_x11" --gtest_brief=1
done
