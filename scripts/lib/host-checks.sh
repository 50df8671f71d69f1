# Sourced by the stages that run real hosts: messages with the stage's clock,
# failures counted as they come and reported together at the end, and the
# sample-for-sample comparison of a host's render with ours.
#   stage_name=NAME; started=$SECONDS; source scripts/lib/host-checks.sh
note() { printf '  [%3ds] %s\n' $((SECONDS - started)) "$*"; }
fail() {
  echo "$stage_name: FAIL: $*" >&2
  exit 1
}
show_log() { sed 's/^/    | /' "$1" | tail -n "${2:-40}" >&2; }

# A failed check is reported at once and counted; the stage fails at the end.
checks_failed=0
record_failure() {
  echo "  FAIL: $*" >&2
  checks_failed=$((checks_failed + 1))
}

# compare HOST WHAT THEIRS.wav OURS.wav [compare_renders.py options]
compare() {
  local host=$1 what=$2 theirs=$3 ours=$4
  shift 4
  if python3 tests/hosts/compare_renders.py "$theirs" "$ours" --host "$host" "$@" >"$ours.compare" 2>&1; then
    note "$what: $(cat "$ours.compare")"
  else
    record_failure "$what: $(cat "$ours.compare")"
  fi
}

# sixteenths WHAT WET.wav [sixteenths.py options]: the taps on the song's sixteenths.
sixteenths() {
  local what=$1 wet=$2 result
  shift 2
  if result=$(python3 tests/hosts/sixteenths.py "$wet" "$@" 2>&1); then
    note "$what: $result"
  else
    record_failure "$what: $result"
  fi
}
