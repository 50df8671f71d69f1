#!/usr/bin/env bash
# The plug-in's builds side by side in one run: the Linux pulsetrail.so and the
# two Windows DLLs (under Wine), each loaded by the same host-level benchmark
# (bench/host/HostBenchmark.cpp, built for each system), and the Windows DLLs
# held to their baseline kernels for comparison, each with the 16 steps at the
# centre and panned from left to right. The builds take turns, round after
# round, on one pinned core. Each figure of a round is the fastest of the
# passes of one process (the one least disturbed on a shared machine); the
# report is a markdown table of the median over the rounds [min–max], in
# nanoseconds per frame, with each build's ratio to the Linux build (with the
# same steps), the block-64 to block-512 ratio and the panned to centred one.
#   bench/host/bench-builds.sh [--rounds N] [--cpu N] [--passes N]
# Needs what `bash scripts/setup.sh windows` installs. Builds go to
# build/peers (Linux, Release as the Windows presets) and build/win32,
# build/win64 and dist/ (cmake --workflow --preset windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

rounds=9 cpu=2 passes=7
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --passes) passes=$2; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--cpu N] [--passes N]" >&2; exit 2 ;;
  esac
done
for value in "$rounds" "$cpu" "$passes"; do
  [[ "$value" =~ ^[0-9]+$ ]] || { echo "bench-builds: '$value' is not a count" >&2; exit 2; }
done
for tool in cmake ninja wine wineserver wineboot taskset flock; do
  command -v "$tool" >/dev/null || { echo "bench-builds: $tool is missing; run: bash scripts/setup.sh windows" >&2; exit 1; }
done

linux=build/peers
echo "building the Linux plug-in and benchmark ($linux) and both Windows DLLs (build/win32, build/win64)" >&2
cmake --preset peers >/dev/null
cmake --build --preset peers --target pulsetrail pulsetrail-bench >&2
cmake --workflow --preset windows >&2

# The Windows stage's prefix, under its lock, so that the two never share it at once.
exec 9>"$root/build/win64/stage.lock"
flock -w 240 9 || { echo "bench-builds: another run holds build/win64/stage.lock" >&2; exit 1; }
export WINEPREFIX=$root/build/win64/wine-prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [[ ! -f "$WINEPREFIX/.pulsetrail-ready" ]]; then
  echo "making the Wine prefix $WINEPREFIX" >&2
  rm -rf "$WINEPREFIX"
  timeout 120 wineboot --init >/dev/null 2>&1 && timeout 60 wineserver -w
  touch "$WINEPREFIX/.pulsetrail-ready"
fi
# One wine server for the whole run, so that no run pays for starting it
# (its output closed, or it would hold open whatever this script writes to).
wineserver -p >/dev/null 2>&1 </dev/null || true  # already running is as good
trap 'timeout 20 wineserver -k >/dev/null 2>&1 || true' EXIT

windows_path() { echo "Z:${1//\//\\}"; }
builds=(linux win64 win32 win64-baseline win32-baseline)
label() {
  case "$1" in
    linux) echo "Linux \`pulsetrail.so\`" ;;
    win64) echo "\`dist/win64/pulsetrail.dll\` (AVX2 and FMA chosen at run time)" ;;
    win32) echo "\`dist/win32/pulsetrail.dll\` (AVX2 and FMA chosen at run time)" ;;
    win64-baseline) echo "win64, SSE kernels only (test build)" ;;
    win32-baseline) echo "win32, SSE2 kernels only (test build)" ;;
  esac
}
patterns=(centred panned)
run_one() {
  local build=$1 block=$2 pattern=$3 panned=()
  [[ "$pattern" == panned ]] && panned=(--panned)
  case "$build" in
    linux) taskset -c "$cpu" "$linux/bench/host/pulsetrail-bench" "$linux/pulsetrail.so" --block "$block" --passes "$passes" "${panned[@]}" ;;
    win64 | win32)
      taskset -c "$cpu" wine "build/$build/tests/pulsetrail-bench.exe" \
        "$(windows_path "$root/dist/$build/pulsetrail.dll")" --block "$block" --passes "$passes" "${panned[@]}" ;;
    *-baseline)
      local flavour=${build%-baseline}
      taskset -c "$cpu" wine "build/$flavour/tests/pulsetrail-bench.exe" \
        "$(windows_path "$root/build/$flavour/pulsetrail-baseline.dll")" --block "$block" --passes "$passes" "${panned[@]}" ;;
  esac
}

results=$(mktemp)
trap 'rm -f "$results"; timeout 20 wineserver -k >/dev/null 2>&1 || true' EXIT
echo "measuring: $rounds rounds on CPU $cpu, each a median of $passes passes" >&2
for round in $(seq "$rounds"); do
  for block in 64 512; do
    for build in "${builds[@]}"; do
      for pattern in "${patterns[@]}"; do
        line=$(run_one "$build" "$block" "$pattern" | tail -n 1)
        [[ "$line" == fastest:* ]] || { echo "bench-builds: $build ($pattern) at block $block gave no figure: $line" >&2; exit 1; }
        echo "$build-$pattern $block $round $(awk '{print $2}' <<<"$line")" >>"$results"
      done
    done
  done
  echo "  round $round of $rounds done" >&2
done

# Median [min–max] of one build and pattern at one block over the rounds.
figures() { awk -v b="$1" -v k="$2" '$1 == b && $2 == k {print $4}' "$results" | sort -g; }
median() { figures "$1" "$2" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
spread() { figures "$1" "$2" | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.2f–%.2f", lo, hi}'; }
echo "| Build | steps | block 64, ns per frame | block 512, ns per frame | vs Linux at block 512 | block 64 / block 512 | panned / centred at block 512 |"
echo "|---|---|---:|---:|---:|---:|---:|"
for build in "${builds[@]}"; do
  for pattern in "${patterns[@]}"; do
    m64=$(median "$build-$pattern" 64) m512=$(median "$build-$pattern" 512)
    centred512=$(median "$build-centred" 512) linux512=$(median "linux-$pattern" 512)
    awk -v name="$(label "$build")" -v pattern="$pattern" -v m64="$m64" -v s64="$(spread "$build-$pattern" 64)" \
      -v m512="$m512" -v s512="$(spread "$build-$pattern" 512)" -v l="$linux512" -v c="$centred512" \
      'BEGIN {
         ratio = pattern == "panned" ? sprintf("%.2f×", m512 / c) : "–"
         printf "| %s | %s | %.2f [%s] | %.2f [%s] | %.2f× | %.2f× | %s |\n", name, pattern, m64, s64, m512, s512, m512 / l, m64 / m512, ratio
       }'
  done
done
