#!/usr/bin/env bash
# The LV2 bundle (build/reference/pulsetrail.lv2/) in the LV2 hosts of Debian:
#   lv2_validate finds no error in its description;
#   lv2file renders a float WAV at 44.1 and 48 kHz in fixed blocks exactly as
#   `pulsetrail render --wet-only --no-preroll --block N` does with the same settings, and
#   each of the eight factory presets (lv2file -P) as the factory bank's program;
#   jalv on JACK's dummy driver, with jack_transport as timebase master at
#   137.5 BPM: the taps of an instance with sync on land on 137.5 BPM
#   sixteenths, those of one with sync off on its BPM port's 120;
#   Ardour 7's headless Lua host, a session whose tempo map is 137.5 BPM: with
#   sync on the export's taps land on its sixteenths and the export equals our
#   render at 137.5 BPM, with sync off they land on 120 BPM's; a saved and
#   loaded session keeps every port value and sounds as before.
#   scripts/stages/75-lv2-hosts.sh [<repository root>]
# Needs `bash scripts/setup.sh hosts` (scripts/test.sh installs it).
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"
# shellcheck source=scripts/lib/host-checks.sh
source scripts/lib/host-checks.sh
# shellcheck source=scripts/lib/ardour-headless.sh
source scripts/lib/ardour-headless.sh
# shellcheck source=scripts/lib/jack-server.sh
source scripts/lib/jack-server.sh
base=$root/build/lv2-hosts
work=$base/stage
uri=urn:pulsetrail:step-echo

need_tools hosts cmake ninja flock python3 lv2_validate sord_validate lv2file lv2info jalv jackd jack_transport \
  jack_metro jack_rec jack_connect jack_lsp jack_wait ardour7-lua

# The hosts the stage starts in the background, each under a timeout of two
# minutes, ended by their ids: asked first (timeout passes it on, and kills
# what does not end within 3 s), then killed if still there 5 s later.
started_pids=()
start() {
  local log=$1 input=$2
  shift 2
  # Without the stage's lock and the fifos it writes (descriptors 6, 8 and 9).
  (exec timeout -k 3 120 "$@" <"$input" >"$log" 2>&1 6>&- 8>&- 9>&-) &
  started_pids+=($!)
}
stop_started() {
  local i pid
  # The last started first: the clients before the server they talk to.
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    pid=${started_pids[i]}
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      note "$(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null) did not end when asked: killed"
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
  started_pids=()
}
# The clients first, then the server they talk to.
at_exit stop_jack_server
at_exit stop_started

# One run at a time: two runs would share the build tree and the work folder.
stage_lock build/lv2-hosts/stage.lock
rm -rf "$work"
mkdir -p "$work"

# ---------------------------------------------------------------- build
linux=$root/build/reference
note "building the bundle, the Linux plug-in and the pulsetrail tool ($linux)"
run_logged "$work/build.log" build_preset reference pulsetrail_lv2_bundle pulsetrail pulsetrail_tool ||
  fail "the build failed (log: $work/build.log)"
bundle=$linux/pulsetrail.lv2
tool=$linux/tools/pulsetrail
[[ -f $bundle/manifest.ttl && -f $bundle/pulsetrail_lv2.so && -x $tool ]] ||
  fail "the build made no $bundle/manifest.ttl, $bundle/pulsetrail_lv2.so or $tool"
# The hosts see this bundle alone: LV2_PATH names a folder holding only it.
mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/pulsetrail.lv2"
export LV2_PATH=$work/lv2

