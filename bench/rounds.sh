# Sourced by bench/dosbox.sh and bench/freedos.sh: the runs both machines
# time, the batch file that times them, the checks of their results and
# the figures. Not a test: it prints figures.
#
# Each step has its contenders: the floor (bench/floor.asm, FLOOR.COM),
# VARNHLP.EXE (the test build) and, when BASE is given, BASE.EXE (another
# build of the test program, a build before a change), plus DOSBox's own
# COPY for reference on that machine. The steps:
#   COPY     a 2 MiB worksheet and its 40 KiB format file, C: to D:
#   FIND     FINDFILES over 2,000 files in 100 directories
#   EMPTY    FINDFILES of an empty directory: start-up and end, nearly;
#            20 runs one after the other in each timed round, as one figure
#            (one run is near the resolution of DOSBox's timing)
#   COPYDIR  200 worksheets of 3,000 bytes in the source, the 100 the menu
#            offers all copied (A and N ten times, then E, the list file)
#   DELDIR   a directory of 500 files: 29 pauses, Y
# Each contender works in a directory of its own, \WF, \WV or \WB on
# both drives (its list and completion files, its copies, the
# directories it deletes), next to each other in the root, and its rounds
# in the same places inside it: a real DOS looks a name up entry by entry,
# so a contender whose directories came later in the root would pay for
# the others'. Round 0 is the check round: every contender's screen goes to a file and
# is compared with VARNHLP's (the test build's records taken out, the
# contender's own paths made VARNHLP's), and so are the list files and
# completion files. Rounds 1 to ROUNDS are timed, their screens to NUL.
# Within a round the contenders of a step run one after the other, so a
# ratio is the median of the rounds' own ratios (paired).

bench_steps=(COPY FIND EMPTY COPYDIR DELDIR)
empty_runs=20

# The contenders of a step; DOSBOX only on DOSBox.
contenders() {  # step
  local list=()
  [ "$1" != COPY ] || [ -z "${bench_dosbox_copy:-}" ] || list+=(DOSBOX)
  list+=(FLOOR VARNHLP)
  [ -z "${base:-}" ] || list+=(BASE)
  echo "${list[@]}"
}
tag() { echo "${1:0:1}"; }            # F, V, B, D(OSBOX)
step_letter() {                        # the letter of a step in file names
  case $1 in COPY) echo C ;; FIND) echo F ;; EMPTY) echo E ;; COPYDIR) echo D ;; DELDIR) echo X ;; esac
}

# The fixtures, in a host folder for each drive: $1/c and $1/d.
make_fixtures() {  # root rounds
  python3 - "$1" "$2" <<'PY'
import os, sys
root, rounds = sys.argv[1], int(sys.argv[2])
c, d = os.path.join(root, "c"), os.path.join(root, "d")
def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
write(os.path.join(c, "DATA", "BUDGET.WK3"), os.urandom(2 << 20))
write(os.path.join(c, "DATA", "BUDGET.FM3"), os.urandom(40 << 10))
for i in range(1, 101):
    for j in range(1, 21):
        write(os.path.join(c, "TREE", "D%03d" % i, "F%02d.WK3" % j), b"x" * j)
os.makedirs(os.path.join(c, "EMPTY"), exist_ok=True)
for i in range(1, 201):
    write(os.path.join(c, "SRC", "S%03d.WK3" % i), b"%03d" % i * 1000)
for who in "FVB":
    for r in range(0, rounds + 1):
        os.makedirs(os.path.join(d, "W" + who, "D%d" % r), exist_ok=True)
        for i in range(1, 501):
            write(os.path.join(c, "W" + who, "X%d" % r, "F%03d.DAT" % i), b"%d" % i)
for who in "DFVB":
    for r in range(0, rounds + 1):
        os.makedirs(os.path.join(d, "W" + who, "C%d" % r), exist_ok=True)
PY
  # The answers: COPYDIR's lines, DELDIR's 29 keys at its pauses and Y.
  printf 'A\rN\rA\rN\rA\rN\rA\rN\rA\rN\rA\rN\rA\rN\rA\rN\rA\rN\rA\rN\rE\r' >"$1/KD.TXT"
  { for i in $(seq 1 29); do printf '\r'; done; printf 'Y'; } >"$1/KX.TXT"
}

# The batch line of one contender's run of a step in a round; $bin is
# the drive and directory of the programs, $3 where the screen goes.
run_line() {  # step who round screen
  local t p prog
  t=$(tag "$2")
  case $2 in
    FLOOR) prog="${bin}FLOOR.COM" ;;
    VARNHLP) prog="${bin}VARNHLP.EXE X" ;;
    BASE) prog="${bin}BASE.EXE X" ;;
  esac
  case $1 in
    COPY)
      if [ "$2" = DOSBOX ]; then
        printf '%s\r\n' "COPY C:\\DATA\\BUDGET.WK3 D:\\W$t\\C$3 > NUL" "COPY C:\\DATA\\BUDGET.FM3 D:\\W$t\\C$3 > NUL"
        return
      fi
      printf '%s\r\n' "$prog C C:\\W$t\\C C:\\DATA D:\\W$t\\C$3 BUDGET WK3 < NUL > $4" ;;
    FIND|EMPTY)
      local dir=TREE one=" 1" times=1 i
      [ "$1" = EMPTY ] && dir=EMPTY && [ "$3" != 0 ] && times=$empty_runs
      [ "$2" = FLOOR ] && one=
      for i in $(seq 1 "$times"); do
        printf '%s\r\n' "$prog F C:\\W$t\\$(step_letter "$1") C:\\$dir WK3$one < NUL > $4"
      done ;;
    COPYDIR)
      printf '%s\r\n' "$prog D C:\\W$t\\D C:\\SRC D:\\W$t\\D$3 WK3 A < ${bin}KD.TXT > $4" ;;
    DELDIR)
      local word=DELDIR
      [ "$2" = FLOOR ] && word=X
      printf '%s\r\n' "$prog $word C:\\W$t\\X C:\\W$t\\X$3 < ${bin}KX.TXT > $4" ;;
  esac
}

