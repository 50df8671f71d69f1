#!/usr/bin/env bash
# The audio thread and the parameter threads share the effect without locks,
# a rate change at a resume meets parameter writes from an editor's thread,
# hosts build instances, rename programs and open their editors on several
# threads at once: run those tests under ThreadSanitizer, built twice. g++
# inlines short copies and fills (memcpy, memset) without instrumenting them,
# so races through them go unseen in its tree; clang's tree sees them. g++'s
# tree stays: it checks the code as every other Linux tree compiles it.
#   scripts/stages/20-thread-sanitizer.sh [<repository root>]
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
# The trees are the presets of those names (CMakePresets.json, build/tsan and build/tsan-clang).
for preset in tsan tsan-clang; do
  echo "  ThreadSanitizer tree $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target test_effect test_editor
  "build/$preset/tests/test_effect" --gtest_filter='ThreadStress.*:ConcurrentConstruction.*'
  "build/$preset/tests/test_editor" --gtest_filter='EditorThreads.*'
done
