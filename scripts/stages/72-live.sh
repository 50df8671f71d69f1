#!/usr/bin/env bash
# `pulsetrail live` on JACK servers of the stage's own (JACK's dummy driver,
# at 48 kHz and at 44.1 kHz, a period of 256 frames): a test client of ours
# (tests/live) plays hits into the live input and records both outputs, and
# they must equal `pulsetrail render --wet-only --block 256` of what the live
# host heard (kept with its testing option --keep-heard), sample for sample,
# with no xrun; with --sync and the client as the transport's timebase master
# at 96 BPM they must equal the render at 96 BPM. test_live (tests/live)
# watches the process callback from in front of the plug-in's record, in the
# release and the sanitizer build. Then the failures: a port
# that does not exist, the period changed while running (it goes on), the
# server stopped while running, and no server at all: each a clear line and
# exit code 4, and nothing hangs. Last, the editor on a virtual display: a
# click lights a step, and closing the window ends the run and prints it.
# Every step runs under a time limit; the servers, the display and every
# process the stage starts go with it.
#   scripts/stages/72-live.sh [<repository root>]
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"
# shellcheck source=scripts/lib/jack-server.sh
source scripts/lib/jack-server.sh
# shellcheck source=scripts/lib/virtual-display.sh
source scripts/lib/virtual-display.sh
# A failure shows the end of the server's log first.
fail_details=show_jack_server_log

need_tools "" jackd jack_wait flock python3 Xvfb xdotool
need_trees release sanitize

temporary_work
# JACK keeps a client's socket by the client's name alone, whatever the server:
# the live host's name is the stage's own too (the test clients add their own
# process ids).
client_name=pt-live-$$
live_pid=""
# The semaphore of the live host's client, which a server stopped under it leaves.
remove_live_semaphore() { rm -f /dev/shm/jack_sem."$(id -u)"_pulsetrail-72-[1-8]_"$client_name"; }
end_live() {
  [[ -n "$live_pid" ]] || return 0
  kill "$live_pid" 2>/dev/null || true
  wait "$live_pid" 2>/dev/null || true
}
at_exit remove_live_semaphore
at_exit stop_jack_server
at_exit end_live

build_live() {
  cmake --build --preset release --target pulsetrail_tool live_test_client test_live &&
    cmake --build --preset sanitize --target test_live
}
run_logged "$work/build.log" build_live || fail "the tool and the live tests did not build"
tool=$root/build/release/tools/pulsetrail
client=$root/build/release/tests/live_test_client
plugin=$root/build/release/pulsetrail.so
export PULSETRAIL_PLUGIN=$plugin
# The stage starts the display the editor needs itself, later.
unset DISPLAY
# libjack keeps a little state in the home folder; the stage's own.
export HOME=$work/home
mkdir -p "$HOME"

settings=(--set steps=x...x.x.....x... --set sensitivity=0.02 --set feedback=40% --set sample-time=0.25)

# A server of the stage's own (scripts/lib/jack-server.sh says how it is named).
start_server() { start_jack_server pulsetrail-72 "$1" 256 "$work" || fail "$jack_failure"; }

stop_server() {
  local pid=$jackd_pid
  stop_jack_server
  ! kill -0 "$pid" 2>/dev/null || fail "jackd did not stop"
}

