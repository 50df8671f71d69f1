#!/usr/bin/env bash
# The engine's, the effect's and the reliability tests again on the baseline
# (SSE) kernels alone: the release and sanitizer trees take the AVX2 kernels
# on a processor that has them, and results must be bit for bit the same on
# both paths.
#   scripts/stages/30-baseline-kernels.sh [<repository root>]
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"

log=build/baseline-kernels/stage.log
mkdir -p build/baseline-kernels
build_tree() { cmake --preset baseline-kernels && cmake --build --preset baseline-kernels; }
run_logged "$log" build_tree || fail "the baseline-kernel tree did not build (log: $log)"
ctest --preset baseline-kernels -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --progress ||
  fail "a test failed on the baseline kernels"
echo "30-baseline-kernels: every engine, effect and reliability test passed on the baseline kernels."
