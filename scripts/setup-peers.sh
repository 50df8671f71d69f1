#!/usr/bin/env bash
# Installs the echoes that scripts/bench-peers.sh measures Pulsetrail against,
# and the development files its LADSPA and LV2 host is built with.
exec bash "$(dirname "$0")/setup.sh" peers
