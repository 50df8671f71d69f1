#!/usr/bin/env bash
# The engine's, the effect's and the reliability tests again on the baseline
# (SSE) kernels alone: the release and sanitizer trees take the AVX2 kernels
# on a processor that has them, and results must be bit for bit the same on
# both paths.
#   scripts/stages/30-baseline-kernels.sh [<repository root>]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$root"

log=build/baseline-kernels/stage.log
mkdir -p build/baseline-kernels
if ! { cmake --preset baseline-kernels && cmake --build --preset baseline-kernels; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "30-baseline-kernels: FAIL: the baseline-kernel tree did not build (log: $log)" >&2
  exit 1
fi
ctest --preset baseline-kernels -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --progress ||
  { echo "30-baseline-kernels: FAIL: a test failed on the baseline kernels" >&2; exit 1; }
echo "30-baseline-kernels: every engine, effect and reliability test passed on the baseline kernels."
