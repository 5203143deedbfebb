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
# What ran on DOS and what each DOSBox limit kept out, from the shards' logs.
log=$dir/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
  ran=$(grep -E '^\[       OK \] ' "$log" | awk '{print $4}' | sort -u | wc -l)
  skipped=$(grep -E '^\[  SKIPPED \] .*\([0-9]+ ms\)$' "$log" | awk '{print $4}' | sort -u | wc -l)
  echo "DOS suite: $ran tests ran under DOSBox, $skipped skipped; skipped by reason:"
  grep -A1 -E ': Skipped$' "$log" | grep -vE ': Skipped$|^--$' | sort | uniq -c | sort -rn | sed 's/^/  /'
fi
