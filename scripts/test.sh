#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#   scripts/test.sh               normal build in build/
#   scripts/test.sh --sanitize    AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
flags=(-DVARNEL_WERROR=ON -DVARNEL_TESTS=ON)  # sample.sh may have switched the tests off in build/
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags+=(-DVARNEL_SANITIZE=ON)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
