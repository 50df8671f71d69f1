# Sourced by the stages that run real hosts, after scripts/lib/stage.sh: the
# Linux plug-in and the tool they compare with, our renders of what a host
# heard, the sample-for-sample comparison of a host's render with ours, the
# taps on the song's sixteenths, and a host's window on the display.

# The Linux plug-in and the tool in the reference tree (`linux`, `tool`), with
# any further targets; the build's log in WORK_DIR.
#   build_reference WORK_DIR [TARGET...]
build_reference() {
  local log=$1/linux-build.log
  shift
  linux=$root/build/reference
  tool=$linux/tools/pulsetrail
  note "building the Linux plug-in and the pulsetrail tool ($linux)"
  run_logged "$log" build_preset reference pulsetrail pulsetrail_tool "$@" ||
    fail "the Linux build failed (log: $log)"
  [[ -x $tool && -f $linux/pulsetrail.so ]] || fail "the Linux build made no $tool or pulsetrail.so"
}

# Our render of a host's input: the echo alone, the plug-in started on the
# input's first sample as the hosts do; the tool's output in OUTPUT.log.
# Answers whether it rendered.
#   our_render INPUT OUTPUT BLOCK [render options...]
our_render() {
  local input=$1 output=$2 block=$3
  shift 3
  timeout 60 "$tool" render "$input" "$output" --plugin "$linux/pulsetrail.so" --wet-only --block "$block" \
    --tail 0 --no-preroll "$@" >"$output.log" 2>&1
}

# The same with every setting of a settings file (one NAME=VALUE a line) in
# order, after any options given; the stage fails if the tool does.
#   render_with_settings INPUT OUTPUT SETTINGS BLOCK [render options...]
render_with_settings() {
  local input=$1 output=$2 settings=$3 block=$4 line
  shift 4
  local options=("$@")
  while IFS= read -r line; do options+=(--set "$line"); done <"$settings"
  our_render "$input" "$output" "$block" "${options[@]}" || {
    show_log "$output.log"
    fail "pulsetrail render failed for $(basename "$output")"
  }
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

# The id of the first visible window whose name matches $1, waiting up to $2
# seconds. Polled: `xdotool search --sync` can stop on an X error when a window
# goes away under it, which hosts starting up do all the time.
wait_for_window() {
  local pattern=$1 seconds=$2 found
  for _ in $(seq $((seconds * 4))); do
    found=$(timeout 5 xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1) || true
    if [[ -n "$found" ]]; then
      echo "$found"
      return 0
    fi
    sleep 0.25
  done
  return 1
}
