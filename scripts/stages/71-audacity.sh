#!/usr/bin/env bash
# Pulsetrail in Audacity 3.2 from Debian's packages, on a virtual display:
# Audacity loads the Linux build from VST_PATH; its scripting pipe
# (mod-script-pipe) imports a drum hit and exports the track. The effect is
# set up as a user does, in our editor in Audacity's effect dialog: the dialog
# is opened from the Effect menu with the keyboard, the editor's window found
# in it, its picture compared with `pulsetrail screenshot` pixel for pixel
# before and after clicks on step buttons, and Apply pressed. The track must
# equal our render at Audacity's block size with the steps the clicks lit.
# Audacity's scripting hands a VST effect no parameters, but runs it with the
# settings its dialog left in the loaded plug-in: a scripted run after the
# dialog must sound the same.
#   scripts/stages/71-audacity.sh [<repository root>]
# Needs `bash scripts/setup.sh hosts` (scripts/test.sh installs it).
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"
# shellcheck source=scripts/lib/host-checks.sh
source scripts/lib/host-checks.sh
# shellcheck source=scripts/lib/virtual-display.sh
source scripts/lib/virtual-display.sh
work=$root/build/hosts/audacity

need_tools hosts cmake ninja g++ flock python3 Xvfb xdotool xwininfo import compare audacity

# One run at a time: two runs would share the build tree and the display files
# (the LMMS and Ardour stages take the same lock).
stage_lock build/hosts/stage.lock "another real-host stage"
rm -rf "$work"
mkdir -p "$work"
build_reference "$work"
start_virtual_display "$work" 1280x1024x24 || fail "$display_failure"
note "virtual display $DISPLAY"

audacity_pipes=("/tmp/audacity_script_pipe.to.$(id -u)" "/tmp/audacity_script_pipe.from.$(id -u)")
audacity_pid=""
at_exit audacity_stop

# Starts Audacity on the folder's home with a fresh configuration (no project
# to recover) and waits for its window and scripting pipe.
audacity_start() {
  local log=$1
  rm -f "${audacity_pipes[@]}"
  rm -rf "$work/projects"
  python3 tests/hosts/audacity_config.py "$work/home" "$work/projects" || fail "cannot write Audacity's configuration"
  # Started in its folder: Audacity also looks for LV2 bundles in ./lv2, and
  # lilv crashes on a relative folder there (the checkout's lv2/ has subfolders).
  (cd "$work" && HOME=$work/home VST_PATH=$work/vst exec timeout -k 10 180 audacity) >"$log" 2>&1 &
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
  local dialog=$1 at=$2 name=$3 what=$4
  shift 4
  local shown=$work/$name-shown.png ours=$work/$name-ours.png difference=""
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
#   audacity_editor SCRIPT_LOG PATTERN [STEP...]
audacity_editor() {
  local script=$1 opened=$2 main dialog="" line editor attempt
  shift 2
  if ! main=$(wait_for_window '^hit$' 20); then
    record_failure "Audacity shows no window named after the imported track"
    return 1
  fi
  local layouts=(single grouped single)
  for attempt in 1 2 3; do
    audacity_open_dialog "$main" "$script" "${layouts[attempt - 1]}" &&
      dialog=$(wait_for_window '^pulsetrail$' 10) && break
    dialog=""
    timeout 10 import -window root "$work/menu-$attempt.png" 2>/dev/null || true
    audacity_close_strays
  done
  if [[ -z "$dialog" ]]; then
    record_failure "Audacity: the Effect menu opened no dialog for the plug-in (screens: $work/menu-*.png)"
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
    timeout 10 import -window root "$work/dialog.png" 2>/dev/null || true
    record_failure "Audacity's dialog holds no ${face_width}x${face_height} editor window (screen: $work/dialog.png)"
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

  editor_face_check "$dialog" "$at" face-opened "the editor as the dialog opens" --set "steps=$opened" || return 1
  if (( $# > 0 )); then
    local step
    for step in "$@"; do
      # The middle of the step's lens (28 x 17 pixels).
      timeout 5 xdotool mousemove --window "$editor" $((step_left + step_pitch * (step - 1) + 14)) \
        $((step_top + 8)) click 1 >/dev/null 2>&1 || true
      sleep 0.2
    done
    editor_face_check "$dialog" "$at" face-clicked "the editor after clicks on steps $*" \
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
  local block=8192 script=$work/script.log
  mkdir -p "$work/vst"
  cp "$linux/pulsetrail.so" "$work/vst/"
  # The detector judges no block before its sixth: at 8192 samples a block the
  # hit must come after 0.93 s.
  python3 tests/hosts/drum_hit.py "$work/hit.wav" --lead 1.5 --silence 4 || fail "cannot write the drum hit"
  local import=("Import2: Filename=\"$work/hit.wav\"" 'SelectAll:')

  # The scripting pipes have one fixed name per user, so only one Audacity at a time.
  exec 8>/tmp/pulsetrail-audacity.lock
  flock -w 300 8 || fail "another run holds /tmp/pulsetrail-audacity.lock"
  # The first start registers the effects and the plug-in; its scripting pipe
  # does not answer, so it is closed and Audacity started again on the same registry.
  audacity_start "$work/audacity-register.log" || return 0
  sleep 2
  audacity_stop

  # Clicks on steps 1, 2, 3, 5 and 3 again, which turns it off: both ways.
  local none=................ clicks=(1 2 3 5 3) edited
  edited=$(clicked_pattern "$none" "${clicks[@]}")
  local applied=0
  if audacity_start "$work/audacity-run.log" &&
    audacity_script "$script" 'GetInfo: Type=Commands Format=Brief' "${import[@]}" &&
    audacity_editor "$script" "$none" "${clicks[@]}" &&
    audacity_script "$script" "Export2: Filename=\"$work/applied.wav\" NumChannels=1" \
      'SelectAll:' 'RemoveTracks:' "${import[@]}" 'Pulsetrail:' \
      "Export2: Filename=\"$work/scripted.wav\" NumChannels=1"; then
    applied=1
  fi
  audacity_stop
  exec 8>&-

  local registry=$work/home/.config/audacity/pluginregistry.cfg
  if ! grep -q '"Pulsetrail"' "$script" 2>/dev/null; then
    record_failure "Audacity did not list the plug-in's effect: it refused $work/vst/pulsetrail.so"
  elif grep -q '^Valid=0' "$registry" 2>/dev/null; then
    record_failure "Audacity found a broken plug-in in $work/vst ($registry)"
  fi
  (( applied )) || return 0

  echo "steps=$edited" >"$work/edited.settings"
  render_with_settings "$work/hit.wav" "$work/edited-ours.wav" "$work/edited.settings" "$block" --input-channel 1
  compare Audacity "Audacity after Apply in its dialog" "$work/applied.wav" "$work/edited-ours.wav" --channel 1
  compare Audacity "Audacity's scripted run after the dialog" "$work/scripted.wav" "$work/edited-ours.wav" \
    --channel 1
}

audacity_checks

(( checks_failed == 0 )) || fail "$checks_failed real-host checks failed (files and logs in $work)"
note "Audacity agrees with pulsetrail ($((SECONDS - started)) s)"
