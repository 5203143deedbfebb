#!/usr/bin/env bash
# Builds the real 16-bit DOS programs from the same sources as the Linux
# ones: build-dos/bin/VARNHLP.EXE and VARNINST.EXE, and the test build of
# both in build-dos/test/ (pauses recorded, free space settable: see
# platform/dos16/testbuild.cpp).
#
# g++ -m16 makes code that runs in real mode on a 386 or later; ld lays it
# out as a small-model EXE (platform/dos16/com.ld, header by
# scripts/dos-exe.py): the code in a segment of its own, data, BSS and
# stack in the next one. The link fails when the code does not fit its
# 64 KiB, or the data, its BSS and the stack the deepest call chain needs
# (measured from -fstack-usage, plus 12 KiB of headroom) do not fit theirs;
# the data segment ends with that stack, so a program asks DOS for no
# memory it does not use.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=build-dos
obj=$out/obj
mkdir -p "$obj/core" "$obj/real" "$obj/test" "$out/bin" "$out/test"

flags=(-m16 -march=i386 -mregparm=3 -fomit-frame-pointer -Os -std=c++17 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
       -fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics
       -fno-delete-null-pointer-checks -nostdlib -mpreferred-stack-boundary=2
       -ffunction-sections -fdata-sections --param=min-pagesize=0 -mstringop-strategy=rep_4byte
       -fconserve-stack -fno-tree-switch-conversion
       -Wall -Wextra -Werror -fstack-usage -fcallgraph-info=su
       -Iplatform -Iplatform/dos16 -Isupport -Iinstall)

# -mregparm=3: the first three arguments of a call go in registers, not
# on the stack; the code is some 6 % smaller (loaded at every start) and
# does less per call. platform/dos16/start.S's functions take them so.
#
# -fomit-frame-pointer: no function sets up EBP as a frame pointer (g++
# does so for -m16 unless told), 1.6 KiB less code, one more register.
#
# -fconserve-stack: the compiler inlines less where inlining would make a
# frame deeper; the code comes out 170 bytes smaller and the deepest call
# chain 1.1 KiB shallower. -fno-tree-switch-conversion: a switch stays
# code, not a table in the data (the error texts' 400 bytes): 150 bytes
# less image, on a path that runs once. The image is read from the disk
# at every start.
#
# -mstringop-strategy=rep_4byte: the copies and fills the compiler writes
# in place (the string type's, the list file's lines) move four bytes at a
# time; a string instruction costs per repetition, on a 386 as in DOSBox.

# Objects compiled with other flags are not linked with these (a call
# would pass its arguments where the callee does not look): a change of
# flags compiles everything again.
if [ "$(cat "$obj/flags" 2>/dev/null)" != "${flags[*]}" ]; then
  rm -f "$obj"/core/*.o "$obj"/real/*.o "$obj"/test/*.o
  printf '%s\n' "${flags[*]}" >"$obj/flags"
fi

# Object name of a source: its path with / turned into _.
objname() { echo "$1" | tr / _ | sed 's/\.[^.]*$/.o/'; }

compile() {  # source, object directory
  local src=$1 dir=$2 o
  o=$dir/$(objname "$src")
  if [ ! -e "$o" ] || [ "$src" -nt "$o" ] || [ -n "$(find platform support install -name '*.h' -newer "$o" -print -quit)" ]; then
    (cd "$dir" && g++ "${flags[@]/#-I/-I$root/}" -c "$root/$src" -o "$(basename "$o")")
  fi
}

# The platform's sources of one set, as platform/sources.txt lists them
# (the list CMakeLists.txt reads too).
sources() { sed -n "s/^$1  *//p" platform/sources.txt; }
shared=($(sources shared) $(sources dos16))
real=$(sources dos16-real)
testbuild=$(sources dos16-testbuild)
varnhlp=(support/*.cpp)
varninst=(install/*.cpp)

pids=()
for s in "${shared[@]}" "${varnhlp[@]}" "${varninst[@]}"; do compile "$s" "$obj/core" & pids+=($!); done
compile "$real" "$obj/real" & pids+=($!)
compile "$testbuild" "$obj/test" & pids+=($!)
fail=0
for p in "${pids[@]}"; do wait "$p" || fail=1; done
[ "$fail" = 0 ] || { echo "build-dos: compilation failed" >&2; exit 1; }

objs() { for s in "$@"; do echo "$obj/core/$(objname "$s")"; done; }

link() {  # program name, variant (real|test), destination directory, program sources...
  local name=$1 variant=$2 dest=$3; shift 3
  local files=($(objs "${shared[@]}" "$@") "$obj/$variant/$(objname "$([ "$variant" = real ] && echo "$real" || echo "$testbuild")")")
  local cis=()
  for f in "${files[@]}"; do [ -e "${f%.o}.ci" ] && cis+=("${f%.o}.ci"); done
  # The deepest call chain, and the stack the link must leave for it.
  local need
  need=$(python3 scripts/dos-stack.py --need "${cis[@]}")
  ld -m elf_i386 -T platform/dos16/com.ld --gc-sections --no-warn-rwx-segments --no-check-sections --defsym=__stack_need="$need" \
     -Map "$out/$name-$variant.map" -o "$out/$name-$variant.elf" "${files[@]}"
  objcopy -O binary "$out/$name-$variant.elf" "$out/$name-$variant.img"
  python3 scripts/dos-exe.py "$out/$name-$variant.img" "$out/$name-$variant.elf" "$dest/$name.EXE"
  python3 scripts/dos-stack.py --report "$name" "$dest/$name.EXE" "$out/$name-$variant.elf" "${cis[@]}"
}

link VARNHLP real "$out/bin" "${varnhlp[@]}"
link VARNINST real "$out/bin" "${varninst[@]}"
link VARNHLP test "$out/test" "${varnhlp[@]}" | sed -n "s/^VARNHLP: stack/VARNHLP (test build): stack/p"
link VARNINST test "$out/test" "${varninst[@]}" | sed -n "s/^VARNINST: stack/VARNINST (test build): stack/p"
echo "build-dos: $out/bin/VARNHLP.EXE $out/bin/VARNINST.EXE (test build in $out/test/)"
