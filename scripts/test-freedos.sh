#!/usr/bin/env bash
# Builds the DOS programs and runs the FreeDOS suite: the scenario tests of
# the Linux suite, each run carried out by the DOS test build on a real DOS
# kernel, FreeDOS booted headless under QEMU for each run (every drive a
# disk image), compared with the Linux build byte for byte, attributes and
# dates included; and the checks only a real DOS can show.
# The FreeDOS files are taken from $VARNEL_FREEDOS, else from shared/freedos
# beside the project; without them the suite is skipped with one line.
# Needs qemu-system-i386 (qemu-system-x86), mtools, nasm and the master boot
# record of syslinux-common and the loader of syslinux.
#   scripts/test-freedos.sh          build-dos/ and build-dos-suite/
set -euo pipefail
cd "$(dirname "$0")/.."
freedos=${VARNEL_FREEDOS:-$(cd .. && pwd)/shared/freedos}
if [ ! -f "$freedos/KERNEL.SYS" ] || [ ! -f "$freedos/COMMAND.COM" ]; then
  echo "FreeDOS suite skipped: no FreeDOS files in $freedos (set VARNEL_FREEDOS to a folder with KERNEL.SYS, COMMAND.COM and SWSUBST.EXE)"
  exit 0
fi
export VARNEL_FREEDOS=$freedos
for tool in qemu-system-i386 mformat nasm; do
  command -v "$tool" >/dev/null || { echo "test-freedos: needs $tool (apt-get install --no-install-recommends qemu-system-x86; apt-get install mtools nasm)" >&2; exit 1; }
done
[ -f /usr/lib/syslinux/mbr/mbr.bin ] || { echo "test-freedos: needs /usr/lib/syslinux/mbr/mbr.bin (apt-get install syslinux-common)" >&2; exit 1; }
bash scripts/build-dos.sh >/dev/null
dir=build-dos-suite
cmake -S . -B "$dir" -DVARNEL_WERROR=ON -DVARNEL_TESTS=OFF -DVARNEL_DOS_SUITE=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target varnel_freedos_tests
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" -L "^freedos$"
. scripts/dos-suite-summary.sh
dos_suite_summary "$dir" FreeDOS
