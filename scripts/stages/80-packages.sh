#!/usr/bin/env bash
# What a user installs, made by the commands the README gives and checked as a
# user would meet it:
# - the Debian package (cmake --workflow --preset package): named for the
#   project's version, holding exactly what `cmake --install` installs, its
#   dependencies computed, lintian without errors or warnings; installed with
#   dpkg into a throwaway root, where the tool runs from another folder, finds
#   the plug-in and the factory bank, renders as the build tree does, and its
#   manual page reads with man; then removed, leaving nothing behind;
# - the Windows zip (cmake --workflow --preset windows-zip): exactly the two
#   DLLs in folders named for the host's width, the factory bank and a
#   plain-text read-me, the DLLs the ones the Windows stage tested.
#   scripts/stages/80-packages.sh [<repository root>]
# shellcheck source=scripts/lib/stage.sh
source "$(dirname "$0")/../lib/stage.sh" "$@"

need_tools packaging cmake cpack dpkg dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file lintian man gzip
need_tools windows x86_64-w64-mingw32-objdump i686-w64-mingw32-g++

temporary_work

# ---------------------------------------------------------------- the Debian package
note "building the release tree and its package (cmake --workflow --preset package)"
run_logged "$work/package.log" cmake --workflow --preset package || fail "the package workflow failed (log above)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[[ -n "$version" ]] || fail "no project version in build/release/CMakeCache.txt"
arch=$(dpkg --print-architecture)
deb=dist/pulsetrail_${version}_${arch}.deb
[[ -f "$deb" ]] || fail "the workflow made no $deb (dist/ holds: $(ls dist 2>/dev/null | tr '\n' ' '))"
field() { dpkg-deb --field "$deb" "$1"; }
[[ "$(field Package)" == pulsetrail ]] || fail "the package is called '$(field Package)', not pulsetrail"
[[ "$(field Version)" == "$version" ]] || fail "the package's version is '$(field Version)', the project's $version"
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[[ "$changelog_version" == "$version" ]] ||
  fail "packaging/changelog's latest entry is $changelog_version; add an entry for $version, the project's version"
