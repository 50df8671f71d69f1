#!/usr/bin/env bash
# Pulsetrail's Linux build in Ardour 7.3 from Debian's packages, headless
# (ardour7-lua on its dummy backend, scripts/lib/ardour-headless.sh): in a
# 48 kHz session the taps must land on the session's sixteenths in 48 kHz
# samples. In a 44.1 kHz session after a Lua generator of test hits, with two
# parameters automated, its export must equal `pulsetrail render
# --no-preroll` with the same changes (--set-at), and the saved session must
# name and automate the parameters. (The LV2 bundle in Ardour is the LV2
# hosts' stage, 75-lv2-hosts.)
#   scripts/stages/73-ardour.sh [<repository root>]
# Needs `bash scripts/setup.sh hosts` (scripts/test.sh installs it).
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"
# shellcheck source=scripts/lib/host-checks.sh
source scripts/lib/host-checks.sh
# shellcheck source=scripts/lib/ardour-headless.sh
source scripts/lib/ardour-headless.sh
work=$root/build/hosts/ardour

need_tools hosts cmake ninja g++ flock python3 ardour7-lua
ardour_scanner=/usr/lib/ardour7/ardour-vst-scanner
[[ -x $ardour_scanner ]] || fail "Ardour has no VST scanner ($ardour_scanner); run: bash scripts/setup.sh hosts"

# One run at a time: two runs would share the build tree (the LMMS and
# Audacity stages take the same lock).
stage_lock build/hosts/stage.lock "another real-host stage"
rm -rf "$work"
mkdir -p "$work"
build_reference "$work"

# The headless host takes a VST plug-in only after its scanner has seen it (it
# scans none itself), and skips a library that is not older than the
# scanner's cache of it, which the scanner dates in whole seconds.

# Makes FOLDER/home for Ardour (ardour_config), with a copy of the Linux build
# in FOLDER/vst, the Lua DSP scripts given among its scripts and the scanner's
# cache of the plug-in, which must record it as Pulsetrail by the Pulsetrail
# project.
#   ardour_home FOLDER [LUA_SCRIPT...]
ardour_home() {
  local folder=$1
  local home=$folder/home
  shift
  mkdir -p "$folder/vst"
  cp "$linux/pulsetrail.so" "$folder/vst/"
  touch -d '1 minute ago' "$folder/vst/pulsetrail.so"
  ardour_config "$folder" "plugin-path-lxvst=$folder/vst" -- "$@"
  if ! HOME=$home LD_LIBRARY_PATH=/usr/lib/ardour7 timeout -k 10 60 "$ardour_scanner" \
    -f "$folder/vst/pulsetrail.so" >"$folder/scan.log" 2>&1; then
    show_log "$folder/scan.log"
    record_failure "Ardour's VST scanner failed on the Linux build (log: $folder/scan.log)"
    return 1
  fi
  if ! grep -qs 'name="Pulsetrail" creator="Pulsetrail project"' "$home"/.cache/ardour7/vst/*.v2i; then
    record_failure "Ardour's scanner did not record the plug-in as Pulsetrail by the Pulsetrail project ($folder/scan.log)"
  fi
}

# A session at 48 kHz with a bus holding a click generator of ours
# (tests/hosts/ardour_click.lua, a hit at 1 s) and the Linux build after it,
# its bus exported (tests/hosts/ardour_rate_session.lua): the taps must land on
# the session's sixteenths in 48 kHz samples, to the sample.
rate_checks() {
  local folder=$work/rate
  ardour_home "$folder" tests/hosts/ardour_click.lua || return 0
  if ! ardour_run "$folder" tests/hosts/ardour_rate_session.lua '^exported 4 s at 48000 Hz'; then
    record_failure "Ardour did not export the session at 48 kHz (log: $folder/session.log)"
    return 0
  fi
  local exported=("$folder"/export/*.wav)
  if [[ ! -f ${exported[0]} ]]; then
    record_failure "Ardour's export left no WAV in $folder/export"
    return 0
  fi
  sixteenths "Ardour at 48 kHz" "${exported[0]}" --steps 1,5,9,13 --bpm 120 --hit-at 48000
}

# A session at 44.1 kHz whose mono track plays test hits from a Lua generator
# (tests/hosts/ardour_hits.lua; the samples ardour_project.py writes as the
# input of our render) into the Linux build, with the feedback and a step's
# volume automated (tests/hosts/ardour_automation_session.lua): the export
# must equal our render with the same changes at the cycles where Ardour makes
# them, and differ from one without them; the saved session must name and
# automate the parameters.
automation_checks() {
  local folder=$work/automation result
  ardour_home "$folder" tests/hosts/ardour_hits.lua || return 0
  python3 tests/hosts/ardour_project.py write "$folder" || fail "cannot write the Ardour project"
  if ! ardour_run "$folder" tests/hosts/ardour_automation_session.lua '^exported$' \
    PULSETRAIL_ARDOUR_PLAN="$folder/plan"; then
    record_failure "Ardour did not build and export the automated session (log: $folder/session.log)"
    return 0
  fi
  local exported=("$folder"/export/*.wav)
  if [[ ${#exported[@]} -ne 1 || ! -f ${exported[0]} ]]; then
    record_failure "Ardour's export left no single WAV file in $folder/export"
    return 0
  fi
  if result=$(python3 tests/hosts/ardour_project.py check "$folder/session/pulsetrail.ardour" 2>&1); then
    note "Ardour: $result"
  else
    record_failure "Ardour: $result"
  fi

  local changes=() line
  while IFS= read -r line; do changes+=(--set-at "$line"); done <"$folder/changes"
  # Ardour starts the plug-in on the session's first sample, as --no-preroll does.
  render_with_settings "$folder/input.wav" "$folder/automated-ours.wav" "$folder/settings" 1024 --bits 32f \
    "${changes[@]}"
  render_with_settings "$folder/input.wav" "$folder/fixed-ours.wav" "$folder/settings" 1024 --bits 32f
  compare Ardour "Ardour's export with automation" "${exported[0]}" "$folder/automated-ours.wav"
  if python3 tests/hosts/compare_renders.py "${exported[0]}" "$folder/fixed-ours.wav" --host Ardour \
    >/dev/null 2>&1; then
    record_failure "Ardour's export sounds as if nothing were automated"
  fi
}

rate_checks
automation_checks

(( checks_failed == 0 )) || fail "$checks_failed real-host checks failed (files and logs in $work)"
note "Ardour agrees with pulsetrail ($((SECONDS - started)) s)"
