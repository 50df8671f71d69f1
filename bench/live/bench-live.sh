#!/usr/bin/env bash
# How long `pulsetrail live` takes in JACK's process callback: for each
# period, a JACK server of its own (the dummy driver, which keeps real time),
# the live host with all 16 steps on (120 BPM, a step of three sixteenths,
# feedback 0.3, the detector at its most sensitive), and the test client of
# tests/live playing a noise burst every second into it for the whole run.
# Prints a markdown table from what live counts and prints when it stops: the
# periods, the xruns, the longest callback and the mean one, each against the
# period (the share of one core the callback took at its worst), and how much
# of the recorded echo (the outputs hold it alone) sounded, which says the
# taps were playing.
#   bench/live/bench-live.sh [--seconds S] [--periods "64 256 1024"] [--rate HZ] [--cpu N]
# --cpu pins the server's threads and the live host (and so its process thread) to one
# core. Needs the release tree (scripts/test.sh or cmake --build --preset release).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

seconds=60 periods="64 256 1024" rate=48000 cpu=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --periods) periods=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds S] [--periods \"64 256 1024\"] [--rate HZ] [--cpu N]" >&2; exit 2 ;;
  esac
done
for value in "$seconds" "$rate" $periods ${cpu:+"$cpu"}; do
  [[ "$value" =~ ^[0-9]+$ ]] || { echo "bench-live: '$value' is not a count" >&2; exit 2; }
done
for tool in jackd jack_wait flock python3 taskset; do
  command -v "$tool" >/dev/null || { echo "bench-live: $tool is missing; run: bash scripts/setup.sh" >&2; exit 1; }
done
echo "building the tool and the test client (build/release)" >&2
cmake --build --preset release --target pulsetrail_tool live_test_client >&2
tool=build/release/tools/pulsetrail
client=build/release/tests/live_test_client
pin=()
[[ -n "$cpu" ]] && pin=(taskset -c "$cpu")

work=$(mktemp -d)
jackd_pid="" live_pid=""
cleanup() {
  local pid
  [[ -n "$live_pid" ]] && kill "$live_pid" 2>/dev/null && wait "$live_pid" 2>/dev/null
  stop_jack_server
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work
unset DISPLAY
# shellcheck source=scripts/lib/jack-server.sh
source scripts/lib/jack-server.sh

# A noise burst of 100 ms every second from 0.5 s, on silence: loud enough
# that its first block fires the detector even at a period of 64.
python3 - "$work/bursts.wav" "$rate" $((seconds + 2)) <<'EOF'
import random, sys
sys.path.insert(0, "tests/hosts")
import wavfile
path, rate, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
generator = random.Random(1)
samples = [0.0] * (rate * seconds)
for second in range(seconds):
    first = int((second + 0.5) * rate)
    for i in range(first, min(first + rate // 10, len(samples))):
        samples[i] = generator.choice((-1.0, 1.0)) * generator.uniform(0.6, 0.9)
wavfile.write_float(path, rate, samples)
EOF

settings=(--wet-only --set steps=xxxxxxxxxxxxxxxx --set tempo=120 --set step-length=3/16 --set feedback=0.3
  --set sensitivity=0)
echo "| Period | frames at $rate Hz | periods | xruns | longest callback | of the period | mean callback | of the period | echo sounding |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for period in $periods; do
  start_jack_server pulsetrail-bench "$rate" "$period" "$work" || { echo "bench-live: $jack_failure" >&2; exit 1; }
  [[ -z "$cpu" ]] || taskset -a -p -c "$cpu" "$jackd_pid" >/dev/null
  "${pin[@]}" "$tool" live --name "pt-bench-$$" --no-editor "${settings[@]}" >"$work/live.out" 2>&1 &
  live_pid=$!
  for _ in $(seq 100); do grep -q "running;" "$work/live.out" && break; sleep 0.1; done
  timeout $((seconds + 60)) "$client" play --play "$work/bursts.wav" --into "pt-bench-$$:in" \
    --from "pt-bench-$$:out_left" "pt-bench-$$:out_right" --record "$work/recorded.wav" --seconds "$seconds" \
    >"$work/client.out" 2>&1 || { cat "$work/client.out" >&2; exit 1; }
  kill -INT "$live_pid"
  wait "$live_pid" || { cat "$work/live.out" >&2; exit 1; }
  live_pid=""
  stop_jack_server
  line=$(grep "periods (" "$work/live.out")
  # "N periods (S s), X xruns; the longest process callback took A ms of its P ms period (F %), M ms on average"
  count=$(sed -E 's/.*live: ([0-9]+) periods.*/\1/' <<<"$line")
  xruns=$(sed -E 's/.*, ([0-9]+) xruns?;.*/\1/' <<<"$line")
  longest=$(sed -E 's/.*took ([0-9.]+) ms of its.*/\1/' <<<"$line")
  share=$(sed -E 's/.*period \(([0-9.]+) %\).*/\1/' <<<"$line")
  mean=$(sed -E 's/.*, ([0-9.]+) ms on average.*/\1/' <<<"$line")
  length=$(python3 -c "print(f'{1000 * $period / $rate:.3f}')")
  mean_share=$(python3 -c "print(f'{100 * $mean / $length:.2f}')")
  sounding=$(python3 -c "
import sys; sys.path.insert(0, 'tests/hosts'); import wavfile
w = wavfile.read('$work/recorded.wav'); print(f'{100 * sum(1 for s in w.samples if s != 0.0) / len(w.samples):.0f} %')")
  echo "| $period ($length ms) | $((count * period)) | $count | $xruns | $longest ms | $share % | $mean ms | $mean_share % | $sounding |"
done
