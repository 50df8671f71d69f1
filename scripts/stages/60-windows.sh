#!/usr/bin/env bash
# The Windows plug-in, end to end: builds both DLLs with the mingw-w64 cross
# compilers (cmake --workflow --preset windows), checks their exports, makes
# the reference samples with the Linux build, then runs the 64-bit and the
# 32-bit test host under Wine on a virtual display: the host checks the DLL,
# opens the editor in a real window and checks its pixels against the DLL's
# bitmaps at the editor's layout and against the Linux build's picture of the
# same face (equal outside the texts, whose glyphs Wine draws), and this
# script drags a VOL cell with the real mouse.
#   scripts/stages/60-windows.sh [<repository root>]
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"
# shellcheck source=scripts/lib/virtual-display.sh
source scripts/lib/virtual-display.sh
# shellcheck source=scripts/lib/wine-prefix.sh
source scripts/lib/wine-prefix.sh
work=$root/build/win64/stage
reference=$root/build/reference

need_tools windows cmake ninja g++ flock x86_64-w64-mingw32-objdump wine wineserver Xvfb xdotool
[[ -f resources/pulsetrail.rc ]] || fail "resources/pulsetrail.rc is missing: the editor has no bitmaps"

# One run at a time: two runs would share the build trees, the prefix and the display files.
stage_lock build/win64/stage.lock
rm -rf "$work"
mkdir -p "$work"

# ---------------------------------------------------------------- build
note "building both DLLs and the test hosts (cmake --workflow --preset windows)"
run_logged "$work/build.log" timeout 280 cmake --workflow --preset windows ||
  fail "the Windows build failed (log: $work/build.log)"
# x87 arithmetic would keep excess precision: every 32-bit compile must use SSE2.
compiles() { grep '"command": "[^ ]*mingw32-g\(cc\|++\)' build/win32/compile_commands.json; }
all_compiles=$(compiles | grep -c . || true)
sse_compiles=$(compiles | grep -c -- '-msse2 -mfpmath=sse' || true)
[[ "$all_compiles" -gt 0 && "$sse_compiles" == "$all_compiles" ]] ||
  fail "only $sse_compiles of $all_compiles 32-bit compiles use -msse2 -mfpmath=sse"
for flavour in win32 win64; do
  dll=dist/$flavour/pulsetrail.dll
  [[ -f $dll ]] || fail "$dll was not built"
  [[ -f build/$flavour/tests/pulsetrail-host.exe ]] || fail "the $flavour test host was not built"
  # The export name table lists exactly main and VSTPluginMain.
  exports=$(x86_64-w64-mingw32-objdump -p "$dll" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\[ *[0-9]+\]/ {print $NF}' | sort | tr '\n' ' ')
  [[ "$exports" == "VSTPluginMain main " ]] || fail "$dll exports '$exports', expected only main and VSTPluginMain"
  # Only system DLLs: a runtime DLL of the compiler would make LoadLibrary fail on a host.
  imports=$(x86_64-w64-mingw32-objdump -p "$dll" | awk '/DLL Name:/ {print tolower($3)}' | sort -u | tr '\n' ' ')
  for imported in $imports; do
    case "$imported" in
      kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | msvcrt.dll) ;;
      *) fail "$dll needs $imported, which a Windows host does not have" ;;
    esac
  done
  note "$dll: exports main, VSTPluginMain; imports $imports"
done

# ------------------------------------------------------- kernel paths
# Each DLL carries the AVX2 kernels (with and without fused multiply-add)
# beside the SSE/SSE2 baseline and picks one when it is loaded. GCC spills
# 32-byte registers to stack slots that Windows does not align, so no aligned
# 32-byte move may be left in either DLL; the test-only baseline DLLs
# (build/<flavour>/pulsetrail-baseline.dll) must hold no AVX code at all, so
# that they really run the other path.
for flavour in win32 win64; do
  wide=dist/$flavour/pulsetrail.dll baseline=build/$flavour/pulsetrail-baseline.dll
  [[ -f $baseline ]] || fail "$baseline was not built"
  aligned=$(x86_64-w64-mingw32-objdump -d "$wide" | grep -E '\bvmov(aps|apd|dqa)\b' | grep -c '%ymm' || true)
  ymm_wide=$(x86_64-w64-mingw32-objdump -d "$wide" | grep -c '%ymm' || true)
  ymm_baseline=$(x86_64-w64-mingw32-objdump -d "$baseline" | grep -c '%ymm' || true)
  [[ "$ymm_wide" -gt 0 ]] || fail "$wide holds no AVX2 kernels"
  [[ "$aligned" == 0 ]] || fail "$wide holds $aligned aligned vector moves, which fault on a misaligned stack slot"
  [[ "$ymm_baseline" == 0 ]] || fail "$baseline holds AVX code ($ymm_baseline instructions)"
  # The fused kernels' multiply-adds are the pan law's sums, all of the form
  # line + factor × t; any other fused form would be a contraction of the
  # compiler's, which the build forbids. The baseline DLL holds none.
  fused=$(x86_64-w64-mingw32-objdump -d "$wide" | grep -ciE '\bvfn?m(add|sub)[0-9]' || true)
  other=$(x86_64-w64-mingw32-objdump -d "$wide" | grep -iE '\bvfn?m(add|sub)[0-9]' | grep -civE '\bvfmadd(132|213|231)(ps|ss)\b' || true)
  fused_baseline=$(x86_64-w64-mingw32-objdump -d "$baseline" | grep -ciE '\bvfn?m(add|sub)[0-9]' || true)
  [[ "$fused" -gt 0 ]] || fail "$wide holds no fused kernels"
  [[ "$other" == 0 ]] || fail "$wide holds $other fused instructions that are not the kernels' multiply-adds"
  [[ "$fused_baseline" == 0 ]] || fail "$baseline holds $fused_baseline fused multiply-adds"
  # The C library's fmaf is not the rule on every Windows (mingw-w64's may
  # round through long double): no object of either library may call it.
  for object in $(find "build/$flavour/CMakeFiles" -path '*/tests/*' -prune -o -name '*.obj' -print); do
    if x86_64-w64-mingw32-nm -u "$object" | grep -qE '\b_?fmaf?$'; then
      fail "$object calls the C library's fma"
    fi
  done
  note "$flavour: AVX2 kernels, with and without FMA, in $wide (no aligned vector moves), none in $baseline"
