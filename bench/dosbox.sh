#!/usr/bin/env bash
# The DOS build against a floor, in figures (not a test), under DOSBox
# and, unless FREEDOS=0, on FreeDOS under QEMU (bench/freedos.sh).
#
# The floor is bench/floor.asm (FLOOR.COM): a program of our own in
# assembler that makes only the DOS calls the commands need and writes
# the same screen, list file and completion file; the runs and their
# checks are bench/rounds.sh: COPY (2 MiB + 40 KiB, C: to D:), FINDFILES
# over 2,000 files, FINDFILES of an empty directory (start-up and end),
# COPYDIR (100 worksheets copied from the menu), DELDIR (500 files), each
# round's runs one after the other, DOSBox's own COPY beside COPY for
# reference (two commands: it runs natively inside the emulator, so no
# DOS program comes near it). Inside one DOSBox start per speed:
# CYCLES_LOW (default "fixed 3000", about a 386SX-16, what DOSBox gives
# in real mode out of the box) and CYCLES_HIGH (default "fixed 300000").
# At cycles=max DOSBox keeps re-tuning its speed, so the figures would
# wander from round to round. FINDFILES by the Linux build on the same
# tree follows, for reference.
# The DOS runs use the test build (build-dos/test), which is the real
# program but for its pauses, recorded instead of waited: the real pause
# waits on the 54.9 ms BIOS tick, so taking 2,000 ms off would leave up to
# a tick of error in each figure.
# Times inside DOSBox are taken on the host's clock: the batch file writes
# a marker file before and after each run and the figures are the
# differences of their modification times (the emulated clock stands
# still while DOSBox's own COPY runs, so DOS's time of day cannot time
# it). Each figure is the median of ROUNDS rounds, with the least and the
# most; a ratio is the median of the rounds' own ratios.
#
#   bash bench/dosbox.sh                    ROUNDS=7
#   ROUNDS=3 bash bench/dosbox.sh
#   BASE=/elsewhere/VARNHLP.EXE bash bench/dosbox.sh
#                 another build of the test program timed beside this one,
#                 in the same rounds (a build before a change)
#   FREEDOS=0 bash bench/dosbox.sh          DOSBox only
#   KEEP=1        keeps the work folder (its name is printed)
# Needs dosbox and nasm; builds the DOS programs and the Linux program.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dosbox-conf.sh
. bench/rounds.sh
rounds=${ROUNDS:-7}
speeds=("${CYCLES_LOW:-fixed 3000}" "${CYCLES_HIGH:-fixed 300000}")
base=${BASE:-}
bench_dosbox_copy=1
for tool in dosbox nasm; do
  command -v "$tool" >/dev/null || { echo "dosbox.sh: needs $tool" >&2; exit 1; }
done
bash scripts/build-dos.sh >/dev/null
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVARNEL_TESTS=OFF >/dev/null
cmake --build build-bench --target varnhlp -j "$(nproc)" >/dev/null
linux=$PWD/build-bench/bin/varnhlp

work=$(mktemp -d /tmp/varnel-dosbench-XXXXXX)
trap '[ -n "${KEEP:-}" ] && echo "dosbox.sh: kept $work" >&2 || rm -rf "$work"' EXIT
make_fixtures "$work/fixtures" "$rounds"

bin='Y:\'
mark_line() { printf 'ECHO.> Y:\\M%03d.TXT\r\n' "$1"; }

# One DOSBox start at one speed, on fresh copies of the fixtures; the
# times land in $1, one file per step and contender.
run_speed() {  # dir cycles
  local out=$1 y=$work/y c=$work/c d=$work/d
  rm -rf "$y" "$c" "$d"
  mkdir -p "$y" "$out"
  cp -r "$work/fixtures/c" "$c"
  cp -r "$work/fixtures/d" "$d"
  cp build-dos/test/VARNHLP.EXE "$work/fixtures/KD.TXT" "$work/fixtures/KX.TXT" "$y/"
  nasm -f bin -o "$y/FLOOR.COM" bench/floor.asm
  [ -z "$base" ] || cp "$base" "$y/BASE.EXE"
  {
    printf '%s\r\n' '@echo off' "mount c $c > NUL" "mount d $d > NUL" 'C:'
    batch_rounds "$out/manifest"
  } >"$y/GO.BAT"
  headless_dosbox_conf "$y/DOSBOX.CNF" "$2"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 1800 \
    dosbox -conf "$y/DOSBOX.CNF" -noconsole -c "mount y $y" -c "y:" -c "call GO.BAT" -c "exit" \
    >"$work/dosbox.log" 2>&1 ||
    { echo "dosbox.sh: DOSBox did not finish" >&2; cat "$work/dosbox.log" >&2; exit 1; }
  check_results "$y" "$c" "$d" || { echo "dosbox.sh: at cycles=$2 the results differ (above)" >&2; exit 1; }
  # Milliseconds between the markers of each run.
  local n=0 step who r a b
  while read -r step who r; do
    a=$(stat -c %.6Y "$y/$(printf 'M%03d.TXT' $((n + 1)))")
    b=$(stat -c %.6Y "$y/$(printf 'M%03d.TXT' $((n + 2)))")
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }' >>"$out/$step.$who"
    n=$((n + 2))
  done <"$out/manifest"
}

i=0
for cycles in "${speeds[@]}"; do
  run_speed "$work/speed$i" "$cycles"
  i=$((i + 1))
done

now_ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1000000 }'; }
linux_find=$(for r in $(seq 1 "$rounds"); do
  t0=$(now_ms)
  (cd "$work/fixtures/c" && VARNEL_DRIVES="C=$work/fixtures/c" "$linux" X F 'C:\RES' 'C:\TREE' WK3 1 </dev/null >/dev/null)
  t1=$(now_ms)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", b - a - 2000 }'
done | stats)

i=0
for cycles in "${speeds[@]}"; do
  report "$work/speed$i" "DOSBox at cycles=$cycles"
  i=$((i + 1))
done
echo "FINDFILES by varnhlp on Linux, same tree (pause off): $linux_find"
echo "(host clock, from marker files written by the batch file; screens, list files and completion files of the floor and VARNHLP.EXE are the same)"
freedos_summary=
if [ "${FREEDOS:-1}" != 0 ]; then
  echo
  ROUNDS=$rounds BASE=$base bash bench/freedos.sh | tee "$work/freedos.txt"
  freedos_summary=$(grep '^FreeDOS' "$work/freedos.txt" | tail -1 || true)
fi
echo
echo "VARNHLP.EXE against the floor (medians of the rounds' ratios):"
i=0
for cycles in "${speeds[@]}"; do
  summary_line "$work/speed$i" " DOSBox cycles=$cycles"
  i=$((i + 1))
done
[ -z "$freedos_summary" ] || echo " $freedos_summary"
