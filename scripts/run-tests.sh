#!/usr/bin/env bash
# Builds the plain and the sanitizer configurations and runs every test of both.
# Usage: scripts/run-tests.sh [preset...]   (default: default asan)
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default asan)
jobs=$(nproc 2>/dev/null || echo 4)
for p in "${presets[@]}"; do
  echo "=== $p: configure and build" >&2
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
  echo "=== $p: test" >&2
  ctest --preset "$p" -j "$jobs"
done