done

# ----------------------------------------------------- reference samples
note "building the Linux plug-in and the sample writer for the reference samples ($reference)"
run_logged "$work/reference.log" build_preset reference pulsetrail pulsetrail_tool golden-writer ||
  fail "the Linux reference build failed"
timeout 60 "$reference/tests/golden-writer" "$reference/pulsetrail.so" "$work/golden.txt" ||
  fail "the Linux build could not make the reference samples"
note "reference samples: $(wc -l <"$work/golden.txt") sounding samples"
# The Linux build's picture of a fresh editor, as raw RGB rows, for the hosts
# to hold their editor window against.
timeout 60 "$reference/tools/pulsetrail" screenshot "$work/linux-face.png" --plugin "$reference/pulsetrail.so" \
  >/dev/null && timeout 60 convert "$work/linux-face.png" -depth 8 "rgb:$work/linux-face.rgb" ||
  fail "the Linux build could not make the editor's picture"

# ------------------------------------------------------ display and Wine
start_virtual_display "$work" 1024x768x24 || fail "$display_failure"
use_wine_prefix "$root/build/win64/wine-prefix" "$work"
note "display $DISPLAY, Wine prefix ready"

# ------------------------------------------------------------ one host
# Files of the session folder, between this script and the host.
wait_for() {
  local file=$1 seconds=$2 host_pid=$3
  for _ in $(seq $((seconds * 10))); do
    [[ -f "$file" ]] && return 0
    kill -0 "$host_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

run_host() {
  local flavour=$1
  local session=$work/session-$flavour log=$work/host-$flavour.log host_pid status
  local host_started=$SECONDS windows_work="Z:${work//\//\\}"
  mkdir -p "$session"
  cp "$work/linux-face.rgb" "$session/linux-face.rgb"
  note "$flavour: starting the test host under Wine"
  WINEDEBUG=fixme-all timeout 150 wine "build/$flavour/tests/pulsetrail-host.exe" \
    "Z:${root//\//\\}\\dist\\$flavour\\pulsetrail.dll" "$windows_work\\golden.txt" \
    "$windows_work\\session-$flavour" >"$log" 2>&1 &
  host_pid=$!

  if wait_for "$session/editor-ready" 90 "$host_pid"; then
    # The drag: press where the host says VOL cell 1 is, move up in steps,
    # release. The host checks what it did and the face's pixels before and after.
    local x y
    { read -r _ _ _ && read -r _ x y; } <"$session/editor-ready"
    xdotool mousemove "$x" "$y"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.3
    for step in $(seq 1 12); do
      xdotool mousemove "$x" $((y - 3 * step))
      sleep 0.05
    done
    sleep 0.2
    xdotool mouseup 1
    sleep 0.3
    xdotool mousemove 0 0
    touch "$session/drag-done"
  else
    record_failure "$flavour: the host did not open its editor"
  fi

  status=0
  wait "$host_pid" || status=$?
  sed 's/^/    | /' "$log"
  case $status in
    0) note "$flavour: the host passed ($((SECONDS - host_started)) s)" ;;
    124) record_failure "$flavour: the host timed out" ;;
    5) record_failure "$flavour: the host crashed (exit code 5)" ;;
    *) record_failure "$flavour: the host failed with exit code $status" ;;
  esac
}

run_host win64
run_host win32

# ---------------------------------------------- the baseline kernel path
# The same host checks (processing against the Linux samples included, the
# editor without the drag) on the libraries held to the SSE/SSE2
# kernels, so that both kernel paths of both widths are checked here.
run_baseline_host() {
  local flavour=$1 log=$work/host-$flavour-baseline.log status=0
  note "$flavour: the test host on the baseline kernels"
  WINEDEBUG=fixme-all timeout 150 wine "build/$flavour/tests/pulsetrail-host.exe" \
    "Z:${root//\//\\}\\build\\$flavour\\pulsetrail-baseline.dll" "Z:${work//\//\\}\\golden.txt" \
    >"$log" 2>&1 || status=$?
  sed 's/^/    | /' "$log"
  case $status in
    0) note "$flavour: the host passed on the baseline kernels" ;;
    124) record_failure "$flavour baseline: the host timed out" ;;
    *) record_failure "$flavour baseline: the host failed with exit code $status" ;;
  esac
}
run_baseline_host win64
run_baseline_host win32
if grep -q 'run AVX2: yes, FMA: yes' "$work/host-win64.log"; then
  note "both kernel paths checked: AVX2 with FMA (dist/*/pulsetrail.dll) and baseline (build/*/pulsetrail-baseline.dll)"
elif grep -q 'run AVX2: yes' "$work/host-win64.log"; then
  note "both kernel paths checked: AVX2 without FMA (dist/*/pulsetrail.dll) and baseline (build/*/pulsetrail-baseline.dll)"
else
  note "this processor or system does not run AVX2: only the baseline kernels were checked"
fi

(( checks_failed == 0 )) || fail "$checks_failed Windows checks failed (logs in $work)"
note "both Windows DLLs passed under Wine ($((SECONDS - started)) s)"
