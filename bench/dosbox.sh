#!/usr/bin/env bash
# The DOS build under DOSBox against a floor, in figures (not a test).
#
# The floor is bench/floor.asm (FLOOR.COM): a program of our own in
# assembler that makes only the DOS calls FINDFILES and COPY need and
# writes the same list file; its list file is compared byte for byte with
# VARNHLP.EXE's. Inside one DOSBox start per speed, rounds interleaved:
#  1. COPY of a 2 MiB worksheet and its 40 KiB format file from drive C to
#     drive D (two mounted host folders): DOSBox's own COPY (two commands,
#     for reference only: it runs natively inside the emulator, so no DOS
#     program comes near it), the floor, VARNHLP.EXE;
#  2. FINDFILES over a tree of 2,000 files (100 directories of 20): the
#     floor, VARNHLP.EXE;
# each at CYCLES_LOW (default "fixed 3000", about a 386SX-16, what DOSBox
# gives in real mode out of the box) and CYCLES_HIGH (default "fixed
# 300000"). At cycles=max DOSBox keeps re-tuning its speed, so the figures
# would wander from round to round. FINDFILES by the Linux build on the
# same tree follows, for reference.
# The DOS runs use the test build (build-dos/test), which is the real
# program but for its pauses, recorded instead of waited: the real pause
# waits on the 54.9 ms BIOS tick, so taking 2,000 ms off would leave up to
# a tick of error in each figure.
# Times inside DOSBox are taken on the host's clock: the batch file writes
# a marker file before and after each step and the figures are the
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
# Needs dosbox and nasm; builds the DOS programs and the Linux program.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dosbox-conf.sh
rounds=${ROUNDS:-7}
speeds=("${CYCLES_LOW:-fixed 3000}" "${CYCLES_HIGH:-fixed 300000}")
base=${BASE:-}
for tool in dosbox nasm; do
  command -v "$tool" >/dev/null || { echo "dosbox.sh: needs $tool" >&2; exit 1; }
done
bash scripts/build-dos.sh >/dev/null
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVARNEL_TESTS=OFF >/dev/null
cmake --build build-bench --target varnhlp -j "$(nproc)" >/dev/null
linux=$PWD/build-bench/bin/varnhlp

