#!/usr/bin/env bash
# The DOS build under DOSBox, in figures (not a test):
#  1. inside one DOSBox start, DOSBox's own COPY of a 2 MiB worksheet and
#     its format file from drive C to drive D (two mounted host folders)
#     against VARNHLP.EXE's COPY of the same two files, the program's
#     2,000 ms closing pause taken off;
#  2. FINDFILES over a tree of 2,000 files (100 directories of 20) under
#     DOSBox against the Linux build on the same tree, each less its
#     closing pause.
# The DOS runs use the test build (build-dos/test), which is the real
# program but for its pauses, recorded instead of waited: the real pause
# waits on the 54.9 ms BIOS tick, so taking 2,000 ms off would leave up to
# a tick of error in each figure.
# DOSBox runs at a fixed speed, CYCLES (default "fixed 300000", about
# 300 million instructions a second when the host keeps up): at
# cycles=max DOSBox keeps re-tuning its speed, and the host time its own
# COPY takes makes it slow the emulated machine down, so the figures
# would wander from round to round. CYCLES=auto gives what DOSBox does
# out of the box (3,000 cycles a millisecond in real mode, an early 386).
# Times inside DOSBox are taken on the host's
# clock: the batch file writes a marker file before and after each step
# and the figures are the differences of their modification times (the
# emulated clock stands still while DOSBox's own COPY runs, so DOS's time
# of day cannot time it). Each figure is the median of ROUNDS rounds.
#
#   bash bench/dosbox.sh            ROUNDS=7
#   ROUNDS=3 bash bench/dosbox.sh
# Needs dosbox; builds the DOS programs and the Linux program.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dosbox-conf.sh
rounds=${ROUNDS:-7}
cycles=${CYCLES:-fixed 300000}
command -v dosbox >/dev/null || { echo "dosbox.sh: needs dosbox" >&2; exit 1; }
bash scripts/build-dos.sh >/dev/null
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVARNEL_TESTS=OFF >/dev/null
cmake --build build-bench --target varnhlp -j "$(nproc)" >/dev/null
linux=$PWD/build-bench/bin/varnhlp

work=$(mktemp -d /tmp/varnel-dosbench-XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/y" "$work/c/DATA" "$work/d"
cp build-dos/test/VARNHLP.EXE "$work/y/"
head -c 2M /dev/urandom >"$work/c/DATA/BUDGET.WK3"
head -c 40K /dev/urandom >"$work/c/DATA/BUDGET.FM3"
for i in $(seq -w 1 100); do
  mkdir -p "$work/c/TREE/D$i"
  for j in $(seq -w 1 20); do printf 'x%.0s' $(seq 1 $((10#$j))) >"$work/c/TREE/D$i/F$j.WK3"; done
done
for r in $(seq 1 "$rounds"); do mkdir -p "$work/d/CP$r" "$work/d/SV$r"; done

conf=$work/y/DOSBOX.CNF
headless_dosbox_conf "$conf" "$cycles"
n=0
mark() { n=$((n + 1)); printf 'ECHO.> Y:\\M%03d.TXT\r\n' "$n"; }   # a marker file, timed by the host
{
  printf '%s\r\n' '@echo off' "mount c $work/c > NUL" "mount d $work/d > NUL" 'C:'
  for r in $(seq 1 "$rounds"); do
    mark
    printf '%s\r\n' "COPY C:\\DATA\\BUDGET.WK3 D:\\CP$r > NUL" "COPY C:\\DATA\\BUDGET.FM3 D:\\CP$r > NUL"
    mark
  done
  for r in $(seq 1 "$rounds"); do
    mark
    printf '%s\r\n' "Y:\\VARNHLP.EXE X C C:\\RES C:\\DATA D:\\SV$r BUDGET WK3 < NUL > NUL"
    mark
  done
  for r in $(seq 1 "$rounds"); do
    mark
    printf '%s\r\n' 'Y:\VARNHLP.EXE X F C:\RES C:\TREE WK3 1 < NUL > NUL'
    mark
  done
} >"$work/y/GO.BAT"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 600 \
  dosbox -conf "$conf" -noconsole -c "mount y $work/y" -c "y:" -c "call GO.BAT" -c "exit" >"$work/dosbox.log" 2>&1 ||
  { echo "dosbox.sh: DOSBox did not finish" >&2; cat "$work/dosbox.log" >&2; exit 1; }
cmp -s "$work/c/DATA/BUDGET.WK3" "$work/d/SV1/BUDGET.WK3" || { echo "dosbox.sh: VARNHLP's copy differs" >&2; exit 1; }
lines=$(tr -d '\r' <"$work/c/RES.LST" | wc -l)
[ "$lines" -eq $((3 + 100 * 21 + 1)) ] || { echo "dosbox.sh: the list has $lines lines" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Milliseconds between marker a and marker b.
span() { awk -v a="$(stat -c %.6Y "$work/y/$(printf 'M%03d.TXT' "$1")")" \
             -v b="$(stat -c %.6Y "$work/y/$(printf 'M%03d.TXT' "$2")")" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'; }
steps() {  # the median time of the rounds of step k (0, 1, 2)
  for r in $(seq 0 $((rounds - 1))); do span $((2 * rounds * $1 + 2 * r + 1)) $((2 * rounds * $1 + 2 * r + 2)); done | median
}
dos_copy=$(steps 0)
hlp_copy=$(steps 1)
dos_find=$(steps 2)

now_ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1000000 }'; }
linux_find=$(for r in $(seq 1 "$rounds"); do
  t0=$(now_ms)
  (cd "$work/c" && VARNEL_DRIVES="C=$work/c" "$linux" X F 'C:\RES' 'C:\TREE' WK3 1 </dev/null >/dev/null)
  t1=$(now_ms)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", b - a - 2000 }'
done | median)

echo "COPY of a 2 MiB worksheet and a 40 KiB format file, C: to D: (host folders), in one DOSBox start, median of $rounds:"
echo "  DOSBox COPY (two commands)       ${dos_copy} ms"
echo "  VARNHLP.EXE COPY (pause off)     ${hlp_copy} ms"
echo "FINDFILES over 2,000 files in 100 directories, median of $rounds (pause off):"
echo "  VARNHLP.EXE under DOSBox         ${dos_find} ms"
echo "  varnhlp on Linux                 ${linux_find} ms"
echo "(DOSBox at cycles=$cycles; host clock, from marker files written by the batch file)"
