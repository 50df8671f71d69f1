#!/usr/bin/env bash
# The host record's 144-byte layout is pinned by compile-time checks that only
# a 32-bit compile can run: compile the host binding with -m32.
set -euo pipefail
cd "$1"
for source in host/EffectBase.cpp host/Entry.cpp host/ModuleState.cpp host/Allocation.cpp; do
  g++ -m32 -std=c++20 -msse2 -mfpmath=sse -ffp-contract=off -Wall -Wextra -Werror -I. \
    -fsyntax-only "$source"
done
echo "32-bit record layout checks compiled."
