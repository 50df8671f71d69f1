#!/usr/bin/env bash
# Pulsetrail in real hosts from Debian's packages, on a virtual display:
#   LMMS 1.2.2 runs the 32-bit DLL in its Windows plug-in server under Wine and
#   renders projects from the command line: its render must equal
#   `pulsetrail render --wet-only --no-preroll` at LMMS's block size, sample
#   for sample, for a fresh project and for one saved after the value knob
#   was turned (LMMS restores parameters in its own order, which must give
#   every one back); LMMS then saves that project from its window, and the
#   file must hold every setting unchanged. Rendered with LMMS's default 2x
#   oversampling (the plug-in at 88.2 kHz), the taps must land on the song's
#   sixteenths.
#   Audacity 3.2 loads the Linux build; our editor in its effect dialog must
#   look as `pulsetrail screenshot` draws it, pixel for pixel, before and after
#   clicks on step buttons, and the track Audacity gives back after Apply must
#   equal our render with those steps, as must a scripted run after it.
#   Ardour 7.3, headless (ardour7-lua on its dummy backend), runs the Linux
#   build in a 48 kHz session: the taps must land on the session's sixteenths
#   in 48 kHz samples. In a 44.1 kHz session after a Lua generator of test
#   hits, with two parameters automated, its export must equal `pulsetrail
#   render --no-preroll` with the same changes (--set-at), and the saved
#   session must name and automate the parameters.
#   scripts/stages/70-real-hosts.sh [<repository root>]
# Needs `bash scripts/setup.sh hosts` (scripts/test.sh installs it).
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$root"

stage_name=70-real-hosts
started=$SECONDS
# shellcheck source=scripts/lib/host-checks.sh
source scripts/lib/host-checks.sh
# shellcheck source=scripts/lib/ardour-headless.sh
source scripts/lib/ardour-headless.sh
base=$root/build/hosts
work=$base/stage
xvfb_pid=""

for tool in cmake ninja g++ flock python3 wine wineserver Xvfb xdotool xwininfo import compare lmms audacity \
  ardour7-lua; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run: bash scripts/setup.sh windows hosts"
done
ardour_scanner=/usr/lib/ardour7/ardour-vst-scanner
[[ -x $ardour_scanner ]] || fail "Ardour has no VST scanner ($ardour_scanner); run: bash scripts/setup.sh windows hosts"
[[ -x /usr/lib/i386-linux-gnu/lmms/RemoteVstPlugin ]] ||
  fail "LMMS has no Windows plug-in server; run: bash scripts/setup.sh windows hosts (lmms:i386, lmms-vst-server)"

