#!/usr/bin/env bash
# Builds the DOS programs and runs the DOS suite: the scenario tests of the
# Linux suite, each run carried out by the DOS test build under DOSBox
# (headless), and the checks only the DOS build can show. Needs dosbox,
# mtools and nasm.
#   scripts/test-dos.sh              build-dos/ and build-dos-suite/
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in dosbox mformat nasm; do
  command -v "$tool" >/dev/null || { echo "test-dos: needs $tool (apt-get install dosbox mtools nasm)" >&2; exit 1; }
done
bash scripts/build-dos.sh >/dev/null
dir=build-dos-suite
cmake -S . -B "$dir" -DVARNEL_WERROR=ON -DVARNEL_TESTS=OFF -DVARNEL_DOS_SUITE=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target varnel_dos_tests
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" -L "^dos$"
. scripts/dos-suite-summary.sh
dos_suite_summary "$dir" DOSBox