# ------------------------------------------------------------ lv2_validate
validate_checks() {
  local log=$work/validate.log
  if ! timeout 60 lv2_validate "$bundle"/*.ttl >"$log" 2>&1; then
    show_log "$log"
    record_failure "lv2_validate found errors in the bundle's description (log: $log)"
  elif grep -qiE '^(error|warning)' "$log"; then
    show_log "$log"
    record_failure "lv2_validate warns about the bundle's description (log: $log)"
  else
    note "lv2_validate: $(grep -m1 '^Found' "$log")"
  fi
}

# ---------------------------------------------------------------- lv2file
# The settings both hosts get: "symbol value", applied as `-p symbol:value` to
# lv2file and as `--set symbol=value` to the tool (which takes the plug-in's own values).
lv2file_settings=(
  "step2 1" "step6 1" "step11 1" "step16 1" "volume2 0.9" "pan6 0.2" "pan11 0.85" "volume16 0.35"
  "feedback 0.5" "step_length 0.3" "shuffle 0.3" "tempo 131.7" "sensitivity 0.04"
)

lv2file_render() {
  local input=$1 output=$2 block=$3
  shift 3
  timeout 60 lv2file -b "$block" --ignore-clipping -i "$input" -o "$output" "$@" "$uri" >"$output.log" 2>&1 &&
    [[ -s $output ]]
}

lv2file_checks() {
  local folder=$work/lv2file rate block setting lv2=() ours=()
  mkdir -p "$folder"
  for setting in "${lv2file_settings[@]}"; do
    lv2+=(-p "${setting% *}:${setting#* }")
    ours+=(--set "${setting% *}=${setting#* }")
  done
  for rate in 44100 48000; do
    for block in 256 1024; do
      local name=$folder/hit-$rate-$block
      # lv2file runs its last block whole: the input fills whole blocks.
      python3 tests/hosts/drum_hit.py "$name.wav" --rate "$rate" --block "$block"
      if ! lv2file_render "$name.wav" "$name-lv2file.wav" "$block" "${lv2[@]}"; then
        show_log "$name-lv2file.wav.log"
        record_failure "lv2file did not render at $rate Hz in blocks of $block"
        continue
      fi
      if ! our_render "$name.wav" "$name-ours.wav" "$block" "${ours[@]}"; then
        show_log "$name-ours.wav.log"
        record_failure "pulsetrail render failed at $rate Hz in blocks of $block"
        continue
      fi
      compare lv2file "lv2file at $rate Hz, blocks of $block" "$name-lv2file.wav" "$name-ours.wav"
    done
  done
}

# Each factory preset, by the name a host's menu lists, against its program of the bank.
preset_checks() {
  local folder=$work/presets bank=$root/presets/pulsetrail-factory.fxb line number name listed expected
  mkdir -p "$folder"
  python3 tests/hosts/drum_hit.py "$folder/hit.wav" --block 512
  # "N|NAME" for each program of the bank, as the tool lists them.
  local programs=()
  mapfile -t programs < <(timeout 30 "$tool" info --plugin "$linux/pulsetrail.so" --preset "$bank" |
    sed -n '/^programs$/,/^$/p' | sed -nE 's/^ +([0-7])  (.*[^ ])$/\1|\2/p' | sed 's/  (selected)$//')
  ((${#programs[@]} == 8)) || {
    record_failure "pulsetrail info lists ${#programs[@]} programs of the factory bank, not 8"
    return 0
  }
  listed=$(timeout 30 lv2file -L "$uri" 2>/dev/null | sed -n 's/^Preset: //p' | sort | paste -sd ',')
  expected=$(printf '%s\n' "${programs[@]#*|}" | sort | paste -sd ',')
  [[ "$listed" == "$expected" ]] || record_failure "lv2file lists the presets [$listed], not the bank's [$expected]"
  for line in "${programs[@]}"; do
    number=${line%%|*} name=${line#*|}
    if ! lv2file_render "$folder/hit.wav" "$folder/$number-lv2file.wav" 512 -P "$name"; then
      show_log "$folder/$number-lv2file.wav.log"
      record_failure "lv2file did not render the preset \"$name\""
      continue
    fi
    if ! our_render "$folder/hit.wav" "$folder/$number-ours.wav" 512 --preset "$bank" --program "$number"; then
      show_log "$folder/$number-ours.wav.log"
      record_failure "pulsetrail render failed for program $number of the factory bank"
      continue
    fi
    compare lv2file "preset \"$name\" (program $number)" "$folder/$number-lv2file.wav" "$folder/$number-ours.wav"
  done
}

# ------------------------------------------------------------- jalv on JACK
# A JACK server on its dummy driver (no sound card needed), jack_transport its timebase master at 137.5 BPM, two jalv instances
# of the bundle (sync on and off) fed by JACK's metronome, which clicks once as
# the transport starts rolling, and JACK's recorder taking the click and both
# instances' left outputs in the same cycles. jalv tells the plug-in the
# transport's time:Position, with the tempo, whenever it changes.
jalv_rate=48000
jalv_block=1024
jalv_checks() {
  local folder=$work/jalv name sync click="" waited recorded=0 turn
  mkdir -p "$folder"
  # libjack keeps a client's socket by the client's name alone, whatever the
  # server: the clients of ours are named with the stage's process id, and
  # runs of this stage on one machine take turns here, since jack_transport and
  # jack_rec have names of their own that cannot be changed.
  exec {turn}>"${TMPDIR:-/tmp}/pulsetrail-lv2-jack.lock"
  if ! flock -w 120 "$turn"; then
    record_failure "another run of this stage kept JACK's fixed-name clients for two minutes"
    exec {turn}>&-
    return 0
  fi
  export JACK_NO_AUDIO_RESERVATION=1
  # A server of the stage's own on JACK's dummy driver (scripts/lib/jack-server.sh names it).
  if ! start_jack_server pulsetrail-75 "$jalv_rate" "$jalv_block" "$folder"; then
    record_failure "$jack_failure"
    exec {turn}>&-
    return 0
  fi
  local synced=pt-synced-$$ unsynced=pt-unsynced-$$ metronome=pt-click-$$
  # jack_transport takes its commands from a fifo the stage writes; jalv quits
  # when its input ends, which is a fifo the stage holds open until then.
  mkfifo "$folder/transport" "$folder/jalv-input"
  start "$folder/transport.log" "$folder/transport" jack_transport
  exec 8>"$folder/transport" 6<>"$folder/jalv-input"
  printf 'stop\nlocate 0\nmaster\ntempo 137.5\n' >&8
  start "$folder/metro.log" /dev/null jack_metro -n "$metronome" -t -b 10 -A 0.5 -D 10 -f 1000
  local pattern=(-c step2=1 -c step10=1 -c volume2=1 -c volume10=1 -c sample_time=0 -c feedback=0)
  for name in "$synced" "$unsynced"; do
    sync=1
    [[ $name == "$unsynced" ]] && sync=0
    start "$folder/$name.log" "$folder/jalv-input" jalv -n "$name" -x -c "sync=$sync" "${pattern[@]}" "$uri"
  done
  for waited in $(seq 300); do
    timeout 10 jack_lsp >"$folder/ports" 2>/dev/null || true
    if grep -qx "$synced:output_left" "$folder/ports" && grep -qx "$unsynced:output_left" "$folder/ports"; then
      click=$(grep -m1 "^$metronome:" "$folder/ports" || true)
      [[ -n $click ]] && break
    fi
    sleep 0.1
  done
  if [[ -z $click ]]; then
    show_log "$folder/$synced.log"
    record_failure "jalv or JACK's metronome did not come up (after $waited looks; ports: $(paste -sd ' ' "$folder/ports"))"
  elif timeout 10 jack_connect "$click" "$synced:input" && timeout 10 jack_connect "$click" "$unsynced:input"; then
    # The recorder first; then the transport rolls and the metronome clicks.
    timeout 60 jack_rec -f "$folder/recording.wav" -d 4 -b 16 "$click" "$synced:output_left" "$unsynced:output_left" \
      >"$folder/rec.log" 2>&1 9>&- 8>&- 6>&- &
    local recorder=$!
    sleep 0.5
    printf 'play\n' >&8
    if wait "$recorder"; then
      recorded=1
    else
      show_log "$folder/rec.log"
      record_failure "JACK's recorder failed (log: $folder/rec.log)"
    fi
  else
    record_failure "the metronome could not be connected to jalv's inputs"
  fi
  printf 'stop\nquit\n' >&8
  exec 8>&- 6>&-
  stop_started
  stop_jack_server
  exec {turn}>&-
  ((recorded)) || return 0
  sixteenths "jalv, sync on, transport at 137.5 BPM" "$folder/recording.wav" --dry "$folder/recording.wav" \
    --dry-channel 1 --channel 2 --steps 1,9 --bpm 137.5 --block "$jalv_block"
  sixteenths "jalv, sync off, BPM 120" "$folder/recording.wav" --dry "$folder/recording.wav" \
    --dry-channel 1 --channel 3 --steps 1,9 --bpm 120 --block "$jalv_block"
}

# ------------------------------------------------------- Ardour, headless
# Ardour 7's headless Lua host on its dummy backend (scripts/lib/ardour-headless.sh,
# tests/hosts/ardour_lv2_session.lua): a 48 kHz session whose tempo map is
# 137.5 BPM, the test click (a hit of 128 samples at 0.5 at 1 s) and the bundle
# after it on a bus, loaded by its URI. Its 1024-frame cycles start 256 frames
# before the session does, so our render hears 256 frames of silence first and
# those are left out.
ardour_rate=48000
# The port values of the save and load check, and the render setting of each
# (the tool takes the capture length in seconds by its name, so by index here).
saved_value() {
  local symbol=$1 n
  case $symbol in
    sync) echo 0 ;;
    step_length) echo 0.4 ;;
    step*) n=${symbol#step}; [[ " 2 5 7 12 " == *" $n "* ]] && echo 1 || echo 0 ;;
    volume*) n=${symbol#volume}; awk -v n="$n" 'BEGIN { printf "%.2f\n", 0.3 + 0.04 * n }' ;;
    pan*) n=${symbol#pan}; awk -v n="$n" 'BEGIN { printf "%.2f\n", 0.1 + 0.05 * n }' ;;
    sample_time) echo 0.05 ;;
    feedback) echo 0.45 ;;
    sensitivity) echo 0.03 ;;
    tempo) echo 97.3 ;;
    shuffle) echo 0.25 ;;
    *) return 1 ;;
  esac
}

ardour_checks() {
  local folder=$work/ardour
  ardour_config "$folder" -- tests/hosts/ardour_click.lua
  # Every control input in port order (sync first), as lv2file names them.
  local symbols=() symbol value input=0 settings=()
  mapfile -t symbols < <(timeout 30 lv2file -n "$uri" 2>/dev/null | sed -n '/^==Control Ports==$/,$p' |
    sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\): .*/\1/p')
  : >"$folder/ports"
  for symbol in "${symbols[@]}"; do
    value=$(saved_value "$symbol") || {
      record_failure "no value to save for the port $symbol"
      return 0
    }
    echo "$input $value" >>"$folder/ports"
    case $symbol in
      sync) ;;
      sample_time) settings+=(--set "51=$value") ;;
      *) settings+=(--set "$symbol=$value") ;;
    esac
    input=$((input + 1))
  done
  ((input == 55)) || record_failure "lv2file lists $input control ports, not the 55 of sync and the 54 settings"

  # The loading of the saved session is a run of its own (see the script).
  local run=(PULSETRAIL_ARDOUR_RATE="$ardour_rate" PULSETRAIL_ARDOUR_PORTS="$folder/ports")
  if ! ardour_run "$folder" tests/hosts/ardour_lv2_session.lua '^saved the session$' "${run[@]}"; then
    record_failure "Ardour did not make, export and save the session (log: $folder/session.log)"
    return 0
  fi
  if ! ardour_log=$folder/reload.log ardour_run "$folder" tests/hosts/ardour_lv2_session.lua '^exported reloaded' \
    "${run[@]}" PULSETRAIL_ARDOUR_RELOAD=1; then
    record_failure "Ardour did not load the saved session and export it (log: $folder/reload.log)"
    return 0
  fi
  note "Ardour: $(grep -m1 '^kept all' "$folder/reload.log")"
  local name exported=()
  for name in synced unsynced set reloaded; do
    exported=("$folder/export/$name"/*.wav)
    [[ -f ${exported[0]} ]] || {
      record_failure "Ardour's export left no WAV in $folder/export/$name"
      return 0
    }
    ln -s "${exported[0]}" "$folder/$name.wav"
  done
  sixteenths "Ardour, sync on, tempo map 137.5 BPM" "$folder/synced.wav" --steps 1,5,9 --bpm 137.5 \
    --hit-at "$ardour_rate"
  sixteenths "Ardour, sync off, BPM 120" "$folder/unsynced.wav" --steps 1,5,9 --bpm 120 --hit-at "$ardour_rate"

  # The click as the plug-in heard it, after 256 frames of Ardour's first cycle.
  python3 - "$folder/click.wav" "$ardour_rate" <<'PYTHON'
import sys
sys.path.insert(0, "tests/hosts")
import wavfile
path, rate = sys.argv[1], int(sys.argv[2])
lead, hit, length = 256, rate, 128
samples = [0.0] * (lead + 5 * rate)
for i in range(length):
    samples[lead + hit + i] = 0.5
wavfile.write_float(path, rate, samples)
PYTHON
  local pattern=(--set steps=.x...x...x...... --set 51=0 --set feedback=0)
  local step
  for step in 2 6 10; do pattern+=(--set "volume$step=1"); done
  if our_render "$folder/click.wav" "$folder/synced-ours.wav" 1024 "${pattern[@]}" --set tempo=137.5; then
    # Three taps of the 128-sample click on two channels.
    compare Ardour "Ardour's export, sync on, against ours at 137.5 BPM" "$folder/synced.wav" \
      "$folder/synced-ours.wav" --skip 256 --min-sounding 700
  else
    record_failure "pulsetrail render failed for Ardour's session (log: $folder/synced-ours.wav.log)"
  fi
  if our_render "$folder/click.wav" "$folder/set-ours.wav" 1024 "${settings[@]}"; then
    compare Ardour "Ardour's export with every port set, against ours" "$folder/set.wav" "$folder/set-ours.wav" \
      --skip 256
  else
    record_failure "pulsetrail render failed for Ardour's saved settings (log: $folder/set-ours.wav.log)"
  fi
  compare Ardour "Ardour's export of the loaded session, against the saved one's" "$folder/reloaded.wav" \
    "$folder/set.wav"
}

validate_checks
lv2file_checks
preset_checks
jalv_checks
ardour_checks

((checks_failed == 0)) || fail "$checks_failed LV2 host checks failed (files and logs in $work)"
note "the LV2 hosts agree with pulsetrail ($((SECONDS - started)) s)"
