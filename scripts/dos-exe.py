#!/usr/bin/env python3
"""The EXE file of a DOS program linked by platform/dos16/com.ld: a
header without relocations, padded to one whole sector of 512 bytes,
before the image that objcopy made (the code, padded to whole
paragraphs, then the data segment's first bytes and its data). With the
image on a sector boundary of the file, FreeDOS loads it a little faster
(some 0.3 % of an empty FINDFILES run in rounds of 20, which find the
file in the kernel's buffers), for 480 bytes more on the disk. The
loader starts it at _start with SS:SP at the top of the data segment's
first 256 bytes; it asks for no memory beyond the image, and for all
there is (the start-up checks the 64 KiB of the
data segment itself, so that too little memory gets the program's own
one line).

  dos-exe.py IMAGE ELF EXE
"""
import struct
import subprocess
import sys


def symbols(elf):
    out = subprocess.run(["nm", elf], capture_output=True, text=True, check=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def main():
    image_path, elf, exe = sys.argv[1:4]
    image = open(image_path, "rb").read()
    sym = symbols(elf)
    code_paragraphs = sym["__code_paragraphs"]
    if sym["_start"] != 0:
        sys.exit("dos-exe: _start is not at the start of the code")
    header_paragraphs = 512 // 16
    size = header_paragraphs * 16 + len(image)
    header = struct.pack(
        "<2sHHHHHHHHHHHHH",
        b"MZ",
        size % 512,               # bytes in the last page
        (size + 511) // 512,      # pages
        0,                        # relocations
        header_paragraphs,
        0,                        # paragraphs needed beyond the image
        0xFFFF,                   # paragraphs wanted: all there is
        code_paragraphs,          # SS, from the load segment
        sym["__psp_copy"],        # SP
        0,                        # checksum
        0,                        # IP
        0,                        # CS, from the load segment
        0x1C,                     # relocation table
        0,                        # overlay
    )
    with open(exe, "wb") as f:
        f.write(header.ljust(header_paragraphs * 16, b"\0"))
        f.write(image)


main()
