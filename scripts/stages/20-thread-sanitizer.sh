#!/usr/bin/env bash
# The audio thread and the parameter threads share the effect without locks,
# hosts build instances and open their editors on several threads at once: run
# those tests under ThreadSanitizer.
set -euo pipefail
cd "$1"
cmake -S . -B build/tsan -G Ninja -DPULSETRAIL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPULSETRAIL_SANITIZE=thread -DPULSETRAIL_BENCH=OFF -DPULSETRAIL_TOOLS=OFF >/dev/null
cmake --build build/tsan --target test_effect test_editor
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
build/tsan/tests/test_effect --gtest_filter='ThreadStress.*:ConcurrentConstruction.*'
build/tsan/tests/test_editor --gtest_filter='EditorThreads.*'
