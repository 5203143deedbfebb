#!/usr/bin/env bash
# Where the time of VARNHLP.EXE goes, against the floor, on FreeDOS under
# QEMU -icount (bench/freedos-machine.sh): a profile, not a test.
#
# For each step of bench/rounds.sh named (default: EMPTY COPYDIR DELDIR;
# EMPTY is one run here) the floor and the test build run once each under
# bench/count.asm, which counts the interrupts they call (INT 21h by
# function, INT 16h, INT 10h), between two time stamps (bench/tsc.asm:
# at shift=0 one nanosecond is one instruction). Then, in a boot of its
# own per step on fresh disks, VARNHLP's run is traced by QEMU (-d
# exec,nochain,in_asm, filtered to the program's code): every block it
# executes, with its number of instructions, mapped to the program's
# functions by nm. Instructions outside the program's code are DOS's,
# the BIOS's and the shell's.
#
#   bash bench/profile.sh [STEP...]
#   TOP=30 bash bench/profile.sh COPYDIR     more functions
#   PROGRAM=/elsewhere/VARNHLP.EXE ELF=/elsewhere/VARNHLP-test.elf
#                 another build (the ELF of the same link, for its symbols)
#   KEEP=1        keeps the work folder (its traces are large)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/rounds.sh
. bench/freedos-machine.sh
steps=("$@")
[ "${#steps[@]}" -gt 0 ] || steps=(EMPTY COPYDIR DELDIR)
bash scripts/build-dos.sh >/dev/null
program=${PROGRAM:-build-dos/test/VARNHLP.EXE}
elf=${ELF:-build-dos/VARNHLP-test.elf}
top=${TOP:-15}
rounds=1
empty_runs=1
base=

work=$(mktemp -d /tmp/varnel-profile-XXXXXX)
trap '[ -n "${KEEP:-}" ] && echo "profile.sh: kept $work" >&2 || rm -rf "$work"' EXIT
fd_setup "$work" || { echo "profile.sh: cannot run (above)" >&2; exit 1; }
make_fixtures "$work/fixtures" 1
nasm -f bin -o "$work/boot/BIN/FLOOR.COM" bench/floor.asm
nasm -f bin -o "$work/boot/BIN/TSC.COM" bench/tsc.asm
nasm -f bin -o "$work/boot/BIN/COUNT.COM" bench/count.asm
cp "$program" "$work/boot/BIN/VARNHLP.EXE"
cp "$work/fixtures/KD.TXT" "$work/fixtures/KX.TXT" "$work/boot/BIN/"
bin='C:\BIN\'

go() {  # warm who steps...: GO.BAT with their runs under COUNT between time
        # stamps, each step's runs after a run of each when warm is 1
  local warm=$1 who=$2 step
  shift 2
  {
    printf '%s\r\n' '@ECHO OFF' 'C:'
    for step in "$@"; do
      # One run of each first, on the fixtures of round 0, so that the
      # figures are of a machine that has run the step before (the shell's
      # and the kernel's buffers filled as in a benchmark's rounds).
      [ "$warm" = 0 ] || for w in $who; do run_line "$step" "$w" 0 NUL; done
      for w in $who; do
        printf 'C:\\BIN\\TSC.COM\r\n'
        run_line "$step" "$w" 1 NUL | sed 's/^/C:\\BIN\\COUNT.COM /'
        printf 'C:\\BIN\\TSC.COM\r\n'
      done
    done
    printf '%s\r\n' 'C:\BIN\POWEROFF.COM'
  } >"$work/boot/BIN/GO.BAT"
}

# The counting boot: every step, the floor and VARNHLP.
go 1 "FLOOR VARNHLP" "${steps[@]}"
fd_disks "$work" "$work/fixtures/c" "$work/fixtures/d"
cp --sparse=always "$work/C.IMG" "$work/C0.IMG"
cp --sparse=always "$work/D.IMG" "$work/D0.IMG"
fd_boot "$work" || { echo "profile.sh: the boot failed (above)" >&2; exit 1; }
tr -d '\r' <"$work/SERIAL.LOG" >"$work/counts.log"

