#!/usr/bin/env bash
# Installs the echoes that scripts/bench-peers.sh measures Pulsetrail against,
# and the development files its LADSPA and LV2 host is built with, from
# Debian's packages. Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  tap-plugins        # TAP Stereo Echo (LADSPA)
  cmt                # CMT feedback delay line (LADSPA)
  calf-plugins       # Calf Vintage Delay (LV2)
  lsp-plugins-lv2    # LSP Artistic Delay (LV2)
  ladspa-sdk         # ladspa.h
  liblilv-dev        # lilv, the LV2 host library
  lv2-dev            # LV2 extension headers
  pkg-config
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package lock for a while; wait for it rather than fail.
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
