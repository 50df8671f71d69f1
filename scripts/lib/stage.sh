# The prologue of every stage (scripts/stages/*.sh), sourced first:
#   source "$(dirname "$0")/../lib/stage.sh" "$@"
# Turns on bash's strict mode, goes to the checkout (the stage's argument, as
# scripts/test.sh passes it, or the checkout the stage lies in: a stage runs
# on its own too) and sets `root`, `stage_name` (the script's name, which
# begins its failure line) and `started` (for the stage's clock). Gives:
#   note TEXT                 a line with the stage's clock
#   fail TEXT                 "<stage>: FAIL: TEXT" on stderr, exit 1 (after
#                             the function named in `fail_details`, if any)
#   show_log FILE [LINES]     a log's last lines (40), indented, on stderr
#   record_failure TEXT       a failed check, told at once and counted in
#                             `checks_failed`; the stage fails at its end
#   need_tools GROUP TOOL...  fails naming the setup group of a missing tool
#   need_trees TREE...        fails when a build tree scripts/test.sh makes is missing
#   stage_lock FILE [HOLDER]  one run at a time: waits up to 4 minutes for FILE
#   at_exit COMMAND...        run when the stage ends, the last asked first
#   temporary_work            `work`: a folder of its own, gone at the exit
#   run_logged LOG COMMAND... a command's output into LOG, its end shown on failure
#   build_preset PRESET TARGET...  configures and builds targets of a preset's tree
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$root"
stage_name=$(basename "$0" .sh)
started=$SECONDS

note() { printf '  [%3ds] %s\n' $((SECONDS - started)) "$*"; }
fail() {
  if [[ -n "${fail_details:-}" ]]; then "$fail_details" || true; fi
  echo "$stage_name: FAIL: $*" >&2
  exit 1
}
show_log() { sed 's/^/    | /' "$1" | tail -n "${2:-40}" >&2; }

checks_failed=0
record_failure() {
  echo "  FAIL: $*" >&2
  checks_failed=$((checks_failed + 1))
}

# need_tools GROUP TOOL...: GROUP is what `scripts/setup.sh` installs them with
# ("" for its packages of every build).
need_tools() {
  local group=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing; run: bash scripts/setup.sh${group:+ $group}"
  done
}

need_trees() {
  local tree
  for tree in "$@"; do
    [[ -f build/$tree/CMakeCache.txt ]] || fail "build/$tree is missing; scripts/test.sh makes it"
  done
}

# Two runs of a stage would share its build trees and folders; descriptor 9
# holds the lock until the stage ends. FILE is relative to the checkout.
stage_lock() {
  local file=$1 holder=${2:-another run of this stage}
  mkdir -p "$(dirname "$file")"
  exec 9>"$file"
  flock -w 240 9 || fail "$holder holds $file"
}

exit_steps=()
at_exit() { exit_steps+=("$(printf '%q ' "$@")"); }
run_exit_steps() {
  local i
  for ((i = ${#exit_steps[@]} - 1; i >= 0; i--)); do eval "${exit_steps[i]}" || true; done
}
trap run_exit_steps EXIT

temporary_work() {
  work=$(mktemp -d)
  at_exit rm -rf "$work"
}

run_logged() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 && return 0
  show_log "$log"
  return 1
}

# Every tree is a preset of CMakePresets.json (build/<preset>).
build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset" && timeout 600 cmake --build --preset "$preset" --target "$@"
}
