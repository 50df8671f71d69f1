#!/usr/bin/env bash
# A long fuzzing run of every target at once, on all cores: each target runs
# in libFuzzer's fork mode from its corpus for the time given and goes on past
# a finding. Afterwards every finding is saved as a regression input,
# fuzz/corpus/<target>/finding-long-<hash> (replayed by test_reliability for
# the host targets and by scripts/stages/40-fuzz.sh for all), and the inputs
# that reached something new are merged into fuzz/corpus/<target>/.
#   scripts/fuzz-long.sh [SECONDS]     (default 3600)
# PULSETRAIL_FUZZ_JOBS (all cores) sets the processes shared by the targets,
# PULSETRAIL_FUZZ_BUILD (build/fuzz/clang) the build folder,
# PULSETRAIL_FUZZ_MERGE=0 leaves the committed corpus as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-targets.sh

seconds=${1:-3600}
[[ $seconds =~ ^[0-9]+$ ]] && ((seconds > 0)) || { echo "fuzz-long: SECONDS must be a whole number above 0" >&2; exit 2; }
jobs=${PULSETRAIL_FUZZ_JOBS:-$(nproc)}
build=${PULSETRAIL_FUZZ_BUILD:-build/fuzz/clang}
long=$build/long

fuzz_build "$build" >/dev/null || { echo "fuzz-long: cannot build the fuzz targets in $build" >&2; exit 1; }

# Shares of the processes: the slower host targets get two parts, the editor
# and the --set parser one.
declare -A parts=([host_calls]=2 [processing]=2 [pulsetrail_host]=2 [editor]=1 [set_value]=1)
total_parts=0
for target in "${fuzz_targets[@]}"; do total_parts=$((total_parts + parts[$target])); done

echo "fuzz-long: ${#fuzz_targets[@]} targets for $seconds s on $jobs processes (logs: $long/<target>/log)"
pids=()
for target in "${fuzz_targets[@]}"; do
  run=$long/$target
  mkdir -p "$run/corpus" "$run/findings"
  forks=$((jobs * parts[$target] / total_parts))
  ((forks > 0)) || forks=1
  fuzz_run "$build" "$target" "$seconds" "$run" "$run/corpus" "fuzz/corpus/$target" -- \
    -fork="$forks" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 >"$run/log" 2>&1 &
  pids+=($!)
  echo "  $target: $forks processes"
done
# Ctrl-C ends the runs and still saves what they found.
trap 'kill "${pids[@]}" 2>/dev/null || true' INT TERM
for pid in "${pids[@]}"; do wait "$pid" || true; done
trap - INT TERM

found=0
for target in "${fuzz_targets[@]}"; do
  run=$long/$target
  execs=$(grep -oE '^#[0-9]+' "$run/log" | tail -n 1 | tr -d '#')
  count=0
  for finding in "$run/findings"/*; do
    [[ -f $finding ]] || continue
    kind=$(basename "$finding" | cut -d- -f1)
    saved=fuzz/corpus/$target/finding-long-$kind-$(sha1sum "$finding" | cut -c1-12)
    cp "$finding" "$saved"
    echo "  $target: $kind saved as $saved"
    count=$((count + 1))
  done
  found=$((found + count))
  added=""
  if [[ ${PULSETRAIL_FUZZ_MERGE:-1} != 0 ]]; then
    before=$(find "fuzz/corpus/$target" -type f | wc -l)
    # Merged by the code reached alone (no hit counts): the fewest inputs
    # that reach everything the run reached.
    "$(fuzz_binary "$build" "$target")" -merge=1 -use_counters=0 -max_len="$(fuzz_max_len "$target")" -timeout=30 \
      -rss_limit_mb=4096 "fuzz/corpus/$target" "$run/corpus" >"$run/merge.log" 2>&1 ||
      echo "  $target: the merge failed (see $run/merge.log)" >&2
    added=", $(($(find "fuzz/corpus/$target" -type f | wc -l) - before)) inputs merged into fuzz/corpus/$target"
  fi
  echo "fuzz-long: $target: ${execs:-?} inputs in $seconds s, $count findings$added"
done
if ((found > 0)); then
  echo "fuzz-long: $found findings saved; replay one with PULSETRAIL_FUZZ_TRACE=1 <fuzzer> <input>" >&2
  exit 1
fi
echo "fuzz-long: no findings."
