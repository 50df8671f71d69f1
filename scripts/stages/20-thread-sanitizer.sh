#!/usr/bin/env bash
# The audio thread and the parameter threads share the effect without locks,
# a rate change at a resume meets parameter writes from an editor's thread,
# hosts build instances and open their editors on several threads at once: run
# those tests under ThreadSanitizer.
set -euo pipefail
cd "$1"
# The tree is the preset of that name (CMakePresets.json, build/tsan).
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target test_effect test_editor
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
build/tsan/tests/test_effect --gtest_filter='ThreadStress.*:ConcurrentConstruction.*'
build/tsan/tests/test_editor --gtest_filter='EditorThreads.*'