# Answers whether process PID ends within SECONDS.
wait_for_exit() {
  local pid=$1 seconds=$2 i
  for ((i = 0; i < seconds * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# Starts `pulsetrail live ARGS...` in the background, its output in OUT, and
# waits until its input port is there.
start_live() {
  local out=$1 i
  shift
  # The outer limit only guards against a hang; every run is stopped long before.
  timeout -k 5 120 "$tool" live --name "$client_name" "$@" >"$out" 2>&1 &
  live_pid=$!
  for ((i = 0; i < 150; i++)); do
    grep -q "running;" "$out" 2>/dev/null && return 0
    kill -0 "$live_pid" 2>/dev/null || break
    sleep 0.1
  done
  show_log "$out"
  fail "pulsetrail live did not start"
}

# Stops the live run with Ctrl-C, as a musician does; sets live_code.
stop_live() {
  local out=$1
  kill -INT "$live_pid" 2>/dev/null || true
  wait_for_live "$out"
}

# Waits (at most 10 s) for the live run to end by itself; sets live_code.
wait_for_live() {
  local out=$1
  if ! wait_for_exit "$live_pid" 10; then
    show_log "$out"
    fail "pulsetrail live did not end within 10 s"
  fi
  live_code=0
  wait "$live_pid" || live_code=$?
  live_pid=""
}

# One run through the live host: the client plays the hits and records, then
# the render of what live heard must equal the recording.
#   through_live NAME RATE "CLIENT OPTIONS" "RENDER OPTIONS" [LIVE OPTIONS...]
through_live() {
  local name=$1 rate=$2 client_options=$3 render_options=$4 dir=$work/$1
  shift 4
  mkdir -p "$dir"
  start_live "$dir/live.out" --wet-only "${settings[@]}" --keep-heard "$dir/heard.wav" "$@"
  # shellcheck disable=SC2086
  if ! timeout 60 "$client" play --play "$work/hits-$rate.wav" --into "$client_name:in" \
    --from "$client_name:out_left" "$client_name:out_right" --record "$dir/recorded.wav" --seconds 5 \
    $client_options >"$dir/client.out" 2>&1; then
    show_log "$dir/client.out"
    fail "$name: the test client failed"
  fi
  stop_live "$dir/live.out"
  ((live_code == 0)) || { show_log "$dir/live.out"; fail "$name: Ctrl-C ended live with exit code $live_code"; }
  grep -q ", 0 xruns;" "$dir/live.out" || { show_log "$dir/live.out"; fail "$name: live counted xruns"; }
  grep -q ", 0 xruns$" "$dir/client.out" || { show_log "$dir/client.out"; fail "$name: the test client counted xruns"; }
  tail -n 1 "$dir/live.out" | grep -q "^--set steps=" || { show_log "$dir/live.out"; fail "$name: no --set line at the end"; }
  recorded_from=$(sed -n 's/^recorded [0-9]* frames from frame \([0-9]*\),.*/\1/p' "$dir/client.out")
  heard_from=$(sed -n 's/.*kept what the input heard: [0-9]* frames from frame \([0-9]*\) in .*/\1/p' "$dir/live.out")
  [[ -n "$recorded_from" && -n "$heard_from" ]] || { show_log "$dir/live.out"; fail "$name: no frame times to line up"; }
  # shellcheck disable=SC2086
  timeout 60 "$tool" render "$dir/heard.wav" "$dir/rendered.wav" --wet-only --block 256 --tail 0 --bits 32f \
    --quiet "${settings[@]}" $render_options || fail "$name: the render of what live heard failed"
  timeout 120 python3 tests/live/compare_live.py "$dir/recorded.wav" "$dir/rendered.wav" \
    --recorded-from "$recorded_from" --heard-from "$heard_from" >"$dir/compare.out" 2>&1 ||
    { show_log "$dir/compare.out"; fail "$name: the live outputs differ from the render"; }
  note "$name: $(cat "$dir/compare.out")"
}

# What the tool printed, without what libdb prints of itself when JACK's
# metadata database (/dev/shm/jack_db-UID) was made by a JACK program of the
# other architecture (the 32-bit LMMS of stage 70-lmms): "BDB1539 Build
# signature doesn't match environment" and "Cannot open DB environment: ...".
ours() { grep -v -e '^BDB[0-9]' -e '^Cannot open DB environment' || true; }

# Expects `pulsetrail live ARGS...` to fail at once with exit code 4 and a line holding TEXT.
expect_failure() {
  local name=$1 text=$2 out=$work/$1.out code=0
  shift 2
  timeout 20 "$tool" live --name "$client_name" --no-editor "$@" >"$out" 2>&1 || code=$?
  ((code == 4)) || { show_log "$out"; fail "$name: exit code $code, not 4"; }
  [[ $(ours <"$out" | wc -l) -eq 1 ]] || { show_log "$out"; fail "$name: not one line"; }
  grep -qF -- "$text" "$out" || { show_log "$out"; fail "$name: no \"$text\""; }
  note "$name: $(ours <"$out")"
}

for rate in 48000 44100; do
  timeout 60 python3 tests/live/live_hits.py "$work/hits-$rate.wav" --rate "$rate"
done

# ---------------------------------------------------------------- 48 kHz
start_server 48000
note "jackd -d dummy -r 48000 -p 256 as \"$JACK_DEFAULT_SERVER\""
# The process callback from in front of the plug-in's record: no allocation,
# and the plug-in told only while suspended, also across period changes.
for build in release sanitize; do
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$root/tests/live/lsan-suppressions.txt \
    timeout 120 "build/$build/tests/test_live" --gtest_brief=1 >"$work/test_live-$build.log" 2>&1 ||
    { show_log "$work/test_live-$build.log"; fail "test_live failed in the $build build"; }
  note "test_live ($build build): passed"
done
# The test client's stderr holds libdb's complaints at most (see ours()).
period=$(timeout 20 "$client" period 2>>"$work/period.log")
[[ "$period" == 256 ]] || fail "test_live left the period at $period frames"
through_live live-48k 48000 "" "" --no-editor
grep -q '^pulsetrail: live: JACK server ".*": 48000 Hz, period 256 frames (5.333 ms)' "$work/live-48k/live.out" ||
  { show_log "$work/live-48k/live.out"; fail "live did not say the server's rate and period"; }

# The tempo from the transport: the recording is the render at 96 BPM and not
# at the 120 of the settings, and the settings printed keep 120 (the program's
# tempo, so no tempo= among the changes).
through_live sync-96 48000 "--tempo 96 --lead 1" "--set tempo=96" --no-editor --sync
grep -q "tempo 96.0 BPM from the JACK transport" "$work/sync-96/live.out" ||
  { show_log "$work/sync-96/live.out"; fail "sync: live did not take the transport's tempo"; }
tail -n 1 "$work/sync-96/live.out" | grep -q -- "^--set steps=" && ! tail -n 1 "$work/sync-96/live.out" | grep -q "tempo=" ||
  { show_log "$work/sync-96/live.out"; fail "sync: the settings printed do not keep the tempo setting"; }
timeout 60 "$tool" render "$work/sync-96/heard.wav" "$work/sync-96/at-120.wav" --wet-only --block 256 --tail 0 \
  --bits 32f --quiet "${settings[@]}"
if timeout 120 python3 tests/live/compare_live.py "$work/sync-96/recorded.wav" "$work/sync-96/at-120.wav" \
  --recorded-from "$recorded_from" --heard-from "$heard_from" >/dev/null 2>&1; then
  fail "sync: the recording equals the render at 120 BPM too, so it proves nothing"
fi

expect_failure bad-input-port 'there is no JACK port "system:capture_9"; the ports that give audio: system:capture_1' \
  --connect system:capture_9
expect_failure bad-output-port 'there is no JACK port "nowhere:left"' --connect-out system:playback_1 nowhere:left

# The period changed while running (as jack_bufsize does): the plug-in is
# told, and the run goes on; then the server stops under it.
mkdir -p "$work/changes"
start_live "$work/changes/live.out" --no-editor --connect system:capture_1 "${settings[@]}"
timeout 20 "$client" period 128 2>>"$work/period.log" || { show_log "$work/period.log"; fail "the server did not take a period of 128"; }
timeout 20 "$client" period 512 2>>"$work/period.log" || { show_log "$work/period.log"; fail "the server did not take a period of 512"; }
for ((i = 0; i < 100; i++)); do
  grep -q "now runs at 48000 Hz, period 512 frames" "$work/changes/live.out" && break
  sleep 0.1
done
grep -q "now runs at 48000 Hz, period 128 frames (2.667 ms)" "$work/changes/live.out" &&
  grep -q "note: the period is 128 frames: blocks under 256 samples rarely fire the detector" \
    "$work/changes/live.out" &&
  grep -q "now runs at 48000 Hz, period 512 frames (10.667 ms)" "$work/changes/live.out" ||
  { show_log "$work/changes/live.out"; fail "period changes: live did not follow them"; }
kill -0 "$live_pid" 2>/dev/null || { show_log "$work/changes/live.out"; fail "live ended at a period change"; }
note "period changes to 128 and 512 frames: followed"
stop_server
wait_for_live "$work/changes/live.out"
((live_code == 4)) || { show_log "$work/changes/live.out"; fail "server gone: exit code $live_code, not 4"; }
grep -q "^pulsetrail: live: the JACK server went away" "$work/changes/live.out" &&
  tail -n 2 "$work/changes/live.out" | head -n 1 | grep -q "^--set steps=" ||
  { show_log "$work/changes/live.out"; fail "server gone: no clear line, or no settings before it"; }
note "server stopped while running: $(tail -n 1 "$work/changes/live.out")"

# A name no server has, which no parallel run may take meanwhile.
JACK_DEFAULT_SERVER=pulsetrail-72-none-$$ expect_failure no-server 'no JACK server is running by the name' \
  --connect system:capture_1

# ---------------------------------------------------------------- 44.1 kHz
start_server 44100
note "jackd -d dummy -r 44100 -p 256 as \"$JACK_DEFAULT_SERVER\""
# Without a display the editor is left out with a note.
through_live live-44k1 44100 "" "" --no-editor
DISPLAY="" start_live "$work/no-display.out" "${settings[@]}"
stop_live "$work/no-display.out"
grep -q "note: no editor: DISPLAY is not set; the echo runs without it" "$work/no-display.out" && ((live_code == 0)) ||
  { show_log "$work/no-display.out"; fail "without a display: no note, or exit code $live_code"; }

# ---------------------------------------------------------------- the editor
start_virtual_display "$work" 1024x768x24 || fail "$display_failure"
start_live "$work/editor.out" --set steps=................ --set feedback=0.25
window=$(timeout 20 xdotool search --sync --name '^Pulsetrail$' | head -n 1) ||
  { show_log "$work/editor.out"; fail "no window titled Pulsetrail"; }
# The third step button; the editor's idle takes the click before the window closes.
timeout 10 xdotool mousemove --window "$window" 150 201 click 1
sleep 1
timeout 20 "$client" close-window Pulsetrail || fail "could not ask the editor's window to close"
wait_for_live "$work/editor.out"
((live_code == 0)) || { show_log "$work/editor.out"; fail "closing the window: exit code $live_code"; }
tail -n 1 "$work/editor.out" | grep -q -- "^--set steps=..x.|....|....|.... .*--set feedback=0.25\( \|$\)" ||
  { show_log "$work/editor.out"; fail "closing the window did not print the step the click lit"; }
note "the editor's window: a click lit step 3; closing it ended the run and printed the settings"
stop_server

echo "72-live: live equals the render at 48 and 44.1 kHz with no xrun, follows the transport's tempo and the period, and its failures are clear ($((SECONDS - started)) s)"
