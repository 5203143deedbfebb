#!/usr/bin/env bash
# Lists the calls between the rooms of the platform layer (the files of
# platform/host in the order of layer.h, of platform/dos16 in the order of
# dos16.h, and the shared pieces of platform/) and reports every call that
# goes back up; exits non-zero when there is one. The calls are those the
# compiler sees (-fcallgraph-info): the Linux build's, compiled here as
# CMake compiles it, and the DOS build's, which scripts/build-dos.sh
# records. Calls through a function pointer and from assembly are not
# seen.
#   scripts/rooms.sh           the upward calls
#   scripts/rooms.sh --list    every call between two rooms, then those
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The Linux build: the shared pieces and every file of platform/host.
sources=($(sed -n 's/^shared  *//p' platform/sources.txt) platform/host/*.cpp)
pids=()
for s in "${sources[@]}"; do
  o=$(echo "$s" | tr / _ | sed 's/\.cpp$/.o/')
  (cd "$tmp" && g++ -std=c++17 -O2 -fno-exceptions -fno-rtti -fcallgraph-info -I"$root/platform" \
     -I"$root/platform/host" -c "$root/$s" -o "$o") & pids+=($!)
done
fail=0
for p in "${pids[@]}"; do wait "$p" || fail=1; done
[ "$fail" = 0 ] || { echo "rooms: the Linux build's compilation failed" >&2; exit 2; }

# The DOS build: its call graphs lie beside its objects.
bash scripts/build-dos.sh >/dev/null
# Each build twice, as each program is linked: with real.cpp (the
# programs) and with testbuild.cpp (the test build).
args=()
for ci in "$tmp"/*.ci; do
  case $ci in
    */platform_host_testbuild.ci) args+=("Linux test build=$ci") ;;
    */platform_host_real.ci) args+=("Linux build=$ci") ;;
    *) args+=("Linux build=$ci" "Linux test build=$ci") ;;
  esac
done
for ci in build-dos/obj/core/platform_*.ci; do args+=("DOS build=$ci" "DOS test build=$ci"); done
for ci in build-dos/obj/real/*.ci; do args+=("DOS build=$ci"); done
for ci in build-dos/obj/test/*.ci; do args+=("DOS test build=$ci"); done
python3 scripts/rooms.py "$@" "${args[@]}"
