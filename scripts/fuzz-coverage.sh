#!/usr/bin/env bash
# Line coverage of the product folders reached by the committed fuzz corpus:
# builds the fuzz targets with clang's source-based coverage (no sanitizers) in
# a build of their own, runs every target once over fuzz/corpus/<target>/ and
# reports per file, then the total.
#   scripts/fuzz-coverage.sh            the report
#   scripts/fuzz-coverage.sh --show     also the lines never reached (long)
# PULSETRAIL_COVERAGE_BUILD (build/fuzz/coverage) sets the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-targets.sh
bash scripts/setup.sh coverage

build=${PULSETRAIL_COVERAGE_BUILD:-build/fuzz/coverage}
# The tree is the preset fuzz-coverage (CMakePresets.json).
fuzz_build "$build" fuzz-coverage >/dev/null || { echo "fuzz-coverage: cannot build the fuzz targets in $build" >&2; exit 1; }
binaries=()
for target in "${fuzz_targets[@]}"; do binaries+=("$(fuzz_binary "$build" "$target")"); done

profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
for target in "${fuzz_targets[@]}"; do
  # -runs=0: every saved input once, no fuzzing.
  LLVM_PROFILE_FILE="$profiles/$target-%p.profraw" "$(fuzz_binary "$build" "$target")" -runs=0 \
    -max_len="$(fuzz_max_len "$target")" "fuzz/corpus/$target" >"$profiles/$target.log" 2>&1 ||
    { echo "fuzz-coverage: the $target corpus did not run cleanly (see $profiles/$target.log)" >&2; exit 1; }
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/corpus.profdata"

objects=("${binaries[0]}")
for binary in "${binaries[@]:1}"; do objects+=(-object "$binary"); done
sources=(base host effect engine editor controls platform parameters tools/ParameterTable.cpp)
llvm-cov report -instr-profile="$profiles/corpus.profdata" "${objects[@]}" "${sources[@]}" |
  awk 'BEGIN { print "file lines missed covered" } NF >= 13 && $8 ~ /^[0-9]+$/ { print $1, $8, $9, $10 }' | column -t
if [[ ${1:-} == --show ]]; then
  llvm-cov show -instr-profile="$profiles/corpus.profdata" "${objects[@]}" -show-line-counts -region-coverage-lt=0.01 \
    "${sources[@]}" | grep -E '^/|^ +[0-9]+\| +0\|' || true
fi
