#!/usr/bin/env bash
# A fixed-length fuzzing run of every fuzz target: builds the libFuzzer targets
# (fuzz/pulsetrail_host: the mixed session, host calls, processing, the editor;
# fuzz/set_value: the tool's --set parser; fuzz/preset_file: the program and
# bank file reader) with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer) in a build of their own and
# runs each from its seeds and findings in fuzz/corpus/<target>/ with its
# dictionary.
# Any crash, leak or broken check fails the stage and leaves the input that
# caused it in the run folder.
#   scripts/stages/40-fuzz.sh [<repository root>]
# PULSETRAIL_FUZZ_SECONDS (60) sets the length of the whole run, shared by the
# targets; PULSETRAIL_FUZZ_BUILD (build/fuzz/clang) the build folder.
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"
# shellcheck source=scripts/fuzz-targets.sh
source scripts/fuzz-targets.sh

build=${PULSETRAIL_FUZZ_BUILD:-build/fuzz/clang}
seconds=${PULSETRAIL_FUZZ_SECONDS:-60}

fuzz_build "$build" || fail "cannot build the fuzz targets in $build"

# Each run starts from its target's seeds and findings, in a corpus of its own
# (the saved inputs stay as they are; test_reliability replays all of them, and
# starting from the whole merged corpus would take longer than the run).
share=$((seconds / ${#fuzz_targets[@]}))
((share > 0)) || share=1
summary=""
for target in "${fuzz_targets[@]}"; do
  run=$build/run/$target
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/findings"
  status=0
  cp fuzz/corpus/"$target"/seed-* "$run/corpus/"
  for finding in fuzz/corpus/"$target"/finding-*; do [[ -e $finding ]] && cp "$finding" "$run/corpus/"; done
  fuzz_run "$build" "$target" "$share" "$run" "$run/corpus" >"$run/log" 2>&1 || status=$?
  if [[ $status -ne 0 ]] || compgen -G "$run/findings/*" >/dev/null; then
    fuzz_explain "$build" "$target" "$run" >&2
    fail "the $target fuzzer found a fault (exit $status); full log: $run/log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log")
  summary+="  $target: ${runs:-?} inputs in $share s ($((${runs:-0} / share))/s)"$'\n'
done
printf '%s' "$summary"
echo "40-fuzz: no crash, leak or failed check in $seconds s over ${#fuzz_targets[@]} targets."