# One tracing boot per step, VARNHLP's run only (its own instructions do
# not depend on what the kernel has in its buffers), on the disks as they
# were before the counting boot. The program's code segment is the one
# its first INT 21h came from in the counting boot.
code=$(python3 -c "
import subprocess, sys
for l in subprocess.run(['nm', sys.argv[1]], capture_output=True, text=True).stdout.splitlines():
    p = l.split()
    if len(p) == 3 and p[2] in ('__code_end', '__image_end'): print(int(p[0], 16)); break
" "$elf")
[ -n "$code" ] || code=65536
i=0
for step in "${steps[@]}"; do
  cs=$(python3 - "$work/counts.log" "$i" <<'PY'
import sys
runs = open(sys.argv[1]).read().split("CS ")
print(runs[2 * int(sys.argv[2]) + 2].split()[0])
PY
)
  go 0 VARNHLP "$step"
  cp --sparse=always "$work/C0.IMG" "$work/C.IMG"
  cp --sparse=always "$work/D0.IMG" "$work/D.IMG"
  MTOOLS_SKIP_CHECK=1 mcopy -o -i "$work/C.IMG@@32256" "$work/boot/BIN/GO.BAT" ::/BIN/GO.BAT
  lo=$((0x$cs * 16))
  fd_boot "$work" -d exec,nochain,in_asm -dfilter "$(printf '0x%x+0x%x' "$lo" "$((code + 0x100))")" \
    -D "$work/trace.$step.log" || { echo "profile.sh: the boot failed (above)" >&2; exit 1; }
  tr -d '\r' <"$work/SERIAL.LOG" >"$work/traced.$step.log"
  i=$((i + 1))
done

python3 - "$work" "$elf" "$top" "${steps[@]}" <<'PY'
import collections, re, subprocess, sys
work, elf, top, steps = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]

def runs(path):
    """(instructions, counts, cs) of each run in a serial log."""
    out, cur, stamps = [], {}, []
    for line in open(path):
        line = line.strip()
        if re.fullmatch(r"[0-9A-F]{16}", line):
            stamps.append(int(line, 16))
            if len(stamps) == 2:
                out.append([stamps[1] - stamps[0], cur])
                cur, stamps = {}, []
        elif re.fullmatch(r"(F[0-9A-F]{2}|total|INT16|INT10|CS) \w+", line):
            k, _, v = line.partition(" ")
            cur[k] = v
    return out

DOS = {"02": "char out", "08": "key", "0E": "set drive", "19": "get drive", "1A": "set DTA",
       "25": "set vector", "2E": "verify", "30": "version", "35": "get vector", "36": "free space",
       "39": "mkdir", "3A": "rmdir", "3B": "chdir", "3C": "create", "3D": "open", "3E": "close",
       "3F": "read", "40": "write", "41": "delete", "43": "attributes", "44": "ioctl", "47": "get cwd",
       "4C": "exit", "4E": "find first", "4F": "find next", "54": "get verify", "56": "rename",
       "57": "file time", "5A": "temp file", "5B": "create new", "60": "canonical name"}

syms = []
for line in subprocess.run(["nm", "-n", "-C", elf], capture_output=True, text=True).stdout.splitlines():
    p = line.split(" ", 2)
    if len(p) == 3 and p[1] in "tTwW":
        syms.append((int(p[0], 16), p[2]))
addrs = [a for a, _ in syms]
import bisect
def func(off):
    i = bisect.bisect_right(addrs, off) - 1
    return syms[i][1] if i >= 0 else "?"

counted = runs(work + "/counts.log")
for i, step in enumerate(steps):
    floor, mine = counted[2 * i], counted[2 * i + 1]
    print("== %s" % step)
    print("  instructions: VARNHLP %d, floor %d (%.2fx), %d more" %
          (mine[0], floor[0], mine[0] / floor[0], mine[0] - floor[0]))
    # the trace
    sizes, execs = {}, collections.Counter()
    cur = None
    trace = re.compile(r"^Trace \d+: \S+ \[([0-9a-f]+)/([0-9a-f]+)/")
    with open("%s/trace.%s.log" % (work, step), errors="replace") as f:
        for line in f:
            m = trace.match(line)
            if m:
                execs[(int(m.group(1), 16), int(m.group(2), 16))] += 1
                cur = None
                continue
            if line.startswith("IN:"):
                cur = "start"
                continue
            if cur is not None and line.startswith("0x"):
                pc = int(line.split(":")[0], 16)
                if cur == "start":
                    cur = pc
                    sizes[cur] = 0
                sizes[cur] += 1
            elif not line.strip():
                cur = None
    per = collections.Counter()
    own = 0
    for (base, pc), n in execs.items():
        k = n * sizes.get(pc, 1)
        own += k
        per[func(pc - base)] += k
    print("  VARNHLP's own code: %d instructions (%.0f %% of its run); DOS, BIOS and shell: %d" %
          (own, 100.0 * own / mine[0], mine[0] - own))
    print("  its own code by function (self):")
    for name, k in per.most_common(top):
        print("    %10d  %5.1f %%  %s" % (k, 100.0 * k / mine[0], name[:110]))
    keys = sorted(set(floor[1]) | set(mine[1]))
    print("  calls            VARNHLP     floor")
    for k in keys:
        if k in ("CS", "total"):
            continue
        label = k
        if k.startswith("F"):
            label = "21h %s %s" % (k[1:], DOS.get(k[1:], ""))
        print("    %-22s %7s %9s" % (label, mine[1].get(k, "0"), floor[1].get(k, "0")))
    print("    %-22s %7s %9s" % ("INT 21h in all", mine[1].get("total", "0"), floor[1].get("total", "0")))
PY
