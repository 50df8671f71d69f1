#!/usr/bin/env bash
# Pulsetrail in real hosts from Debian's packages, on a virtual display:
#   LMMS 1.2.2 runs the 32-bit DLL in its Windows plug-in server under Wine and
#   renders projects from the command line: its render must equal
#   `pulsetrail render --wet-only` at LMMS's block size, sample for sample, for
#   a fresh project and for one saved after the value knob was turned (LMMS
#   restores parameters in its own order, which must give every one back);
#   LMMS then saves that project from its window, and the file must hold every
#   setting unchanged.
#   Audacity 3.2 loads the Linux build and applies it to a track through its
#   scripting pipe: the result must equal our render at the settings it uses.
#   scripts/stages/70-real-hosts.sh [<repository root>]
# Needs `bash scripts/setup.sh hosts` (scripts/test.sh installs it).
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$root"

started=$SECONDS
base=$root/build/hosts
work=$base/stage
xvfb_pid=""

note() { printf '  [%3ds] %s\n' $((SECONDS - started)) "$*"; }
fail() {
  echo "70-real-hosts: FAIL: $*" >&2
  exit 1
}
show_log() { sed 's/^/    | /' "$1" | tail -n "${2:-40}" >&2; }

for tool in cmake ninja g++ flock python3 wine wineserver Xvfb xdotool lmms audacity; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run: bash scripts/setup.sh windows hosts"
done
[[ -x /usr/lib/i386-linux-gnu/lmms/RemoteVstPlugin ]] ||
  fail "LMMS has no Windows plug-in server; run: bash scripts/setup.sh windows hosts (lmms:i386, lmms-vst-server)"

