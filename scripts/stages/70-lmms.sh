#!/usr/bin/env bash
# Pulsetrail in LMMS 1.2.2 from Debian's packages, on a virtual display: LMMS
# runs the 32-bit DLL in its Windows plug-in server under Wine and renders
# projects from the command line. Its render must equal `pulsetrail render
# --wet-only --no-preroll` at LMMS's block size, sample for sample, for a
# fresh project and for one saved after the value knob was turned (LMMS
# restores parameters in its own order, which must give every one back); LMMS
# then saves that project from its window, and the file must hold every
# setting unchanged. Rendered with LMMS's default 2x oversampling (the plug-in
# at 88.2 kHz), the taps must land on the song's sixteenths.
#   scripts/stages/70-lmms.sh [<repository root>]
# Needs `bash scripts/setup.sh windows hosts` (scripts/test.sh installs it).
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"
# shellcheck source=scripts/lib/host-checks.sh
source scripts/lib/host-checks.sh
# shellcheck source=scripts/lib/virtual-display.sh
source scripts/lib/virtual-display.sh
# shellcheck source=scripts/lib/wine-prefix.sh
source scripts/lib/wine-prefix.sh
base=$root/build/hosts
work=$base/lmms

need_tools "windows hosts" cmake ninja g++ flock python3 wine wineserver Xvfb xdotool lmms
[[ -x /usr/lib/i386-linux-gnu/lmms/RemoteVstPlugin ]] ||
  fail "LMMS has no Windows plug-in server; run: bash scripts/setup.sh windows hosts (lmms:i386, lmms-vst-server)"

# One run at a time: two runs would share the build trees, the prefix and the display files
# (the Audacity and Ardour stages take the same lock).
stage_lock build/hosts/stage.lock "another real-host stage"
rm -rf "$work"
mkdir -p "$work"

build_reference "$work"
note "building the 32-bit DLL (build/win32)"
run_logged "$work/win32-build.log" build_preset win32 pulsetrail ||
  fail "the 32-bit Windows build failed (log: $work/win32-build.log)"
dll=$root/dist/win32/pulsetrail.dll
[[ -f $dll ]] || fail "$dll was not built"

start_virtual_display "$work" 1280x1024x24 || fail "$display_failure"
note "virtual display $DISPLAY"

block=256
use_wine_prefix "$base/wine-prefix" "$work"
export WINEDEBUG=-all

# One LMMS render from the command line: by default -x 1 for no oversampling,
# so that the render can equal ours sample for sample (LMMS's own default of 2
# runs the plug-in at 88.2 kHz and converts the song back to 44.1 kHz); -a for
# 32-bit float, so nothing is rounded to 16 bits. LMMS now and then aborts
# while shutting down after a render ("QThread: Destroyed while thread is
# still running"), before its file is closed: such a run is repeated, up to
# three times. A timeout is not.
#   lmms_render PROJECT OUTPUT [OVERSAMPLING]
lmms_render() {
  local project=$1 output=$2 oversampling=${3:-1} log=${2%.wav}.log try status
  for try in 1 2 3; do
    rm -f "$output"
    status=0
    HOME=$work/lmms-home timeout -k 10 120 lmms --allowroot -c "$work/lmms.xml" render \
      "$project" -o "$output" -f wav -a -x "$oversampling" >"$log" 2>&1 || status=$?
    if (( status == 0 )) && [[ -s "$output" ]]; then
      (( try == 1 )) || note "LMMS: $(basename "$project") rendered on attempt $try"
      return 0
    fi
    (( status == 124 || status == 137 )) && break
  done
  show_log "$log"
  record_failure "LMMS: rendering $(basename "$project") failed (exit code $status; log: $log)"
  return 1
}

# The master chain's input is the dry render; the plug-in hears its left channel.
#   lmms_ours PROJECT: PROJECT-ours.wav, with PROJECT.settings
lmms_ours() {
  render_with_settings "$work/dry.wav" "$work/$1-ours.wav" "$work/$1.settings" "$block" --input-channel 1
}

