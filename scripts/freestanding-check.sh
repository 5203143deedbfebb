#!/usr/bin/env bash
# Proves that the program code still builds freestanding, as the 16-bit DOS
# build needs: no C++ library, no heap, no exceptions, no RTTI, no static
# objects with constructors.
set -euo pipefail
cd "$(dirname "$0")/.."
core=(platform/*.cpp support/*.cpp install/*.cpp)
fail=0
for f in "${core[@]}"; do
  if ! g++ -m16 -ffreestanding -fno-exceptions -fno-rtti -nostdinc++ -fsyntax-only \
       -Wall -Wextra -Werror -Iplatform -Isupport -Iinstall "$f"; then
    echo "freestanding check failed: $f"
    fail=1
  fi
done
# Object-level checks on the host build of the same sources.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for f in "${core[@]}"; do
  o="$tmp/$(echo "$f" | tr / _).o"
  g++ -std=c++17 -O1 -ffreestanding -fno-exceptions -fno-rtti -c -Iplatform -Isupport -Iinstall "$f" -o "$o"
  syms=$(nm "$o")
  if grep -qE '_GLOBAL__sub_I|__cxa_atexit' <<<"$syms"; then
    echo "static object with a constructor in $f"; fail=1
  fi
  if grep -qE ' U (malloc|calloc|realloc|free|_Znwm|_Znam|_ZdlPv|_ZdaPv|__cxa_throw|__cxa_allocate_exception)$' <<<"$syms"; then
    echo "heap or exception use in $f:"; grep -E ' U (malloc|calloc|realloc|free|_Zn|_Zd|__cxa_)' <<<"$syms"; fail=1
  fi
  if grep -qE ' U (memcpy|memset|memmove|strlen)$' <<<"$syms"; then
    : # the compiler may emit these for plain copies; a DOS build supplies them
  fi
done
[ "$fail" = 0 ] && echo "freestanding check: ${#core[@]} sources OK"
exit "$fail"
