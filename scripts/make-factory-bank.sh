#!/usr/bin/env bash
# Writes the factory bank, presets/pulsetrail-factory.fxb, through the tool's
# own `preset save`: each program is loaded with the bank made so far, edited
# and saved back. Usage:
#   scripts/make-factory-bank.sh [--tool PATH] [--plugin PATH] [--output FILE]
#   scripts/make-factory-bank.sh --check ...   compare with the committed bank instead
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool="$root/build/release/tools/pulsetrail"
plugin=""
output="$root/presets/pulsetrail-factory.fxb"
check=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --tool) tool=$2; shift 2 ;;
    --plugin) plugin=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    --check) check=1; shift ;;
    *) echo "make-factory-bank.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[[ -x "$tool" ]] || { echo "make-factory-bank.sh: no tool at $tool (build first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bank="$work/bank.fxb"
plugin_option=()
[[ -n "$plugin" ]] && plugin_option=(--plugin "$plugin")

# program NUMBER NAME SETTING...
program() {
  local number=$1 name=$2
  shift 2
  local from=()
  [[ -f "$bank" ]] && from=(--preset "$bank")
  local sets=()
  for setting in "$@"; do sets+=(--set "$setting"); done
  "$tool" preset save "$bank" "${plugin_option[@]}" "${from[@]}" --program "$number" --name "$name" \
    "${sets[@]}" >/dev/null
}

# Steps read left to right as on the panel: the first sounds a bar after the
# hit, the others one sixteenth apart after it.
program 0 "Straight Eighths" steps=..x.x.x.x.x.x.x. \
  volume3=0.80 volume5=0.70 volume7=0.60 volume9=0.50 volume11=0.40 volume13=0.30 volume15=0.20 \
  feedback=0.20 step-length=1/8 sample-time=0.3
program 1 "Dotted Ping-Pong" steps=...x..x..x..x... \
  volume4=0.80 pan4=L70 volume7=0.65 pan7=R70 volume10=0.50 pan10=L70 volume13=0.35 pan13=R70 \
  feedback=0.35 step-length=1/8. sample-time=0.4
program 2 "Triplet Trail" steps=....x...x...x... \
  volume5=0.70 pan5=L30 volume9=0.50 pan9=R30 volume13=0.35 \
  feedback=0.55 step-length=1/8T sample-time=0.5
program 3 "Shuffle Stutter" steps=.xxx....x.x..... \
  volume2=0.90 volume3=0.75 volume4=0.60 volume9=0.50 pan9=L50 volume11=0.40 pan11=R50 \
  shuffle=0.60 feedback=0.15 step-length=1/16 sample-time=0.1
program 4 "Half-Time Tail" steps=........x....... \
  volume9=0.85 feedback=0.60 step-length=1/4 sample-time=1.2
program 5 "Snare Roll-Off" steps=.xxxxxxxxxxxxxxx \
  volume2=0.90 volume3=0.84 volume4=0.78 volume5=0.72 volume6=0.66 volume7=0.60 volume8=0.54 \
  volume9=0.48 volume10=0.42 volume11=0.36 volume12=0.30 volume13=0.24 volume14=0.18 volume15=0.12 \
  volume16=0.06 pan2=L60 pan3=R60 pan4=L60 pan5=R60 pan6=L60 pan7=R60 pan8=L60 pan9=R60 \
  pan10=L60 pan11=R60 pan12=L60 pan13=R60 pan14=L60 pan15=R60 pan16=L60 \
  feedback=0 step-length=1/16 sample-time=0.15 sensitivity=0.05
program 6 "Sparse Dub" steps=......x......... \
  volume7=0.75 pan7=L50 feedback=0.70 step-length=3/16 sample-time=0.6
program 7 "Sixteenth Wash" steps=.xxxxxxxxxxxxxxx \
  volume2=0.35 volume3=0.35 volume4=0.35 volume5=0.35 volume6=0.35 volume7=0.35 volume8=0.35 \
  volume9=0.35 volume10=0.35 volume11=0.35 volume12=0.35 volume13=0.35 volume14=0.35 volume15=0.35 \
  volume16=0.35 pan2=L90 pan3=R90 pan4=L70 pan5=R70 pan6=L50 pan7=R50 pan8=L30 pan9=R30 \
  pan10=L30 pan11=R30 pan12=L50 pan13=R50 pan14=L70 pan15=R70 pan16=L90 \
  feedback=0.50 step-length=1/16 sample-time=0.8

if [[ $check -eq 1 ]]; then
  if cmp -s "$bank" "$output"; then
    echo "make-factory-bank.sh: $output is what this script writes"
  else
    echo "make-factory-bank.sh: $output differs from what this script writes; run scripts/make-factory-bank.sh" >&2
    exit 1
  fi
else
  mkdir -p "$(dirname "$output")"
  cp "$bank" "$output.tmp" && mv "$output.tmp" "$output"
  echo "make-factory-bank.sh: wrote $output"
fi