cleanup() {
  if [[ -n "${audacity_pid:-}" ]]; then kill "$audacity_pid" 2>/dev/null || true; fi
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

# Our render of a host's input: the echo alone, every setting of a settings file
# in order, the plug-in started on the input's first sample as the hosts do.
our_render() {
  local input=$1 output=$2 settings=$3 block=$4 line
  local args=(render "$input" "$output" --plugin "$linux/pulsetrail.so" --wet-only
    --block "$block" --input-channel 1 --tail 0 --no-preroll)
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

# ---------------------------------------------------------------- display
# shellcheck source=scripts/lib/virtual-display.sh
source scripts/lib/virtual-display.sh
start_virtual_display "$work" 1280x1024x24 || fail "$display_failure"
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
  lmms_oversampling_check "$folder" "$block"
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  unset WINEPREFIX
}

# One LMMS render from the command line: by default -x 1 for no oversampling,
# so that the render can equal ours sample for sample (LMMS's own default of 2
# runs the plug-in at 88.2 kHz and converts the song back to 44.1 kHz); -a for
# 32-bit float, so nothing is rounded to 16 bits. LMMS now and then aborts
# while shutting down after a render ("QThread: Destroyed while thread is
# still running"), before its file is closed: such a run is repeated, up to
# three times. A timeout is not.
#   lmms_render FOLDER PROJECT OUTPUT [OVERSAMPLING]
lmms_render() {
  local folder=$1 project=$2 output=$3 oversampling=${4:-1} log=${3%.wav}.log try status
  for try in 1 2 3; do
    rm -f "$output"
    status=0
    HOME=$folder/lmms-home timeout -k 10 120 lmms --allowroot -c "$folder/lmms.xml" render \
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

# LMMS's export as it comes, with its default 2x oversampling: the plug-in runs
# at 88.2 kHz (LMMS announces that rate) and LMMS converts the song back to
# 44.1 kHz, so the render cannot equal ours sample for sample; the taps must
# land on the song's sixteenths all the same, four sixteenths apart, the first
# a sixteenth after the hit (which sits on a beat).
lmms_oversampling_check() {
  local folder=$1 block=$2 result
  lmms_render "$folder" "$folder/dry.mmp" "$folder/dry-2x.wav" 2 || return 0
  lmms_render "$folder" "$folder/oversampled.mmp" "$folder/oversampled-2x.wav" 2 || return 0
  if result=$(python3 tests/hosts/sixteenths.py "$folder/oversampled-2x.wav" --dry "$folder/dry-2x.wav" \
    --steps 1,5,9,13 --bpm 120 --block "$block" 2>&1); then
    note "LMMS at 2x oversampling: $result"
  else
    record_failure "LMMS at 2x oversampling: $result"
  fi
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
# Audacity 3.2 takes the Linux build from VST_PATH; its scripting pipe
# (mod-script-pipe) imports a drum hit and exports the track. The effect is set
# up as a user does, in our editor in Audacity's effect dialog: the dialog is
# opened from the Effect menu with the keyboard, the editor's window found in
# it, its picture compared with `pulsetrail screenshot` pixel for pixel before
# and after clicks on step buttons, and Apply pressed. The track must equal our
# render at Audacity's block size with the steps the clicks lit. Audacity's
# scripting hands a VST effect no parameters, but runs it with the settings its
# dialog left in the loaded plug-in: a scripted run after the dialog must sound
# the same.
audacity_pipes=("/tmp/audacity_script_pipe.to.$(id -u)" "/tmp/audacity_script_pipe.from.$(id -u)")
audacity_pid=""

# Starts Audacity on the folder's home with a fresh configuration (no project
# to recover) and waits for its window and scripting pipe.
audacity_start() {
  local folder=$1 log=$2
  rm -f "${audacity_pipes[@]}"
  rm -rf "$folder/projects"
  python3 tests/hosts/audacity_config.py "$folder/home" "$folder/projects" || fail "cannot write Audacity's configuration"
  # Started in its folder: Audacity also looks for LV2 bundles in ./lv2, and
  # lilv crashes on a relative folder there (the checkout's lv2/ has subfolders).
  (cd "$folder" && HOME=$folder/home VST_PATH=$folder/vst exec timeout -k 10 180 audacity) >"$log" 2>&1 &
  audacity_pid=$!
  # Commands sent before the main window is up are lost, and the pipe then hangs.
  if ! wait_for_window '^Audacity$' 60 >/dev/null || ! [[ -p "${audacity_pipes[1]}" ]]; then
    audacity_stop
    show_log "$log"
    record_failure "Audacity did not open its window and scripting pipe within 60 s (log: $log)"
    return 1
  fi
  sleep 3
}

audacity_stop() {
  [[ -n "$audacity_pid" ]] || return 0
  kill "$audacity_pid" 2>/dev/null || true
  wait "$audacity_pid" 2>/dev/null || true
  audacity_pid=""
  rm -f "${audacity_pipes[@]}"
}

# Sends scripting commands in turn; their answers go to the log.
audacity_script() {
  local log=$1
  shift
  if ! timeout 150 python3 tests/hosts/audacity_pipe.py --timeout 60 "$@" >>"$log" 2>&1; then
    show_log "$log" 20
    record_failure "Audacity: a scripting command failed (log: $log)"
    return 1
  fi
}

# A constant of editor/FaceLayout.h, so that the clicks land where the editor
# lays its controls out.
face_layout() {
  local value
  value=$(sed -n "s/^constexpr int $1 = \([0-9]*\);.*/\1/p" editor/FaceLayout.h)
  [[ -n "$value" ]] || fail "editor/FaceLayout.h has no $1"
  echo "$value"
}
face_width=$(face_layout kFaceWidth)
face_height=$(face_layout kFaceHeight)
step_left=$(face_layout kCellRowLeft)
step_pitch=$(face_layout kCellPitch)
step_top=$(face_layout kStepButtonTop)

# Compares the editor's part of the dialog's picture with `pulsetrail
# screenshot` at the given settings. Polled: the editor paints a change on the
# host's next idle call.
editor_face_check() {
  local folder=$1 dialog=$2 at=$3 name=$4 what=$5
  shift 5
  local shown=$folder/$name-shown.png ours=$folder/$name-ours.png difference=""
  if ! timeout 30 "$tool" screenshot "$ours" --plugin "$linux/pulsetrail.so" "$@" >"$ours.log" 2>&1; then
    show_log "$ours.log"
    record_failure "pulsetrail screenshot failed for $name"
    return 1
  fi
  for _ in $(seq 20); do
    if timeout 10 import -window "$dialog" -crop "${face_width}x${face_height}$at" +repage "$shown" 2>/dev/null; then
      difference=$(timeout 10 compare -metric AE "$shown" "$ours" null: 2>&1) || true
      [[ $difference == 0 ]] && break
    fi
    sleep 0.25
  done
  if [[ $difference == 0 ]]; then
    note "Audacity: $what: all $((face_width * face_height)) pixels as pulsetrail screenshot shows them"
  else
    record_failure "Audacity: $what: ${difference:-no picture} of $((face_width * face_height)) pixels differ from pulsetrail screenshot ($shown, $ours)"
    return 1
  fi
}

# Opens the plug-in's dialog from the Effect menu with the keyboard: Alt+C,
# then the menu's last entry. Effects with no category go to a last group,
# Unknown, which Audacity leaves out when it would hold one effect: then the
# plug-in is the last entry itself; else the group's first entry (the third
# argument, "grouped"). No window manager here: the window gets the keyboard
# directly, and the pointer goes aside, off the menus. A key that comes before
# the menu has taken the keyboard goes to the track instead and can move the
# selection, so the whole track is selected again first.
audacity_open_dialog() {
  local main=$1 script=$2 keys=(alt+c:1.5 Up:0.5 Return:0) key
  [[ ${3:-} == grouped ]] && keys=(alt+c:1.5 Up:0.5 Right:0.5 Return:0)
  audacity_script "$script" 'SelectAll:' || return 1
  timeout 5 xdotool mousemove 0 0 >/dev/null 2>&1 || true
  timeout 5 xdotool windowfocus --sync "$main" >/dev/null 2>&1 || true
  for key in "${keys[@]}"; do
    timeout 5 xdotool key "${key%:*}" >/dev/null 2>&1 || true
    sleep "${key#*:}"
  done
}

# Closes what a missed key may have opened instead: the plug-in manager (the
# menu's first entry), a message, or the menu itself.
audacity_close_strays() {
  local window name
  for name in 'Manage Plugins' 'No Audio Selected' 'Error'; do
    for window in $(timeout 5 xdotool search --onlyvisible --name "^$name\$" 2>/dev/null); do
      timeout 5 xdotool windowfocus --sync "$window" key Escape >/dev/null 2>&1 || true
    done
  done
  timeout 5 xdotool key Escape >/dev/null 2>&1 || true
  sleep 1
}

# A step pattern (steps=) with the given steps (1..16) clicked, each click
# turning its step over.
clicked_pattern() {
  local pattern=$1 step
  shift
  for step in "$@"; do
    if [[ ${pattern:step-1:1} == x ]]; then
      pattern=${pattern:0:step-1}.${pattern:step}
    else
      pattern=${pattern:0:step-1}x${pattern:step}
    fi
  done
  echo "$pattern"
}

# Where `window` lies in `outer`: both absolute positions, subtracted ("+X+Y").
window_offset() {
  local window_x window_y outer_x outer_y
  read -r window_x window_y < <(timeout 5 xwininfo -id "$1" 2>/dev/null |
    awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
  read -r outer_x outer_y < <(timeout 5 xwininfo -id "$2" 2>/dev/null |
    awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
  if [[ -n "$window_x" && -n "$outer_x" ]]; then echo "+$((window_x - outer_x))+$((window_y - outer_y))"; fi
}

# Opens the effect's dialog on the selected track, checks that the editor shows
# the step pattern it should open with, clicks the given step buttons, checks
# the face again and applies.
#   audacity_editor FOLDER SCRIPT_LOG PATTERN [STEP...]
audacity_editor() {
  local folder=$1 script=$2 opened=$3 main dialog="" line editor attempt
  shift 3
  if ! main=$(wait_for_window '^hit$' 20); then
    record_failure "Audacity shows no window named after the imported track"
    return 1
  fi
  local layouts=(single grouped single)
  for attempt in 1 2 3; do
    audacity_open_dialog "$main" "$script" "${layouts[attempt - 1]}" &&
      dialog=$(wait_for_window '^pulsetrail$' 10) && break
    dialog=""
    timeout 10 import -window root "$folder/menu-$attempt.png" 2>/dev/null || true
    audacity_close_strays
  done
  if [[ -z "$dialog" ]]; then
    record_failure "Audacity: the Effect menu opened no dialog for the plug-in (screens: $folder/menu-*.png)"
    return 1
  fi
  (( attempt == 1 )) || note "Audacity: the dialog opened on attempt $attempt"
  # The editor's window: the innermost of the face's size in the dialog.
  for _ in $(seq 40); do
    line=$(timeout 5 xwininfo -tree -id "$dialog" 2>/dev/null |
      awk -v size=" ${face_width}x${face_height}+" 'index($0, size) { last = $0 } END { print last }') || true
    [[ -n "$line" ]] && break
    sleep 0.25
  done
  if [[ -z "$line" ]]; then
    timeout 10 import -window root "$folder/dialog.png" 2>/dev/null || true
    record_failure "Audacity's dialog holds no ${face_width}x${face_height} editor window (screen: $folder/dialog.png)"
    return 1
  fi
  editor=$(awk '{ print $1 }' <<<"$line")
  # Where the editor lies in the dialog, once Audacity has laid the dialog out
  # (it may move the editor below its button bar after showing it): the same
  # offset on two looks half a second apart.
  local at="" previous=""
  for _ in $(seq 20); do
    at=$(window_offset "$editor" "$dialog")
    [[ -n "$at" && "$at" == "$previous" ]] && break
    previous=$at
    sleep 0.5
  done
  if [[ -z "$at" ]]; then
    record_failure "Audacity: xwininfo gave no position for the editor's window $editor"
    return 1
  fi
  note "Audacity: its dialog holds the editor's ${face_width}x${face_height} window $editor at $at"

  editor_face_check "$folder" "$dialog" "$at" face-opened "the editor as the dialog opens" \
    --set "steps=$opened" || return 1
  if (( $# > 0 )); then
    local step
    for step in "$@"; do
      # The middle of the step's lens (28 x 17 pixels).
      timeout 5 xdotool mousemove --window "$editor" $((step_left + step_pitch * (step - 1) + 14)) \
        $((step_top + 8)) click 1 >/dev/null 2>&1 || true
      sleep 0.2
    done
    editor_face_check "$folder" "$dialog" "$at" face-clicked "the editor after clicks on steps $*" \
      --set "steps=$(clicked_pattern "$opened" "$@")" || return 1
  fi

  # Apply is the dialog's default button.
  timeout 5 xdotool windowfocus --sync "$dialog" key Return >/dev/null 2>&1 || true
  for _ in $(seq 120); do
    [[ -z $(timeout 5 xdotool search --onlyvisible --name '^pulsetrail$' 2>/dev/null) ]] && return 0
    sleep 0.25
  done
  record_failure "Audacity's dialog did not close on Return (Apply) within 30 s"
  return 1
}

audacity_checks() {
  local folder=$work/audacity block=8192 script=$work/audacity/script.log
  mkdir -p "$folder/vst"
  cp "$linux/pulsetrail.so" "$folder/vst/"
  # The detector judges no block before its sixth: at 8192 samples a block the
  # hit must come after 0.93 s.
  python3 tests/hosts/drum_hit.py "$folder/hit.wav" --lead 1.5 --silence 4 || fail "cannot write the drum hit"
  local import=("Import2: Filename=\"$folder/hit.wav\"" 'SelectAll:')

  # The scripting pipes have one fixed name per user, so only one Audacity at a time.
  exec 8>/tmp/pulsetrail-audacity.lock
  flock -w 300 8 || fail "another run holds /tmp/pulsetrail-audacity.lock"
  # The first start registers the effects and the plug-in; its scripting pipe
  # does not answer, so it is closed and Audacity started again on the same registry.
  audacity_start "$folder" "$folder/audacity-register.log" || return 0
  sleep 2
  audacity_stop

  # Clicks on steps 1, 2, 3, 5 and 3 again, which turns it off: both ways.
  local none=................ clicks=(1 2 3 5 3) edited
  edited=$(clicked_pattern "$none" "${clicks[@]}")
  local applied=0
  if audacity_start "$folder" "$folder/audacity-run.log" &&
    audacity_script "$script" 'GetInfo: Type=Commands Format=Brief' "${import[@]}" &&
    audacity_editor "$folder" "$script" "$none" "${clicks[@]}" &&
    audacity_script "$script" "Export2: Filename=\"$folder/applied.wav\" NumChannels=1" \
      'SelectAll:' 'RemoveTracks:' "${import[@]}" 'Pulsetrail:' \
      "Export2: Filename=\"$folder/scripted.wav\" NumChannels=1"; then
    applied=1
  fi
  audacity_stop
  exec 8>&-

  local registry=$folder/home/.config/audacity/pluginregistry.cfg
  if ! grep -q '"Pulsetrail"' "$script" 2>/dev/null; then
    record_failure "Audacity did not list the plug-in's effect: it refused $folder/vst/pulsetrail.so"
  elif grep -q '^Valid=0' "$registry" 2>/dev/null; then
    record_failure "Audacity found a broken plug-in in $folder/vst ($registry)"
  fi
  (( applied )) || return 0

  echo "steps=$edited" >"$folder/edited.settings"
  our_render "$folder/hit.wav" "$folder/edited-ours.wav" "$folder/edited.settings" "$block"
  compare Audacity "Audacity after Apply in its dialog" "$folder/applied.wav" "$folder/edited-ours.wav" --channel 1
  compare Audacity "Audacity's scripted run after the dialog" "$folder/scripted.wav" "$folder/edited-ours.wav" \
    --channel 1
}

# ---------------------------------------------------------------- Ardour
# Ardour 7.3's headless Lua host (ardour7-lua) runs the sessions on its dummy
# backend (scripts/lib/ardour-headless.sh). It takes a VST plug-in only after
# its scanner has seen it (the headless host scans none itself), and skips a
# library that is not older than the scanner's cache of it, which the scanner
# dates in whole seconds.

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
ardour_rate_checks() {
  local folder=$work/ardour-rate result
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
  if result=$(python3 tests/hosts/sixteenths.py "${exported[0]}" --steps 1,5,9,13 --bpm 120 --hit-at 48000 2>&1); then
    note "Ardour at 48 kHz: $result"
  else
    record_failure "Ardour at 48 kHz: $result"
  fi
}

# A session at 44.1 kHz whose mono track plays test hits from a Lua generator
# (tests/hosts/ardour_hits.lua; the samples ardour_project.py writes as the
# input of our render) into the Linux build, with the feedback and a step's
# volume automated (tests/hosts/ardour_automation_session.lua): the export
# must equal our render with the same changes at the cycles where Ardour makes
# them, and differ from one without them; the saved session must name and
# automate the parameters.
ardour_automation_checks() {
  local folder=$work/ardour-automation result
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
  ardour_render() {
    local output=$1
    shift
    # Ardour starts the plug-in on the session's first sample, as --no-preroll does.
    local render=(render "$folder/input.wav" "$output" --plugin "$linux/pulsetrail.so" --wet-only --block 1024
      --tail 0 --bits 32f --no-preroll "$@")
    while IFS= read -r line; do render+=(--set "$line"); done <"$folder/settings"
    timeout 60 "$tool" "${render[@]}" >"$output.log" 2>&1 || {
      show_log "$output.log"
      fail "pulsetrail render failed for $(basename "$output")"
    }
  }
  ardour_render "$folder/automated-ours.wav" "${changes[@]}"
  ardour_render "$folder/fixed-ours.wav"
  compare Ardour "Ardour's export with automation" "${exported[0]}" "$folder/automated-ours.wav"
  if python3 tests/hosts/compare_renders.py "${exported[0]}" "$folder/fixed-ours.wav" --host Ardour \
    >/dev/null 2>&1; then
    record_failure "Ardour's export sounds as if nothing were automated"
  fi
}

lmms_checks
audacity_checks
ardour_rate_checks
ardour_automation_checks

(( checks_failed == 0 )) || fail "$checks_failed real-host checks failed (files and logs in $work)"
note "the real hosts agree with pulsetrail ($((SECONDS - started)) s)"
