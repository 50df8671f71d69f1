#!/usr/bin/env bash
# A fixed-length fuzzing run of the host interface: builds the libFuzzer target
# fuzz/pulsetrail_host with clang (AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer) in a build of its own and runs it from the seed corpus in
# fuzz/corpus/pulsetrail_host. Any crash, leak or broken host check fails the
# stage and leaves the input that caused it in the run folder.
#   scripts/stages/40-fuzz.sh [<repository root>]
# PULSETRAIL_FUZZ_SECONDS (60) sets the length, PULSETRAIL_FUZZ_BUILD
# (build/fuzz/clang) the build folder.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$root"

build=${PULSETRAIL_FUZZ_BUILD:-build/fuzz/clang}
seconds=${PULSETRAIL_FUZZ_SECONDS:-60}
seeds=fuzz/corpus/pulsetrail_host

fail() {
  echo "40-fuzz: FAIL: $*" >&2
  exit 1
}

command -v clang++ >/dev/null || fail "clang++ is missing; run: bash scripts/setup.sh"
[[ -d $seeds ]] || fail "the seed corpus $seeds is missing"

mkdir -p "$build"
# clang does not know one of the main build's g++ warning options; the rest of
# the warnings stay errors.
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULSETRAIL_WERROR=ON -DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option \
  -DPULSETRAIL_SANITIZE=address,undefined,fuzzer-no-link \
  -DPULSETRAIL_TESTS=OFF -DPULSETRAIL_BENCH=OFF -DPULSETRAIL_TOOLS=OFF >"$build/configure.log" 2>&1; then
  tail -n 30 "$build/configure.log" >&2
  fail "cannot configure the clang build in $build"
fi
cmake --build "$build" --target fuzz_pulsetrail_host
fuzzer=$build/fuzz/pulsetrail_host/fuzz_pulsetrail_host

# The run grows a corpus of its own from the seeds; the seeds stay as they are.
run=$build/run
rm -rf "$run"
mkdir -p "$run/corpus" "$run/findings"
echo "fuzzing the host interface for $seconds s (log: $run/log)"
status=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=30 -rss_limit_mb=4096 \
  -artifact_prefix="$run/findings/" -print_final_stats=1 "$run/corpus" "$seeds" >"$run/log" 2>&1 || status=$?

if [[ $status -ne 0 ]] || compgen -G "$run/findings/*" >/dev/null; then
  # The failed host check with its last steps, or the sanitizer's report.
  grep -E "pulsetrail host fuzzer:|^  the last steps|^  step [0-9]" "$run/log" | head -n 20 >&2 || true
  sed -n '/ERROR: \(AddressSanitizer\|LeakSanitizer\)\|runtime error:/,/^$/p' "$run/log" | head -n 30 >&2 || true
  for finding in "$run/findings"/*; do
    [[ -e $finding ]] || continue
    echo "  input: $finding" >&2
    echo "  replay with its steps: PULSETRAIL_FUZZ_TRACE=1 $fuzzer $finding" >&2
  done
  fail "the fuzzer found a fault (exit $status); full log: $run/log"
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log")
echo "40-fuzz: ${runs:-?} inputs in $seconds s, no crash, leak or failed host check."
