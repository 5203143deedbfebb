#!/usr/bin/env bash
# COPY of a large worksheet with its format file from drive C to drive D,
# timed warm, against cp --preserve=timestamps of the same two files
# followed by sync of the copies (VARNHLP flushes every file it closes
# while the verify flag is on, so both sides end with the data on disk).
#
#   bench/copy.sh                 100 MiB worksheet, 200 KiB format file, 7 rounds
#   SIZE_MIB=20 ROUNDS=3 bench/copy.sh
#   BENCH_DIR=/somewhere bench/copy.sh   (default /tmp)
#
# The program's figure is its wall time less the fixed 2,000 ms pause
# before it ends. Prints the median of each side and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-7}
size_mib=${SIZE_MIB:-100}
base=${BENCH_DIR:-/tmp}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVARNEL_TESTS=OFF >/dev/null
cmake --build build-bench --target varnhlp -j "$(nproc)" >/dev/null
bin=$PWD/build-bench/bin/varnhlp

work=$(mktemp -d "$base/varnel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/DATA" "$work/d/SAVE" "$work/d/CP"
head -c "${size_mib}M" /dev/urandom >"$work/c/DATA/BUDGET.WK3"
head -c 200K /dev/urandom >"$work/c/DATA/BUDGET.FM3"
touch -d '1994-06-30 17:45:10' "$work/c/DATA/BUDGET.WK3" "$work/c/DATA/BUDGET.FM3"
cat "$work/c/DATA/BUDGET.WK3" "$work/c/DATA/BUDGET.FM3" >/dev/null   # warm the sources
sync

now_ms() { date +%s%N | awk '{ printf "%.3f", $1 / 1000000 }'; }

run_varnhlp() {
  rm -f "$work/d/SAVE/"*
  sync
  local t0 t1
  t0=$(now_ms)
  (cd "$work/c" && VARNEL_DRIVES="C=$work/c;D=$work/d" "$bin" X C 'C:\RES' 'C:\DATA' 'D:\SAVE' BUDGET WK3 \
     </dev/null >/dev/null)
  t1=$(now_ms)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", b - a - 2000 }'
}

run_cp() {
  rm -f "$work/d/CP/"*
  sync
  local t0 t1
  t0=$(now_ms)
  cp --preserve=timestamps "$work/c/DATA/BUDGET.WK3" "$work/c/DATA/BUDGET.FM3" "$work/d/CP/"
  sync "$work/d/CP/BUDGET.WK3" "$work/d/CP/BUDGET.FM3"
  t1=$(now_ms)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", b - a }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One untimed run of each, and a check that the program's copies are right.
run_varnhlp >/dev/null
run_cp >/dev/null
for f in BUDGET.WK3 BUDGET.FM3; do
  cmp -s "$work/c/DATA/$f" "$work/d/SAVE/$f" || { echo "copy of $f differs from its source" >&2; exit 1; }
  [ "$(stat -c %Y "$work/c/DATA/$f")" = "$(stat -c %Y "$work/d/SAVE/$f")" ] || { echo "copy of $f lost its time" >&2; exit 1; }
done
grep -q '^COPY procedure completed successfully' "$work/c/RES.OK" || { echo "no completion file" >&2; exit 1; }

prog=() cpt=()
for ((i = 0; i < rounds; i++)); do
  if ((i % 2)); then
    cpt+=("$(run_cp)"); prog+=("$(run_varnhlp)")
  else
    prog+=("$(run_varnhlp)"); cpt+=("$(run_cp)")
  fi
done

pm=$(printf '%s\n' "${prog[@]}" | median)
cm=$(printf '%s\n' "${cpt[@]}" | median)
echo "COPY of a ${size_mib} MiB worksheet + 200 KiB format file, C: to D: under $base, $rounds rounds (ms)"
echo "  varnhlp (less the 2,000 ms pause): ${prog[*]}"
echo "  cp --preserve=timestamps + sync:   ${cpt[*]}"
awk -v p="$pm" -v c="$cm" 'BEGIN { printf "  median varnhlp %.1f ms, median cp %.1f ms, ratio %.2f (target <= 1.50)\n", p, c, p / c }'
