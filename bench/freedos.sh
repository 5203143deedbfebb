#!/usr/bin/env bash
# The DOS build against the floor on FreeDOS, in figures (not a test):
# the runs of bench/rounds.sh (the same as under DOSBox, but for DOSBox's
# own COPY) in one boot of FreeDOS (kernel and shell from
# $VARNEL_FREEDOS, else shared/freedos beside the project) under QEMU
# with -icount shift=0,align=off: the guest's clock advances one
# nanosecond an instruction, whatever the host is doing, so a figure
# includes the real kernel's FAT and buffer work and stays within about
# 1 % from run to run. Times are the guest's own: bench/tsc.asm writes the
# time stamp counter to COM1 before and after each run.
#
# Drive C: is the boot disk (bench/freedos-machine.sh) with the programs
# in C:\BIN and the fixtures; drive D: a second disk. Directories are
# filled in sorted name order, so every contender's copy of a fixture
# lists in the same order.
#
#   bash bench/freedos.sh                 ROUNDS=7
#   BASE=/elsewhere/VARNHLP.EXE bash bench/freedos.sh
#   KEEP=1  keeps the work folder (its name is printed)
# Needs qemu-system-i386, mtools, nasm, syslinux and syslinux-common.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/rounds.sh
rounds=${ROUNDS:-7}
base=${BASE:-}
. bench/freedos-machine.sh
[ -e build-dos/test/VARNHLP.EXE ] || bash scripts/build-dos.sh >/dev/null

work=$(mktemp -d /tmp/varnel-fdbench-XXXXXX)
trap '[ -n "${KEEP:-}" ] && echo "freedos.sh: kept $work" >&2 || rm -rf "$work"' EXIT
fd_setup "$work" || { echo "freedos.sh: cannot run (above)" >&2; exit 1; }
make_fixtures "$work/fixtures" "$rounds"
nasm -f bin -o "$work/boot/BIN/FLOOR.COM" bench/floor.asm
nasm -f bin -o "$work/boot/BIN/TSC.COM" bench/tsc.asm
cp build-dos/test/VARNHLP.EXE "$work/fixtures/KD.TXT" "$work/fixtures/KX.TXT" "$work/boot/BIN/"
[ -z "$base" ] || cp "$base" "$work/boot/BIN/BASE.EXE"
bin='C:\BIN\'
mark_line() { printf 'C:\\BIN\\TSC.COM\r\n'; }
{
  printf '%s\r\n' '@ECHO OFF' 'C:'
  batch_rounds "$work/manifest"
  printf '%s\r\n' 'C:\BIN\POWEROFF.COM'
} >"$work/boot/BIN/GO.BAT"
fd_disks "$work" "$work/fixtures/c" "$work/fixtures/d"
fd_boot "$work" || { echo "freedos.sh: the boot failed (above)" >&2; exit 1; }
C="$work/C.IMG@@32256"
D="$work/D.IMG@@32256"

# The results of the check round, back on the host.
out=$work/out
mkdir -p "$out/y" "$out/c/DATA" "$out/d"
cp "$work/fixtures/c/DATA/"* "$out/c/DATA/"
mcopy -n -i "$C" '::/BIN/S*.TXT' "$out/y/"
for who in $(contenders COPY); do
  t=$(tag "$who")
  mkdir -p "$out/c/W$t" "$out/d/W$t"
  [ "$who" = DOSBOX ] || mcopy -n -i "$C" "::/W$t/*.LST" "::/W$t/*.OK" "$out/c/W$t/"
  mcopy -n -s -i "$D" "::/W$t/C1" "$out/d/W$t/"
done
! mdir -i "$C" ::/WV/X0 >/dev/null 2>&1 || mkdir "$out/c/WV/X0"
mcopy -n -s -i "$D" ::/WV/D0 "$out/d/WV/"
check_results "$out/y" "$out/c" "$out/d" || { echo "freedos.sh: the results differ (above)" >&2; exit 1; }

# Milliseconds of guest time between the markers of each run.
tr -d '\r' <"$work/SERIAL.LOG" | grep -E '^[0-9A-F]{16}$' >"$work/marks"
[ "$(wc -l <"$work/marks")" -eq $((2 * $(wc -l <"$work/manifest"))) ] ||
  { echo "freedos.sh: $(wc -l <"$work/marks") markers for $(wc -l <"$work/manifest") runs" >&2; exit 1; }
mkdir -p "$work/times"
python3 - "$work/marks" "$work/manifest" "$work/times" <<'PY'
import os, sys
marks = [int(l, 16) for l in open(sys.argv[1])]
for i, line in enumerate(open(sys.argv[2])):
    step, who, _round = line.split()
    with open(os.path.join(sys.argv[3], "%s.%s" % (step, who)), "a") as f:
        f.write("%.3f\n" % ((marks[2 * i + 1] - marks[2 * i]) / 1e6))
PY
report "$work/times" "FreeDOS under QEMU -icount shift=0,align=off (guest time)"
echo "(screens, list files and completion files of the floor and VARNHLP.EXE are the same)"
summary_line "$work/times" "FreeDOS -icount"
