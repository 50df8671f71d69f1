# Sourced by the stages that need a display: starts Xvfb on a free display
# number (Xvfb picks it and writes it to a file), sets `xvfb_pid` for the
# caller's clean-up and exports DISPLAY.
#   start_virtual_display WORK_DIR SCREEN || <report "$display_failure">
# On failure the last lines of Xvfb's log go to stderr and `display_failure`
# says what went wrong.
start_virtual_display() {
  local work=$1 screen=$2
  display_failure=""
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      sed 's/^/    | /' "$work/xvfb.log" | tail -n 40 >&2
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