work=$(mktemp -d /tmp/varnel-dosbench-XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/y" "$work/c/DATA" "$work/d"
cp build-dos/test/VARNHLP.EXE "$work/y/"
nasm -f bin -o "$work/y/FLOOR.COM" bench/floor.asm
[ -z "$base" ] || cp "$base" "$work/y/BASE.EXE"
head -c 2M /dev/urandom >"$work/c/DATA/BUDGET.WK3"
head -c 40K /dev/urandom >"$work/c/DATA/BUDGET.FM3"
for i in $(seq -w 1 100); do
  mkdir -p "$work/c/TREE/D$i"
  for j in $(seq -w 1 20); do printf 'x%.0s' $(seq 1 $((10#$j))) >"$work/c/TREE/D$i/F$j.WK3"; done
done

# The contenders of each step, in the order they run in a round.
copiers=(DOSBOX FLOOR VARNHLP)
finders=(FLOOR VARNHLP)
[ -z "$base" ] || { copiers+=(BASE); finders+=(BASE); }

# One DOSBox start at one speed; the marker files and lists land in $1.
run_speed() {
  local out=$1 cycles=$2 n=0 r who
  rm -rf "$work/d"/* "$work/c"/*.LST "$work/c"/*.OK "$work/y"/M*.TXT
  for r in $(seq 1 "$rounds"); do for who in "${copiers[@]}"; do mkdir -p "$work/d/${who:0:2}$r"; done; done
  mark() { n=$((n + 1)); printf 'ECHO.> Y:\\M%03d.TXT\r\n' "$n"; }
  copy_step() {
    case $1 in
      DOSBOX) printf '%s\r\n' "COPY C:\\DATA\\BUDGET.WK3 D:\\${1:0:2}$2 > NUL" "COPY C:\\DATA\\BUDGET.FM3 D:\\${1:0:2}$2 > NUL" ;;
      FLOOR) printf '%s\r\n' "Y:\\FLOOR.COM C C:\\RF C:\\DATA D:\\${1:0:2}$2 BUDGET WK3 < NUL > NUL" ;;
      VARNHLP) printf '%s\r\n' "Y:\\VARNHLP.EXE X C C:\\RV C:\\DATA D:\\${1:0:2}$2 BUDGET WK3 < NUL > NUL" ;;
      BASE) printf '%s\r\n' "Y:\\BASE.EXE X C C:\\RB C:\\DATA D:\\${1:0:2}$2 BUDGET WK3 < NUL > NUL" ;;
    esac
  }
  find_step() {
    case $1 in
      FLOOR) printf '%s\r\n' 'Y:\FLOOR.COM F C:\FF C:\TREE WK3 < NUL > NUL' ;;
      VARNHLP) printf '%s\r\n' 'Y:\VARNHLP.EXE X F C:\FV C:\TREE WK3 1 < NUL > NUL' ;;
      BASE) printf '%s\r\n' 'Y:\BASE.EXE X F C:\FB C:\TREE WK3 1 < NUL > NUL' ;;
    esac
  }
  {
    printf '%s\r\n' '@echo off' "mount c $work/c > NUL" "mount d $work/d > NUL" 'C:'
    for r in $(seq 1 "$rounds"); do
      for who in "${copiers[@]}"; do mark; copy_step "$who" "$r"; mark; done
    done
    for r in $(seq 1 "$rounds"); do
      for who in "${finders[@]}"; do mark; find_step "$who"; mark; done
    done
  } >"$work/y/GO.BAT"
  headless_dosbox_conf "$work/y/DOSBOX.CNF" "$cycles"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 900 \
    dosbox -conf "$work/y/DOSBOX.CNF" -noconsole -c "mount y $work/y" -c "y:" -c "call GO.BAT" -c "exit" \
    >"$work/dosbox.log" 2>&1 ||
    { echo "dosbox.sh: DOSBox did not finish" >&2; cat "$work/dosbox.log" >&2; exit 1; }
  for who in "${copiers[@]}"; do
    for f in BUDGET.WK3 BUDGET.FM3; do
      cmp -s "$work/c/DATA/$f" "$work/d/${who:0:2}1/$f" || { echo "dosbox.sh: $who's copy of $f differs" >&2; exit 1; }
    done
  done
  local lines
  lines=$(tr -d '\r' <"$work/c/FV.LST" | wc -l)
  [ "$lines" -eq $((3 + 101 + 100 * 20)) ] || { echo "dosbox.sh: VARNHLP's list has $lines lines" >&2; exit 1; }
  cmp -s "$work/c/FV.LST" "$work/c/FF.LST" || { echo "dosbox.sh: the floor's list differs from VARNHLP's" >&2; exit 1; }
  [ -z "$base" ] || cmp -s "$work/c/FV.LST" "$work/c/FB.LST" || { echo "dosbox.sh: BASE's list differs" >&2; exit 1; }
  mkdir -p "$out"
  mv "$work/y"/M*.TXT "$out/"
}

# Milliseconds between markers a and b of a speed's run.
span() {
  awk -v a="$(stat -c %.6Y "$1/$(printf 'M%03d.TXT' "$2")")" \
      -v b="$(stat -c %.6Y "$1/$(printf 'M%03d.TXT' "$3")")" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'
}
# The times of contender k of a step (first marker pair at offset, each
# round of per contenders), one a line.
times() {  # dir offset per k
  local r
  for r in $(seq 0 $((rounds - 1))); do
    local m=$(($2 + 2 * ($3 * r + $4) + 1))
    span "$1" "$m" $((m + 1))
  done
}
stats() {  # median, least and most of the numbers on standard input
  sort -n | awk '{ v[NR] = $1 } END { printf "%8.1f ms  (%.1f to %.1f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
ratio() {  # the median of the rounds' ratios of two time lists
  paste "$1" "$2" | awk '{ print $1 / $2 }' | sort -n | awk '{ v[NR] = $1 } END { printf "%.2fx (%.2f to %.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

report_speed() {  # dir cycles
  local dir=$1 nc=${#copiers[@]} nf=${#finders[@]} k
  local findoff=$((2 * rounds * nc))
  for k in $(seq 0 $((nc - 1))); do times "$dir" 0 "$nc" "$k" >"$dir/copy.${copiers[$k]}"; done
  for k in $(seq 0 $((nf - 1))); do times "$dir" "$findoff" "$nf" "$k" >"$dir/find.${finders[$k]}"; done
  echo "DOSBox at cycles=$2, median of $rounds rounds (least to most):"
  echo " COPY of a 2 MiB worksheet and a 40 KiB format file, C: to D:"
  echo "  DOSBox COPY (two commands)   $(stats <"$dir/copy.DOSBOX")   for reference"
  echo "  floor                        $(stats <"$dir/copy.FLOOR")"
  echo "  VARNHLP.EXE                  $(stats <"$dir/copy.VARNHLP")   $(ratio "$dir/copy.VARNHLP" "$dir/copy.FLOOR") the floor"
  [ -z "$base" ] ||
    echo "  BASE                         $(stats <"$dir/copy.BASE")   $(ratio "$dir/copy.BASE" "$dir/copy.FLOOR") the floor"
  echo " FINDFILES over 2,000 files in 100 directories"
  echo "  floor                        $(stats <"$dir/find.FLOOR")"
  echo "  VARNHLP.EXE                  $(stats <"$dir/find.VARNHLP")   $(ratio "$dir/find.VARNHLP" "$dir/find.FLOOR") the floor"
  [ -z "$base" ] ||
    echo "  BASE                         $(stats <"$dir/find.BASE")   $(ratio "$dir/find.BASE" "$dir/find.FLOOR") the floor"
}

i=0
for cycles in "${speeds[@]}"; do
  run_speed "$work/speed$i" "$cycles"
  i=$((i + 1))
done

now_ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1000000 }'; }
linux_find=$(for r in $(seq 1 "$rounds"); do
  t0=$(now_ms)
  (cd "$work/c" && VARNEL_DRIVES="C=$work/c" "$linux" X F 'C:\RES' 'C:\TREE' WK3 1 </dev/null >/dev/null)
  t1=$(now_ms)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", b - a - 2000 }'
done | stats)

i=0
for cycles in "${speeds[@]}"; do
  report_speed "$work/speed$i" "$cycles"
  i=$((i + 1))
done
echo "FINDFILES by varnhlp on Linux, same tree (pause off): $linux_find"
echo "(host clock, from marker files written by the batch file; the list files of the floor and VARNHLP.EXE are the same)"
