# Sourced by bench/freedos.sh and bench/profile.sh: one FreeDOS machine
# under QEMU, booted as the FreeDOS suite boots it (SYSLINUX's chain.c32
# loading KERNEL.SYS from the first IDE disk), with -icount
# shift=0,align=off: the guest's clock advances one nanosecond an
# instruction, whatever the host is doing.
#
# fd_setup WORK     checks the tools; $WORK/boot (the boot disk's files,
#                   the programs to go in $WORK/boot/BIN) is made
# fd_disks WORK C D the disks: C.IMG (the boot files, then the folder C),
#                   D.IMG (the folder D); FAT16, 8 KiB clusters (FreeDOS
#                   counts free space a cluster at a time), every
#                   directory filled in sorted name order
# fd_boot WORK ARGS boots, runs C:\BIN\GO.BAT (which must end with
#                   C:\BIN\POWEROFF.COM), COM1 in $WORK/SERIAL.LOG; ARGS go
#                   to QEMU

fd_setup() {
  local work=$1 files f tool
  files=${VARNEL_FREEDOS:-$(cd .. && pwd)/shared/freedos}
  [ -e "$files/KERNEL.SYS" ] || files=/work/shared/freedos
  for f in KERNEL.SYS COMMAND.COM; do
    [ -e "$files/$f" ] || { echo "no FreeDOS files (set VARNEL_FREEDOS)" >&2; return 1; }
  done
  for tool in qemu-system-i386 mformat mcopy nasm syslinux; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; return 1; }
  done
  fd_mbr=/usr/lib/syslinux/mbr/mbr.bin
  local modules=/usr/lib/syslinux/modules/bios
  [ -e "$fd_mbr" ] && [ -e "$modules/chain.c32" ] || { echo "needs syslinux-common" >&2; return 1; }
  export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
  mkdir -p "$work/boot/SYSLINUX" "$work/boot/BIN"
  cp "$modules/chain.c32" "$modules/libcom32.c32" "$modules/libutil.c32" "$work/boot/SYSLINUX/"
  printf 'DEFAULT dos\r\nPROMPT 0\r\nTIMEOUT 0\r\nLABEL dos\r\n  COM32 chain.c32\r\n  APPEND freedos=/KERNEL.SYS\r\n' \
    >"$work/boot/SYSLINUX/SYSLINUX.CFG"
  cp "$files/KERNEL.SYS" "$files/COMMAND.COM" "$work/boot/"
  printf 'SWITCHES=/F /N\r\nLASTDRIVE=Z\r\nSHELL=C:\\COMMAND.COM C:\\ /E:2048 /P=C:\\AUTOEXEC.BAT\r\n' >"$work/boot/FDCONFIG.SYS"
  printf '@C:\\BIN\\GO.BAT\r\n' >"$work/boot/AUTOEXEC.BAT"
  printf '\xBA\xF4\x00\xB0\x00\xEE\xFA\xF4\xEB\xFD' >"$work/boot/BIN/POWEROFF.COM"
}

# A disk of MiB megabytes: a master boot record and one FAT16 partition
# at sector 63, whole cylinders of 16 heads and 63 sectors. Prints the
# cylinders.
fd_make_disk() {  # image MiB bootable
  python3 - "$1" "$2" "$3" "$fd_mbr" <<'PY'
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
fd_fill() {  # image folder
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

fd_disks() {  # work cfolder dfolder
  fd_cyl_c=$(fd_make_disk "$1/C.IMG" 192 1)
  fd_cyl_d=$(fd_make_disk "$1/D.IMG" 128 0)
  fd_fill "$1/C.IMG" "$1/boot"
  syslinux --offset 32256 --install --directory /SYSLINUX "$1/C.IMG"
  fd_fill "$1/C.IMG" "$2"
  fd_fill "$1/D.IMG" "$3"
}

fd_boot() {  # work qemu-args...
  local work=$1 status
  shift
  set +e
  timeout -k 5 3600 qemu-system-i386 -accel tcg -icount shift=0,align=off -m 16 -display none -no-reboot -nodefaults \
    -vga none -machine graphics=off -device isa-debug-exit,iobase=0xf4,iosize=0x04 -monitor none \
    -serial "file:$work/SERIAL.LOG" -boot c -rtc base=localtime \
    -drive "file=$work/C.IMG,format=raw,if=none,id=d0" \
    -device "ide-hd,drive=d0,bus=ide.0,unit=0,cyls=$fd_cyl_c,heads=16,secs=63" \
    -drive "file=$work/D.IMG,format=raw,if=none,id=d1" \
    -device "ide-hd,drive=d1,bus=ide.0,unit=1,cyls=$fd_cyl_d,heads=16,secs=63" \
    -drive if=floppy,index=0 -drive if=floppy,index=1 "$@" >"$work/qemu.log" 2>&1
  status=$?
  set -e
  # isa-debug-exit with 0 ends QEMU with status 1.
  [ "$status" = 1 ] || { echo "QEMU ended with $status" >&2; cat "$work/qemu.log" >&2; return 1; }
}