depends=$(field Depends)
# dpkg-shlibdeps writes the C library with the least version the binaries need.
[[ "$depends" =~ (^|, )libc6\ \(\>=\ [0-9] ]] || fail "Depends was not computed from the binaries: $depends"
[[ "$depends" =~ (^|, )fonts-liberation(,|$) ]] || fail "Depends lacks the editor's font, fonts-liberation: $depends"
note "$deb: version $version; Depends: $depends"

# The package holds what `cmake --install` puts under a prefix, no more, no less:
# whatever a later part installs comes into the package with it.
cmake --install build/release --prefix "$work/staged/usr" >"$work/install.log" 2>&1 ||
  { show_log "$work/install.log"; fail "cmake --install build/release failed"; }
(cd "$work/staged" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed.txt"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$work/packaged.txt"
if ! diff -u "$work/installed.txt" "$work/packaged.txt" >"$work/contents.diff"; then
  show_log "$work/contents.diff"
  fail "the package does not hold what cmake --install installs (- installed only, + packaged only)"
fi
lv2=usr/lib/lv2/pulsetrail.lv2
for file in usr/bin/pulsetrail usr/lib/vst/pulsetrail.so usr/share/pulsetrail/presets/pulsetrail-factory.fxb \
  usr/share/man/man1/pulsetrail.1.gz usr/share/doc/pulsetrail/README.md usr/share/doc/pulsetrail/copyright \
  usr/share/doc/pulsetrail/changelog.gz \
  $lv2/pulsetrail_lv2.so $lv2/pulsetrail_lv2_ui.so $lv2/manifest.ttl $lv2/pulsetrail.ttl $lv2/presets.ttl; do
  grep -qx "$file" "$work/packaged.txt" || fail "the package lacks /$file"
done
note "the package holds exactly what cmake --install installs ($(wc -l <"$work/packaged.txt") files)"

lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || {
  show_log "$work/lintian.log"
  fail "lintian reports errors or warnings on $deb"
}
note "lintian: no error, no warning"

# A throwaway root that knows the packages the package depends on as this
# system has them, so that dpkg checks the dependencies as it would on /.
target=$work/root
admin=$target/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/status"
: >"$admin/available"
for name in $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g' | sort -u); do
  # Every installed instance (libc6:amd64 and libc6:i386 on a multiarch system);
  # an alternative this system does not have (libjack-0.125 beside
  # libjack-jackd2-0), or knows only by name, is left out.
  for instance in $(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' "$name" 2>/dev/null |
    awk '$1 == "ii" { print $2 }'); do
    dpkg-query --status "$instance" >>"$admin/status"
    echo >>"$admin/status"
    cp /var/lib/dpkg/info/"$instance".list "$admin/info/" 2>/dev/null ||
      cp /var/lib/dpkg/info/"${instance%%:*}".list "$admin/info/" 2>/dev/null || true
  done
done
# A system whose dpkg leaves documentation out (path-exclude) still gets ours.
if ! dpkg --root="$target" --path-include='/usr/share/*pulsetrail*' --install "$deb" >"$work/dpkg.log" 2>&1; then
  show_log "$work/dpkg.log"
  fail "dpkg --install of $deb into a throwaway root failed"
fi
tool=$target/usr/bin/pulsetrail
[[ -x "$tool" ]] || fail "dpkg installed no /usr/bin/pulsetrail"
note "installed into a throwaway root with dpkg --root"

# A mono 16-bit WAV at 44.1 kHz: a second of silence, one loud hit, two seconds of silence.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
write_hit_wav() {
  local frames=$((3 * 44100)) hit=128
  {
    printf RIFF; le32 $((36 + 2 * frames)); printf WAVEfmt\ ; le32 16; le16 1; le16 1
    le32 44100; le32 88200; le16 2; le16 16; printf data; le32 $((2 * frames))
    head -c $((2 * 44100)) /dev/zero
    for _ in $(seq $hit); do printf '\x00\x40'; done
    head -c $((2 * (frames - 44100 - hit))) /dev/zero
  } >"$1"
}
elsewhere=$work/elsewhere
mkdir -p "$elsewhere"
write_hit_wav "$elsewhere/hit.wav"

# From another folder, with nothing pointing at the plug-in: the tool finds the
# installed plug-in and the installed factory bank relative to itself.
run_installed() { (cd "$elsewhere" && env -u PULSETRAIL_PLUGIN "$tool" "$@"); }
said=$(run_installed --version) || fail "pulsetrail --version failed"
[[ "$said" == "pulsetrail $version" ]] || fail "pulsetrail --version says '$said', not 'pulsetrail $version'"
run_installed info >"$work/info.txt" 2>&1 || { show_log "$work/info.txt"; fail "pulsetrail info failed"; }
grep -qx "plug-in     $target/usr/lib/vst/pulsetrail.so" "$work/info.txt" ||
  { show_log "$work/info.txt" 5; fail "the installed tool did not load the installed plug-in"; }
record_version=$(sed -n 's/^version *//p' "$work/info.txt")
[[ "$record_version" =~ ^[0-9]+$ ]] || fail "pulsetrail info shows no record version"
if ! run_installed render hit.wav echo.wav --preset factory --program 1 >"$work/render.txt" 2>&1; then
  show_log "$work/render.txt"
  fail "a render with --preset factory --program 1 failed"
fi
grep -q 'program 1 "Dotted Ping-Pong"' "$work/render.txt" ||
  { show_log "$work/render.txt"; fail "the render did not start from the factory bank's program 1"; }
grep -q ', 1 onset,' "$work/render.txt" || { show_log "$work/render.txt"; fail "the render's hit fired no onset"; }
# The installed (stripped) tool and plug-in render what the build tree does.
build/release/tools/pulsetrail render "$elsewhere/hit.wav" "$work/echo-build.wav" --quiet \
  --plugin build/release/pulsetrail.so --preset presets/pulsetrail-factory.fxb --program 1 ||
  fail "the build tree's render of the same hit failed"
cmp -s "$elsewhere/echo.wav" "$work/echo-build.wav" ||
  fail "the installed package renders differently from the build tree"
note "the installed tool: --version $version, the installed plug-in (record version $record_version), factory program 1 renders as the build tree's"

page=$target/usr/share/man/man1/pulsetrail.1.gz
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/page-warnings.txt" ||
  { show_log "$work/page-warnings.txt"; fail "man -l $page failed"; }
[[ ! -s "$work/page-warnings.txt" ]] || { show_log "$work/page-warnings.txt"; fail "man warns about the page"; }
grep -q '^NAME' "$work/page.txt" && grep -q "Pulsetrail $version" "$work/page.txt" ||
  fail "the manual page has no NAME section or does not name version $version"
found=$(MANPATH=$target/usr/share/man man -w pulsetrail) || fail "man pulsetrail finds no page below the root"
[[ "$found" == "$page" ]] || fail "man pulsetrail finds $found, not the installed page"
note "man pulsetrail shows the installed page ($(wc -l <"$work/page.txt") lines)"

dpkg --root="$target" --purge pulsetrail >"$work/remove.log" 2>&1 || { show_log "$work/remove.log"; fail "dpkg --purge failed"; }
left=$(cd "$target" && find . -path ./var -prune -o -print | grep -v '^\.$' || true)
[[ -z "$left" ]] || fail "removing the package left behind: $(echo $left)"
[[ -z "$(dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev}' pulsetrail 2>/dev/null | tr -d ' ')" ]] ||
  fail "dpkg still knows pulsetrail after the purge"
note "removed cleanly: nothing left outside dpkg's own records"

# ---------------------------------------------------------------- the Windows zip
# One run at a time with the Windows stage, which shares the Windows trees.
stage_lock build/win64/stage.lock "another run"
note "making the Windows zip (cmake --workflow --preset windows-zip)"
run_logged "$work/zip.log" timeout 600 cmake --workflow --preset windows-zip ||
  fail "the windows-zip workflow failed (log above)"
zip=dist/pulsetrail-${version}-windows.zip
[[ -f "$zip" ]] || fail "the workflow made no $zip"
top=pulsetrail-${version}-windows
cmake -E tar tf "$zip" | grep -v '/$' | sort >"$work/zip.txt"
printf '%s\n' "$top/32-bit/pulsetrail.dll" "$top/64-bit/pulsetrail.dll" "$top/README.txt" \
  "$top/presets/pulsetrail-factory.fxb" | sort >"$work/zip-wanted.txt"
if ! diff -u "$work/zip-wanted.txt" "$work/zip.txt" >"$work/zip.diff"; then
  show_log "$work/zip.diff"
  fail "$zip does not hold exactly the listed files (- wanted, + in the zip)"
fi
mkdir -p "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$root/$zip")
for width in 64 32; do
  dll=$work/zip/$top/$width-bit/pulsetrail.dll
  format=$(x86_64-w64-mingw32-objdump -f "$dll" | sed -n 's/.*file format //p')
  want=$([[ $width == 64 ]] && echo pei-x86-64 || echo pei-i386)
  [[ "$format" == "$want" ]] || fail "$width-bit/pulsetrail.dll is $format, not $want"
  cmp -s "$dll" "dist/win$width/pulsetrail.dll" || fail "$width-bit/pulsetrail.dll is not dist/win$width/pulsetrail.dll"
done
cmp -s "$work/zip/$top/presets/pulsetrail-factory.fxb" presets/pulsetrail-factory.fxb ||
  fail "the zip's factory bank is not presets/pulsetrail-factory.fxb"
readme=$work/zip/$top/README.txt
[[ $(grep -c $'\r$' "$readme") == $(wc -l <"$readme") ]] || fail "README.txt does not end every line with CR LF"
for text in "Pulsetrail $version for Windows" '64-bit\pulsetrail.dll' '32-bit\pulsetrail.dll' "LMMS"; do
  grep -qF "$text" "$readme" || fail "README.txt does not say '$text'"
done
note "$zip holds exactly the two DLLs (the tested ones), the factory bank and README.txt"
