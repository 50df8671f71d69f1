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
mkdir -p "$build"
flags="-fprofile-instr-generate -fcoverage-mapping"
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULSETRAIL_WERROR=ON -DPULSETRAIL_SANITIZE= \
  "-DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option $flags" "-DCMAKE_C_FLAGS=$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate \
  -DPULSETRAIL_TESTS=OFF -DPULSETRAIL_BENCH=OFF -DPULSETRAIL_TOOLS=OFF >"$build/configure.log" 2>&1; then
  tail -n 30 "$build/configure.log" >&2
  echo "fuzz-coverage: cannot configure $build" >&2
  exit 1
fi
binaries=()
for target in "${fuzz_targets[@]}"; do binaries+=("$(fuzz_binary "$build" "$target")"); done
names=()
for binary in "${binaries[@]}"; do names+=("$(basename "$binary")"); done
cmake --build "$build" --target "${names[@]}" >/dev/null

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
services=$(find "$build" -name 'libpulsetrail-services.so' | head -n 1)
[[ -n $services ]] && objects+=(-object "$services")
sources=(host effect engine editor controls platform tools/ParameterTable.cpp)
llvm-cov report -instr-profile="$profiles/corpus.profdata" "${objects[@]}" "${sources[@]}" |
  awk 'BEGIN { print "file lines missed covered" } NF >= 13 && $8 ~ /^[0-9]+$/ { print $1, $8, $9, $10 }' | column -t
if [[ ${1:-} == --show ]]; then
  llvm-cov show -instr-profile="$profiles/corpus.profdata" "${objects[@]}" -show-line-counts -region-coverage-lt=0.01 \
    "${sources[@]}" | grep -E '^/|^ +[0-9]+\| +0\|' || true
fi