cleanup() {
  if [[ -n "${WINEPREFIX:-}" ]]; then timeout 20 wineserver -k >/dev/null 2>&1 || true; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# One run at a time: two runs would share the build trees, the prefix and the display files.
mkdir -p "$base"
exec 9>"$base/stage.lock"
flock -w 240 9 || fail "another run of this stage holds build/hosts/stage.lock"
rm -rf "$work"
mkdir -p "$work"

# ---------------------------------------------------------------- builds
linux=$root/build/reference
note "building the Linux plug-in and the pulsetrail tool ($linux)"
if ! { cmake --preset reference &&
  timeout 600 cmake --build --preset reference --target pulsetrail pulsetrail_tool; } >"$work/linux-build.log" 2>&1; then
  show_log "$work/linux-build.log"
  fail "the Linux build failed (log: $work/linux-build.log)"
fi
tool=$linux/tools/pulsetrail
[[ -x $tool && -f $linux/pulsetrail.so ]] || fail "the Linux build made no $tool or pulsetrail.so"

note "building the 32-bit DLL (build/win32)"
if ! { cmake --preset win32 && timeout 600 cmake --build --preset win32 --target pulsetrail; } \
  >"$work/win32-build.log" 2>&1; then
  show_log "$work/win32-build.log"
  fail "the 32-bit Windows build failed (log: $work/win32-build.log)"
fi
dll=$root/dist/win32/pulsetrail.dll
[[ -f $dll ]] || fail "$dll was not built"

# Our render of a host's input: the echo alone, every setting of a settings file in order.
our_render() {
  local input=$1 output=$2 settings=$3 block=$4 line
  local args=(render "$input" "$output" --plugin "$linux/pulsetrail.so" --wet-only
    --block "$block" --input-channel 1 --tail 0)
  while IFS= read -r line; do args+=(--set "$line"); done <"$settings"
  timeout 60 "$tool" "${args[@]}" >"$output.log" 2>&1 || {
    show_log "$output.log"
    fail "pulsetrail render failed for $(basename "$output")"
  }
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

# A failed check is reported at once and counted; the stage fails at the end.
checks_failed=0
record_failure() {
  echo "  FAIL: $*" >&2
  checks_failed=$((checks_failed + 1))
}
compare() {
  local host=$1 what=$2 theirs=$3 ours=$4
  shift 4
  if python3 tests/hosts/compare_renders.py "$theirs" "$ours" --host "$host" "$@" >"$ours.compare" 2>&1; then
    note "$what: $(cat "$ours.compare")"
  else
    record_failure "$what: $(cat "$ours.compare")"
  fi
}

# ---------------------------------------------------------------- display
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { show_log "$work/xvfb.log"; fail "Xvfb did not start"; }
  sleep 0.1
done
[[ -s "$work/display" ]] || fail "Xvfb gave no display number"
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
note "virtual display $DISPLAY"

# ------------------------------------------------------------------ LMMS
lmms_checks() {
  local folder=$work/lmms block=256 prefix=$base/wine-prefix
  mkdir -p "$folder"
  export WINEPREFIX=$prefix WINEARCH=win64
  # No Mono or Gecko installers, and no debugger on a crash (it would hang for minutes).
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINEDEBUG=-all
  if [[ ! -f "$prefix/.pulsetrail-ready" ]]; then
    note "LMMS: making the Wine prefix $prefix"
    rm -rf "$prefix"
    if ! { timeout 120 wineboot --init && timeout 60 wineserver -w; } >"$folder/wineboot.log" 2>&1; then
      show_log "$folder/wineboot.log"
      fail "wineboot could not make the prefix"
    fi
    touch "$prefix/.pulsetrail-ready"
  fi
  python3 tests/hosts/lmms_project.py "$folder" --plugin "$dll" --block "$block" ||
    fail "cannot write the LMMS projects"

  local project
  for project in dry fresh reloaded; do
    lmms_render "$folder" "$folder/$project.mmp" "$folder/$project.wav" || return 0
  done
  grep -q 'unique ID: NoEf' "$folder/fresh.log" ||
    record_failure "LMMS did not report loading the plug-in (log: $folder/fresh.log)"
  note "LMMS rendered the projects at $block frames per block"

  # The master chain's input is the dry render; the plug-in hears its left channel.
  our_render "$folder/dry.wav" "$folder/fresh-ours.wav" "$folder/fresh.settings" "$block"
  compare LMMS "LMMS render" "$folder/fresh.wav" "$folder/fresh-ours.wav"
  our_render "$folder/dry.wav" "$folder/reloaded-ours.wav" "$folder/reloaded.settings" "$block"
  compare LMMS "LMMS reload after a FEEDBACK turn" "$folder/reloaded.wav" "$folder/reloaded-ours.wav"
  lmms_save_check "$folder"
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  unset WINEPREFIX
}

# One LMMS render from the command line: -x 1 for no oversampling (LMMS's
# default of 2 runs the plug-in at 88.2 kHz), -a for 32-bit float, so nothing
# is rounded to 16 bits. LMMS now and then aborts while shutting down after a
# render ("QThread: Destroyed while thread is still running"), before its file
# is closed: such a run is repeated, up to three times. A timeout is not.
lmms_render() {
  local folder=$1 project=$2 output=$3 log=${3%.wav}.log try status
  for try in 1 2 3; do
    rm -f "$output"
    status=0
    HOME=$folder/lmms-home timeout -k 10 120 lmms --allowroot -c "$folder/lmms.xml" render \
      "$project" -o "$output" -f wav -a -x 1 >"$log" 2>&1 || status=$?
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

# LMMS itself saves the project: the one saved after the FEEDBACK turn is opened
# in LMMS's window (which restores it in LMMS's order) and saved with Ctrl+S,
# which reads every parameter back from the plug-in. The file must hold every
# setting unchanged and render as our reference.
lmms_save_check() {
  local folder=$1 lmms_pid window
  local saved=$folder/saved.mmp
  cp "$folder/reloaded.mmp" "$saved"
  HOME=$folder/lmms-home timeout -k 10 120 lmms --allowroot -c "$folder/lmms.xml" "$saved" \
    >"$folder/save.log" 2>&1 &
  lmms_pid=$!
  # The title names the project once it is loaded, plug-in included.
  if ! window=$(wait_for_window '^saved - LMMS' 60); then
    kill "$lmms_pid" 2>/dev/null || true
    wait "$lmms_pid" 2>/dev/null || true
    show_log "$folder/save.log"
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
      cmp -s "$folder/reloaded.mmp" "$saved" || break 2
      sleep 0.1
    done
  done
  kill "$lmms_pid" 2>/dev/null || true
  wait "$lmms_pid" 2>/dev/null || true
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  if cmp -s "$folder/reloaded.mmp" "$saved"; then
    record_failure "LMMS did not save saved.mmp after Ctrl+S (log: $folder/save.log)"
    return
  fi
  local result
  if result=$(python3 tests/hosts/lmms_saved.py "$saved" "$folder/reloaded.settings" 2>&1); then
    note "LMMS save: $result"
  else
    record_failure "LMMS save: $result"
  fi
  lmms_render "$folder" "$saved" "$folder/saved.wav" || return 0
  compare LMMS "LMMS render of its saved project" "$folder/saved.wav" "$folder/reloaded-ours.wav"
}

# -------------------------------------------------------------- Audacity
# Audacity 3.2 takes the Linux build from VST_PATH and applies it to a track
# through mod-script-pipe. Its scripting does not hand a VST effect's parameters
# over (the effect runs with the values a freshly loaded instance reports, here
# the plug-in's defaults, all steps off), so this checks that Audacity accepts
# the one-file plug-in and runs replacing processing without a crash or stray
# output: the track it gives back must equal our render at its block size.
audacity_checks() {
  local folder=$work/audacity block=8192
  local home=$folder/home pipes=/tmp/audacity_script_pipe
  local audacity_pid status
  mkdir -p "$folder/vst"
  cp "$linux/pulsetrail.so" "$folder/vst/"
  python3 tests/hosts/audacity_config.py "$home" "$folder/projects" || fail "cannot write Audacity's configuration"
  python3 tests/hosts/drum_hit.py "$folder/hit.wav" || fail "cannot write the drum hit"

  # The scripting pipes have one fixed name per user, so only one Audacity at a time.
  exec 8>/tmp/pulsetrail-audacity.lock
  flock -w 300 8 || fail "another run holds /tmp/pulsetrail-audacity.lock"
  # The first start registers the effects and the plug-in; its scripting pipe
  # does not answer, so it is closed and Audacity started again on the same
  # registry with a fresh configuration (no project to recover).
  local round
  for round in register run; do
    rm -f "$pipes.to.$(id -u)" "$pipes.from.$(id -u)"
    if [[ $round == run ]]; then
      rm -rf "$folder/projects"
      python3 tests/hosts/audacity_config.py "$home" "$folder/projects" || fail "cannot write Audacity's configuration"
    fi
    HOME=$home VST_PATH=$folder/vst timeout -k 10 180 audacity >"$folder/audacity-$round.log" 2>&1 &
    audacity_pid=$!
    # Commands sent before the main window is up are lost, and the pipe then hangs.
    if ! wait_for_window '^Audacity$' 60 >/dev/null ||
      ! [[ -p "$pipes.from.$(id -u)" ]]; then
      kill "$audacity_pid" 2>/dev/null || true
      show_log "$folder/audacity-$round.log"
      record_failure "Audacity did not open its window and scripting pipe within 60 s"
      return
    fi
    [[ $round == run ]] && break
    sleep 2
    kill "$audacity_pid" 2>/dev/null || true
    wait "$audacity_pid" 2>/dev/null || true
  done
  sleep 3
  status=0
  timeout 150 python3 tests/hosts/audacity_pipe.py --timeout 60 \
    'GetInfo: Type=Commands Format=Brief' \
    "Import2: Filename=\"$folder/hit.wav\"" 'SelectAll:' 'Pulsetrail:' \
    "Export2: Filename=\"$folder/applied.wav\" NumChannels=1" >"$folder/script.log" 2>&1 || status=$?
  kill "$audacity_pid" 2>/dev/null || true
  wait "$audacity_pid" 2>/dev/null || true
  rm -f "$pipes.to.$(id -u)" "$pipes.from.$(id -u)"
  exec 8>&-
  if (( status != 0 )); then
    show_log "$folder/script.log" 20
    record_failure "Audacity: the script failed (log: $folder/script.log)"
    return
  fi
  local registry=$home/.config/audacity/pluginregistry.cfg
  if ! grep -q '"Pulsetrail"' "$folder/script.log"; then
    record_failure "Audacity did not list the plug-in's effect: it refused $folder/vst/pulsetrail.so"
  elif grep -q '^Valid=0' "$registry" 2>/dev/null; then
    record_failure "Audacity found a broken plug-in in $folder/vst ($registry)"
  else
    note "Audacity accepted the Linux plug-in and applied it to a track"
  fi
  : >"$folder/defaults.settings"
  our_render "$folder/hit.wav" "$folder/applied-ours.wav" "$folder/defaults.settings" "$block"
  compare Audacity "Audacity with the plug-in's defaults" "$folder/applied.wav" "$folder/applied-ours.wav" \
    --channel 1 --min-sounding 0
}

lmms_checks
audacity_checks

(( checks_failed == 0 )) || fail "$checks_failed real-host checks failed (files and logs in $work)"
note "the real hosts agree with pulsetrail ($((SECONDS - started)) s)"
