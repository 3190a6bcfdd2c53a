#!/usr/bin/env bash
# Configures and builds the named CMake presets, all three when none is named.
set -euo pipefail
cd "$(dirname "$0")/.."
# Called from make, the inner make would print every folder it enters.
unset MAKEFLAGS MAKELEVEL MFLAGS

presets=("$@")
((${#presets[@]})) || presets=(native native-asan windows)
for preset in "${presets[@]}"; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2
done