# The batch file's lines for the rounds (markers by mark_line N), and the
# manifest: one line "step who round" per timed run, in marker order.
batch_rounds() {  # manifest
  local n=0 step who r
  : >"$1"
  for step in "${bench_steps[@]}"; do
    for who in $(contenders "$step"); do
      [ "$who" = DOSBOX ] && continue
      run_line "$step" "$who" 0 "${bin}S$(step_letter "$step")$(tag "$who").TXT"
    done
    for r in $(seq 1 "$rounds"); do
      for who in $(contenders "$step"); do
        n=$((n + 1)); mark_line "$n"
        run_line "$step" "$who" "$r" NUL
        n=$((n + 1)); mark_line "$n"
        echo "$step $who $r" >>"$1"
      done
    done
  done
}

# The results of round 0, in host folders ($1: the programs' folder with
# the screens, $2: drive C, $3: drive D): the same screens, list files,
# completion files and copies as VARNHLP's, or the reason on standard
# error and status 1.
check_results() {  # ydir cdir ddir
  local y=$1 c=$2 d=$3 step who s t f
  for f in BUDGET.WK3 BUDGET.FM3; do
    for who in $(contenders COPY); do
      cmp -s "$c/DATA/$f" "$d/W$(tag "$who")/C1/$f" || { echo "$who's copy of $f differs" >&2; return 1; }
    done
  done
  for step in "${bench_steps[@]}"; do
    s=$(step_letter "$step")
    for who in $(contenders "$step"); do
      t=$(tag "$who")
      [ "$who" = DOSBOX ] || [ "$who" = VARNHLP ] && continue
      python3 - "$y/S${s}V.TXT" "$y/S$s$t.TXT" "$t" <<'PY' || { echo "$step: $who's screen differs from VARNHLP's" >&2; return 1; }
import re, sys
def screen(path, who):
    data = open(path, "rb").read()
    data = re.sub(rb"\x01[^\x02]*\x02", b"", data)   # the test build's records
    data = data.replace(b"\\W%s\\" % who.encode(), b"\\WV\\")
    return data
sys.exit(0 if screen(sys.argv[1], "V") == screen(sys.argv[2], sys.argv[3]) and screen(sys.argv[1], "V") else 1)
PY
      for f in LST OK; do
        [ -e "$c/WV/$s.$f" ] || [ -e "$c/W$t/$s.$f" ] || continue
        cmp -s "$c/WV/$s.$f" "$c/W$t/$s.$f" || { echo "$step: $who's W$t\\$s.$f differs from VARNHLP's" >&2; return 1; }
      done
    done
  done
  [ "$(tr -d '\r' <"$c/WV/F.LST" | wc -l)" -eq $((3 + 101 + 100 * 20)) ] || { echo "FINDFILES: VARNHLP's list is short" >&2; return 1; }
  [ "$(ls "$d/WV/D0" | wc -l)" -eq 100 ] || { echo "COPYDIR: VARNHLP did not copy 100 files" >&2; return 1; }
  [ ! -e "$c/WV/X0" ] || { echo "DELDIR: VARNHLP left its directory" >&2; return 1; }
}

# The figures of one machine: $1 holds one file per step and contender
# (its times in ms, one a line, in round order).
stats() {  # median, least and most of the numbers on standard input
  sort -n | awk '{ v[NR] = $1 } END { printf "%9.1f ms (%.1f to %.1f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
ratio() {  # the median of the rounds' ratios of two time lists
  paste "$1" "$2" | awk '{ print $1 / $2 }' | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.3fx (%.3f to %.3f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
describe() {
  case $1 in
    COPY) echo "COPY, 2 MiB worksheet + 40 KiB format file, C: to D:" ;;
    FIND) echo "FINDFILES, 2,000 files in 100 directories" ;;
    EMPTY) echo "FINDFILES of an empty directory (start-up and end), $empty_runs runs" ;;
    COPYDIR) echo "COPYDIR, 100 of 200 worksheets copied (A, N x10, E, list file)" ;;
    DELDIR) echo "DELDIR, 500 files, 29 pauses, Y" ;;
  esac
}
report() {  # dir title
  local step who
  echo "$2, median of $rounds rounds (least to most); ratio: the median of the rounds' own"
  for step in "${bench_steps[@]}"; do
    echo " $(describe "$step")"
    for who in $(contenders "$step"); do
      printf '  %-9s %s' "$who" "$(stats <"$1/$step.$who")"
      case $who in
        DOSBOX) printf '   for reference' ;;
        VARNHLP|BASE) printf '   %s the floor' "$(ratio "$1/$step.$who" "$1/$step.FLOOR")" ;;
      esac
      echo
    done
  done
}
# One line of ratios, VARNHLP against the floor, for the summary.
summary_line() {  # dir label
  local step line="$2:"
  for step in "${bench_steps[@]}"; do
    line="$line $step $(ratio "$1/$step.VARNHLP" "$1/$step.FLOOR" | cut -d' ' -f1)"
  done
  echo "$line"
}
