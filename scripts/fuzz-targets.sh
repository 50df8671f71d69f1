# The fuzz targets and how to build and run them: sourced by
# scripts/stages/40-fuzz.sh and scripts/fuzz-long.sh.

# Each target's corpus is fuzz/corpus/<target>/, its dictionary
# fuzz/dictionaries/<target>.dict.
fuzz_targets=(host_calls processing editor pulsetrail_host set_value preset_file)

fuzz_binary() {  # build target
  case $2 in
    set_value) echo "$1/fuzz/set_value/fuzz_set_value" ;;
    preset_file) echo "$1/fuzz/preset_file/fuzz_preset_file" ;;
    *) echo "$1/fuzz/pulsetrail_host/fuzz_$2" ;;
  esac
}

fuzz_max_len() {  # target
  case $1 in
    set_value) echo 256 ;;
    *) echo 4096 ;;
  esac
}

# Configures and builds every target in `build` as a tree of `preset`
# (CMakePresets.json): `fuzz`, clang with the sanitizers, unless told otherwise.
fuzz_build() {  # build [preset]
  local build=$1 preset=${2:-fuzz}
  command -v clang++ >/dev/null || { echo "clang++ is missing; run: bash scripts/setup.sh" >&2; return 1; }
  mkdir -p "$build"
  if ! cmake --preset "$preset" -B "$build" >"$build/configure.log" 2>&1; then
    tail -n 30 "$build/configure.log" >&2
    return 1
  fi
  local names=()
  for target in "${fuzz_targets[@]}"; do names+=("$(basename "$(fuzz_binary "$build" "$target")")"); done
  cmake --build "$build" --target "${names[@]}"
}

# Runs one target for `seconds` with the corpus folders given; further
# libFuzzer options may follow the folders after a --.
fuzz_run() {  # build target seconds run-folder corpus-folder... [-- options...]
  local build=$1 target=$2 seconds=$3 run=$4
  shift 4
  local folders=() options=()
  while (($#)); do
    if [[ $1 == -- ]]; then shift; options=("$@"); break; fi
    folders+=("$1")
    shift
  done
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$(fuzz_binary "$build" "$target")" -max_total_time="$seconds" -max_len="$(fuzz_max_len "$target")" \
    -timeout=30 -rss_limit_mb=4096 -dict="fuzz/dictionaries/$target.dict" \
    -artifact_prefix="$run/findings/" -print_final_stats=1 "${options[@]}" "${folders[@]}"
}

# The failed check with its last steps, or the sanitizer's report, and how to
# replay each finding.
fuzz_explain() {  # build target run-folder
  local build=$1 target=$2 run=$3
  grep -E "fuzzer: |^  the last steps|^  step [0-9]" "$run/log" | head -n 20 || true
  sed -n '/ERROR: \(AddressSanitizer\|LeakSanitizer\|libFuzzer\)\|runtime error:/,/^$/p' "$run/log" | head -n 30 || true
  for finding in "$run/findings"/*; do
    [[ -e $finding ]] || continue
    echo "  input: $finding"
    echo "  replay with its steps: PULSETRAIL_FUZZ_TRACE=1 $(fuzz_binary "$build" "$target") $finding"
  done
}