# The fresh project and the one saved after the FEEDBACK turn, against ours.
render_checks() {
  local project
  for project in dry fresh reloaded; do
    lmms_render "$work/$project.mmp" "$work/$project.wav" || return 1
  done
  grep -q 'unique ID: NoEf' "$work/fresh.log" ||
    record_failure "LMMS did not report loading the plug-in (log: $work/fresh.log)"
  note "LMMS rendered the projects at $block frames per block"
  lmms_ours fresh
  compare LMMS "LMMS render" "$work/fresh.wav" "$work/fresh-ours.wav"
  lmms_ours reloaded
  compare LMMS "LMMS reload after a FEEDBACK turn" "$work/reloaded.wav" "$work/reloaded-ours.wav"
}

# LMMS itself saves the project: the one saved after the FEEDBACK turn is opened
# in LMMS's window (which restores it in LMMS's order) and saved with Ctrl+S,
# which reads every parameter back from the plug-in. The file must hold every
# setting unchanged and render as our reference.
save_check() {
  local lmms_pid window saved=$work/saved.mmp
  cp "$work/reloaded.mmp" "$saved"
  HOME=$work/lmms-home timeout -k 10 120 lmms --allowroot -c "$work/lmms.xml" "$saved" \
    >"$work/save.log" 2>&1 &
  lmms_pid=$!
  # The title names the project once it is loaded, plug-in included.
  if ! window=$(wait_for_window '^saved - LMMS' 60); then
    kill "$lmms_pid" 2>/dev/null || true
    wait "$lmms_pid" 2>/dev/null || true
    show_log "$work/save.log"
    record_failure "LMMS did not open saved.mmp in its window within 60 s"
    return
  fi
  sleep 2
  # No window manager here: give the window the keyboard directly.
  local _attempt
  for _attempt in 1 2 3; do
    timeout 10 xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
    timeout 10 xdotool key ctrl+s >/dev/null 2>&1 || true
    for _ in $(seq 50); do
      # LMMS writes its own layout, so a saved file differs from ours.
      cmp -s "$work/reloaded.mmp" "$saved" || break 2
      sleep 0.1
    done
  done
  kill "$lmms_pid" 2>/dev/null || true
  wait "$lmms_pid" 2>/dev/null || true
  stop_wine_server
  if cmp -s "$work/reloaded.mmp" "$saved"; then
    record_failure "LMMS did not save saved.mmp after Ctrl+S (log: $work/save.log)"
    return
  fi
  local result
  if result=$(python3 tests/hosts/lmms_saved.py "$saved" "$work/reloaded.settings" 2>&1); then
    note "LMMS save: $result"
  else
    record_failure "LMMS save: $result"
  fi
  lmms_render "$saved" "$work/saved.wav" || return 0
  compare LMMS "LMMS render of its saved project" "$work/saved.wav" "$work/reloaded-ours.wav"
}

# LMMS's export as it comes, with its default 2x oversampling: the plug-in runs
# at 88.2 kHz (LMMS announces that rate) and LMMS converts the song back to
# 44.1 kHz, so the render cannot equal ours sample for sample; the taps must
# land on the song's sixteenths all the same, four sixteenths apart, the first
# a sixteenth after the hit (which sits on a beat).
oversampling_check() {
  lmms_render "$work/dry.mmp" "$work/dry-2x.wav" 2 || return 0
  lmms_render "$work/oversampled.mmp" "$work/oversampled-2x.wav" 2 || return 0
  sixteenths "LMMS at 2x oversampling" "$work/oversampled-2x.wav" --dry "$work/dry-2x.wav" \
    --steps 1,5,9,13 --bpm 120 --block "$block"
}

python3 tests/hosts/lmms_project.py "$work" --plugin "$dll" --block "$block" ||
  fail "cannot write the LMMS projects"
if render_checks; then
  save_check
  oversampling_check
fi

(( checks_failed == 0 )) || fail "$checks_failed real-host checks failed (files and logs in $work)"
note "LMMS agrees with pulsetrail ($((SECONDS - started)) s)"
