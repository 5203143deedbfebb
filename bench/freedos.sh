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
# Drive C: is the boot disk (SYSLINUX's chain.c32 loading KERNEL.SYS, as
# the FreeDOS suite boots) with the programs in C:\BIN and the fixtures;
# drive D: a second disk. Both FAT16, 8 KiB clusters (FreeDOS counts free
# space a cluster at a time). Directories are filled in sorted name order,
# so every contender's copy of a fixture lists in the same order.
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
files=${VARNEL_FREEDOS:-$(cd .. && pwd)/shared/freedos}
[ -e "$files/KERNEL.SYS" ] || files=/work/shared/freedos
for f in KERNEL.SYS COMMAND.COM; do
  [ -e "$files/$f" ] || { echo "freedos.sh: no FreeDOS files (set VARNEL_FREEDOS)" >&2; exit 1; }
done
for tool in qemu-system-i386 mformat mcopy nasm syslinux; do
  command -v "$tool" >/dev/null || { echo "freedos.sh: needs $tool" >&2; exit 1; }
done
mbr=/usr/lib/syslinux/mbr/mbr.bin
modules=/usr/lib/syslinux/modules/bios
[ -e "$mbr" ] && [ -e "$modules/chain.c32" ] || { echo "freedos.sh: needs syslinux-common" >&2; exit 1; }
[ -e build-dos/test/VARNHLP.EXE ] || bash scripts/build-dos.sh >/dev/null

work=$(mktemp -d /tmp/varnel-fdbench-XXXXXX)
trap '[ -n "${KEEP:-}" ] && echo "freedos.sh: kept $work" >&2 || rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
make_fixtures "$work/fixtures" "$rounds"

# A disk of MiB megabytes: a master boot record and one FAT16 partition
# at sector 63, whole cylinders of 16 heads and 63 sectors.
make_disk() {  # image MiB bootable
  python3 - "$1" "$2" "$3" "$mbr" <<'PY'
import sys
image, mib, boot, mbr = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4]
heads, secs, start = 16, 63, 63
cyl = heads * secs
sectors = mib * 2048
total = (sectors + start + cyl - 1) // cyl * cyl
def chs(lba):
    c, h, s = lba // cyl, lba % cyl // secs, lba % secs + 1
    if c > 1023: c, h, s = 1023, heads - 1, secs
    return bytes([h, ((c >> 2) & 0xC0) | s, c & 0xFF])
record = bytearray(open(mbr, "rb").read().ljust(512, b"\0")[:512])
entry = bytes([0x80 if boot else 0]) + chs(start) + bytes([0x06]) + chs(start + sectors - 1) + \
    start.to_bytes(4, "little") + sectors.to_bytes(4, "little")
record[446:510] = entry + bytes(48)
record[510:512] = b"\x55\xaa"
with open(image, "wb") as f:
    f.truncate(total * 512)
    f.write(record)
print(total // cyl)
PY
  mformat -i "$1@@32256" -T $(($2 * 2048)) -h 16 -s 63 -H 63 -c 16 ::
}

# A host folder onto a disk, every directory's entries in sorted order.
fill() {  # image folder
  local img="$1@@32256" dir names
  (cd "$2" && find . -mindepth 1 -type d | sort) | while read -r dir; do
    mmd -i "$img" "::/${dir#./}"
  done
  (cd "$2" && find . -type d | sort) | while read -r dir; do
    mapfile -t names < <(cd "$2/$dir" && find . -maxdepth 1 -type f | sort | sed 's|^\./||')
    [ "${#names[@]}" = 0 ] && continue
    (cd "$2/$dir" && mcopy -i "$img" -o -m "${names[@]}" "::${dir#.}/")
  done
}

cylc=$(make_disk "$work/C.IMG" 192 1)
cyld=$(make_disk "$work/D.IMG" 128 0)
C="$work/C.IMG@@32256"
D="$work/D.IMG@@32256"

# The boot disk: SYSLINUX chaining to the kernel, the shell, the programs.
mkdir -p "$work/boot/SYSLINUX" "$work/boot/BIN"
cp "$modules/chain.c32" "$modules/libcom32.c32" "$modules/libutil.c32" "$work/boot/SYSLINUX/"
printf 'DEFAULT dos\r\nPROMPT 0\r\nTIMEOUT 0\r\nLABEL dos\r\n  COM32 chain.c32\r\n  APPEND freedos=/KERNEL.SYS\r\n' \
  >"$work/boot/SYSLINUX/SYSLINUX.CFG"
cp "$files/KERNEL.SYS" "$files/COMMAND.COM" "$work/boot/"
printf 'SWITCHES=/F /N\r\nLASTDRIVE=Z\r\nSHELL=C:\\COMMAND.COM C:\\ /E:2048 /P=C:\\AUTOEXEC.BAT\r\n' >"$work/boot/FDCONFIG.SYS"
printf '@C:\\BIN\\GO.BAT\r\n' >"$work/boot/AUTOEXEC.BAT"
printf '\xBA\xF4\x00\xB0\x00\xEE\xFA\xF4\xEB\xFD' >"$work/boot/BIN/POWEROFF.COM"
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
fill "$work/C.IMG" "$work/boot"
syslinux --offset 32256 --install --directory /SYSLINUX "$work/C.IMG"
fill "$work/C.IMG" "$work/fixtures/c"
fill "$work/D.IMG" "$work/fixtures/d"

set +e
timeout -k 5 3600 qemu-system-i386 -accel tcg -icount shift=0,align=off -m 16 -display none -no-reboot -nodefaults \
  -vga none -machine graphics=off -device isa-debug-exit,iobase=0xf4,iosize=0x04 -monitor none \
  -serial "file:$work/SERIAL.LOG" -boot c -rtc base=localtime \
  -drive "file=$work/C.IMG,format=raw,if=none,id=d0" -device "ide-hd,drive=d0,bus=ide.0,unit=0,cyls=$cylc,heads=16,secs=63" \
  -drive "file=$work/D.IMG,format=raw,if=none,id=d1" -device "ide-hd,drive=d1,bus=ide.0,unit=1,cyls=$cyld,heads=16,secs=63" \
  -drive if=floppy,index=0 -drive if=floppy,index=1 >"$work/qemu.log" 2>&1
status=$?
set -e
# isa-debug-exit with 0 ends QEMU with status 1.
[ "$status" = 1 ] || { echo "freedos.sh: QEMU ended with $status" >&2; cat "$work/qemu.log" >&2; exit 1; }

# The results of the check round, back on the host.
out=$work/out
mkdir -p "$out/y" "$out/c/DATA" "$out/d"
cp "$work/fixtures/c/DATA/"* "$out/c/DATA/"
mcopy -n -i "$C" '::/BIN/S*.TXT' "$out/y/"
mcopy -n -i "$C" '::/*.LST' '::/*.OK' "$out/c/"
! mdir -i "$C" ::/XV0 >/dev/null 2>&1 || mkdir "$out/c/XV0"
for who in $(contenders COPY); do mcopy -n -s -i "$D" "::/C$(tag "$who")1" "$out/d/"; done
mcopy -n -s -i "$D" ::/DV0 "$out/d/"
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
