#!/usr/bin/env bash
# Installs what Pulsetrail needs to build and test, from Debian's packages.
# Quiet and quick when everything is already there. Usage:
#   scripts/setup.sh            packages for the Linux build, the tool and the tests
#   scripts/setup.sh windows    also the cross compilers, Wine and ImageMagick
#   scripts/setup.sh peers      also the echoes the peer benchmark measures against,
#                               and the LADSPA/LV2 files its host is built with
#   scripts/setup.sh coverage   also LLVM's coverage tools (scripts/fuzz-coverage.sh)
#   scripts/setup.sh artwork    also Cairo for Python, which resources/generate_artwork.py draws with
#   scripts/setup.sh hosts      also the real hosts the test command runs the plug-in in
#                               (with windows: LMMS needs Wine for the 32-bit DLL)
#   scripts/setup.sh packaging  also what makes and checks the Debian package
#                               (the Windows zip needs the windows group)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libbenchmark-dev
  libfreetype-dev libpng-dev libx11-dev fonts-liberation
  libsndfile1-dev
  libcairo2-dev libaubio-dev
  clang libclang-rt-14-dev g++-multilib
  xvfb xdotool              # the editor in a real X11 window (scripts/stages/50-x11.sh)
  lv2-dev liblilv-dev       # LV2's headers (the plug-in and its editor as an LV2 UI, lv2/), lilv for the bundle's tests
  jackd2 libjack-jackd2-dev # pulsetrail live, and its servers in scripts/stages/72-live.sh
)
windows_packages=(
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32
  wine wine32:i386 wine64 imagemagick
)

peer_packages=(
  tap-plugins        # TAP Stereo Echo (LADSPA)
  cmt                # CMT feedback delay line (LADSPA)
  calf-plugins       # Calf Vintage Delay (LV2)
  lsp-plugins-lv2    # LSP Artistic Delay (LV2)
  ladspa-sdk         # ladspa.h
  liblilv-dev        # lilv, the LV2 host library
  lv2-dev            # LV2 extension headers
)

# dpkg-shlibdeps computes the package's dependencies, and CPack finds the
# binaries to give it with file; man reads the manual page.
packaging_packages=(dpkg-dev file lintian man-db)

coverage_packages=(llvm)
artwork_packages=(python3-cairo)
# lmms:i386 replaces an amd64 lmms, which has no VST support; the plug-in
# server for Windows DLLs exists only for i386.
host_packages=(
  lmms:i386 lmms-vst-server:i386   # LMMS 1.2.2 and its Windows plug-in server
  audacity                         # Audacity 3.2, with its mod-script-pipe module
  ardour                           # Ardour 7.3: ardour7-lua (headless), its VST scanner, and LV2 by URI
  xvfb
  x11-utils                        # xwininfo: finds the editor's window in a host's dialog
  imagemagick                      # import and compare: the editor's picture in a host
  lilv-utils sordi                 # lv2info, and sord_validate, which lv2_validate (lv2-dev) runs
  lv2file                          # renders a file through an LV2 plug-in in fixed blocks
  jalv                             # an LV2 host on JACK (whose server, jackd2, the build's packages bring)
)

want=("${packages[@]}")
for group in "$@"; do
  case "$group" in
    windows) want+=("${windows_packages[@]}") ;;
    peers) want+=("${peer_packages[@]}") ;;
    coverage) want+=("${coverage_packages[@]}") ;;
    artwork) want+=("${artwork_packages[@]}") ;;
    hosts) want+=("${host_packages[@]}") ;;
    packaging) want+=("${packaging_packages[@]}") ;;
    *) echo "setup.sh: unknown group '$group' (known: windows, peers, coverage, artwork, hosts, packaging)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to let users run it with real-time priority; the answer
# is its default (no), given here so that nothing waits for it.
if [[ " ${missing[*]} " == *" jackd2 "* ]]; then
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
fi
# Another install may hold the package lock for a while; wait for it rather than fail.
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
