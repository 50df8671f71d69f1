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

# Every build tree is a preset of CMakePresets.json (build/<preset>).
for tree in release sanitize; do
  case $tree in
    release) echo "== release build and tests" ;;
    sanitize) echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests" ;;
  esac
  cmake --preset "$tree" >/dev/null
  cmake --build --preset "$tree"
  ctest --preset "$tree" -j "$jobs"
done

for stage in scripts/stages/*.sh; do
  [[ -e "$stage" ]] || continue
  echo "== $(basename "$stage" .sh)"
  bash "$stage" "$root"
done
echo "All tests passed."
