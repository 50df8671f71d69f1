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

bash scripts/setup.sh ${PULSETRAIL_SETUP_EXTRA:-windows hosts packaging}

# LeakSanitizer's own stop-the-world tracer now and then crashes at a test
# program's exit on a loaded machine ("Tracer caught signal 11"), after every
# check of the test has passed. Such tests, and only such, run once more; any
# other failure fails the command. (One cause, a bogus block that its guess at
# glibc's dynamic TLS records for the plug-in's thread-locals, depends on the
# heap's layout, so it struck the tool's own runs under some arguments every
# time: the sanitizer tests run with intercept_tls_get_addr=0, CMakePresets.json.)
run_tests() {
  local tree=$1 log name failed=() others=0
  ctest --preset "$tree" -j "$jobs" && return 0
  log=build/$tree/Testing/Temporary/LastTest.log
  mapfile -t failed < <(cut -d: -f2- "build/$tree/Testing/Temporary/LastTestsFailed.log")
  for name in "${failed[@]}"; do
    if ! awk -v name="$name" '
        index($0, "Testing: ") && substr($0, index($0, "Testing: ") + 9) == name { inside = 1 }
        inside && /Tracer caught signal/ { tracer = 1 }
        inside && index($0, "\"" name "\" end time") { exit }
        END { exit !tracer }' "$log"; then
      others=1
    fi
  done
  if ((others == 0 && ${#failed[@]} > 0)); then
    echo "== ${#failed[@]} test(s) ended in LeakSanitizer's tracer crash after passing; running them again"
    ctest --preset "$tree" --rerun-failed --output-on-failure
    return
  fi
  return 1
}

# Every build tree is a preset of CMakePresets.json (build/<preset>).
for tree in release sanitize; do
  case $tree in
    release) echo "== release build and tests" ;;
    sanitize) echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests" ;;
  esac
  cmake --preset "$tree" >/dev/null
  cmake --build --preset "$tree"
  run_tests "$tree"
done

for stage in scripts/stages/*.sh; do
  [[ -e "$stage" ]] || continue
  echo "== $(basename "$stage" .sh)"
  bash "$stage" "$root"
done
echo "All tests passed."
