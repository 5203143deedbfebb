#!/usr/bin/env bash
# Proves that the program code builds freestanding, as the 16-bit DOS
# programs need it: the real DOS build of both programs (scripts/build-dos.sh)
# compiles the core with -ffreestanding -fno-exceptions -fno-rtti and links
# it with nothing but platform/dos16, so any use of the C++ library, the
# heap or exceptions fails the link. On top of that, no static object with
# a constructor: the image's constructor table must be empty.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-dos.sh
fail=0
for elf in build-dos/VARNHLP-real.elf build-dos/VARNINST-real.elf; do
  start=$(nm "$elf" | awk '$3 == "__init_array_start" {print $1}')
  end=$(nm "$elf" | awk '$3 == "__init_array_end" {print $1}')
  if [ "$start" != "$end" ]; then
    echo "static object with a constructor in $elf:"
    objdump -s -j .init_array "$elf" || true
    fail=1
  fi
done
[ "$fail" = 0 ] && echo "freestanding check: both DOS programs link freestanding"
exit "$fail"
