# Sourced by the stages that need a display, after scripts/lib/stage.sh:
# starts Xvfb on a free display number (Xvfb picks it and writes it to a
# file), exports DISPLAY and has the display stopped when the stage ends.
#   start_virtual_display WORK_DIR SCREEN || fail "$display_failure"
# On failure the last lines of Xvfb's log go to stderr and `display_failure`
# says what went wrong.
start_virtual_display() {
  local work=$1 screen=$2
  display_failure=""
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  at_exit stop_virtual_display
  for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      show_log "$work/xvfb.log"
      display_failure="Xvfb did not start"
      return 1
    fi
    sleep 0.1
  done
  if [[ ! -s "$work/display" ]]; then
    display_failure="Xvfb gave no display number"
    return 1
  fi
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY
}

stop_virtual_display() {
  [[ -n "${xvfb_pid:-}" ]] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}
