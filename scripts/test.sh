#!/usr/bin/env bash
# Runs every test of Pulsetrail: installs what is missing, builds with warnings
# as errors, runs the tests, then builds and runs them again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the further stages in
# scripts/stages/ (each a script of its own, run in name order).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# PULSETRAIL_JOBS limits the parallel compiles and tests on a shared machine.
jobs=${PULSETRAIL_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

bash scripts/setup.sh ${PULSETRAIL_SETUP_EXTRA:-windows hosts}

echo "== release build and tests"
cmake -S . -B build/release -G Ninja -DPULSETRAIL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release
ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 600

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build/sanitize -G Ninja -DPULSETRAIL_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
  -DPULSETRAIL_SANITIZE=address,undefined -DPULSETRAIL_BENCH=OFF >/dev/null
cmake --build build/sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" --timeout 900

for stage in scripts/stages/*.sh; do
  [[ -e "$stage" ]] || continue
  echo "== $(basename "$stage" .sh)"
  bash "$stage" "$root"
done
echo "All tests passed."
