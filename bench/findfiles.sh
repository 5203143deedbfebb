#!/usr/bin/env bash
# FINDFILES benchmark: processor time (user + system) of a whole-tree search
# for .WK3 files by varnhlp, against find -printf and bfs (when installed)
# doing the same listing, and the peak resident memory of varnhlp on a
# large and a small tree. Prints figures; it is not a test.
#
#   bash bench/findfiles.sh [ROUNDS]      (default 7 rounds, after a warm-up)
#
# BENCH_FILES / BENCH_DIRS size the large tree (default 100000 / 5000).
# BASE=/elsewhere/varnhlp times another build beside this one in the same
# rounds (a build before a change). BENCH_TREES=DIR keeps the generated
# trees in DIR and takes them from there when they are there already.
# The contenders run interleaved, round after round, so that all of them
# see the same machine; each ratio is the median of the rounds' own.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
files=${BENCH_FILES:-100000}
dirs=${BENCH_DIRS:-5000}

# Its own build directory, the program as shipped (no tests needed).
cmake -S . -B build-bench -DVARNEL_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target varnhlp >/dev/null
bin="$PWD/build-bench/bin/varnhlp"
timer=/usr/bin/time
[ -x "$timer" ] || { echo "needs GNU time at $timer (apt-get install time)"; exit 1; }

work=$(mktemp -d /tmp/varnel-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$bin" "$work" "$rounds" "$files" "$dirs" "$timer" "${BASE:-}" "${BENCH_TREES:-}" <<'PY'
import os, random, shutil, statistics, string, subprocess, sys

binary, work, rounds, nfiles, ndirs, timer = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
base, trees = sys.argv[7], sys.argv[8]
EXTS = ["WK1", "FM3", "FMT", "TXT", "DOC", "DAT", "BAK", "PRN", "ALL"]

def make_tree(root, nfiles, ndirs, seed):
    """About nfiles files in ndirs directories, depth at most 6, upper-case
    8.3 names, about 10% of them .WK3."""
    rnd = random.Random(seed)
    os.makedirs(root)
    letters = string.ascii_uppercase + string.digits
    def name(n):
        return rnd.choice(string.ascii_uppercase) + "".join(rnd.choice(letters) for _ in range(n - 1))
    nodes = [(root, 0)]          # (path, depth)
    children = {root: set()}
    while len(nodes) < ndirs:
        parent, depth = rnd.choice(nodes)
        if depth >= 6:
            continue
        n = name(rnd.randint(3, 8))
        if n in children[parent]:
            continue
        children[parent].add(n)
        path = os.path.join(parent, n)
        os.mkdir(path)
        nodes.append((path, depth + 1))
        children[path] = set()
    wk3 = 0
    for _ in range(nfiles):
        d, _depth = rnd.choice(nodes)
        while True:
            ext = "WK3" if rnd.random() < 0.10 else rnd.choice(EXTS)
            n = name(rnd.randint(3, 8)) + "." + ext
            if n not in children[d]:
                break
        children[d].add(n)
        with open(os.path.join(d, n), "wb") as f:
            f.write(b"x" * rnd.randint(0, 64))
        wk3 += ext == "WK3"
    maxdepth = max(depth for _p, depth in nodes)
    return len(nodes), wk3, maxdepth

def run(argv, env=None, stdout=subprocess.DEVNULL, cwd=None):
    """Runs one command; returns its user + system seconds (and keeps
    the two apart in last_split)."""
    global last_split
    p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                         env=env, cwd=cwd)
    _pid, status, ru = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    if p.returncode != 0:
        sys.exit("%s failed (%d): %s" % (argv[0], p.returncode, err))
    last_split = (ru.ru_utime, ru.ru_stime)
    return ru.ru_utime + ru.ru_stime

def peak_rss(argv, env):
    """Peak resident memory in KiB, measured by GNU time: the child's own
    figure from this process would include this interpreter's memory
    from before the exec."""
    out = os.path.join(work, "rss.txt")
    run([timer, "-f", "%M", "-o", out] + argv, env, cwd=work)
    with open(out) as f:
        return int(f.read().split()[-1])

def varnhlp_cmd(tree, out, program=binary):
    env = dict(os.environ, VARNEL_DRIVES="C=%s;D=%s" % (tree, out))
    return [program, "X", "F", "D:\\RES", "C:", "WK3", "1"], env

place = os.path.join(trees, "%d-%d" % (nfiles, ndirs)) if trees else work
big = os.path.join(place, "big")
small = os.path.join(place, "small")
out = os.path.join(work, "out")
os.makedirs(out)
if os.path.isdir(big) and os.path.isdir(small):
    print("trees of %d files in %d directories taken from %s" % (nfiles, ndirs, place))
else:
    for t in (big, small):
        shutil.rmtree(t, ignore_errors=True)
    print("generating %d files in %d directories ..." % (nfiles, ndirs), flush=True)
    nd, nwk3, depth = make_tree(big, nfiles, ndirs, 1)
    print("large tree: %d directories (depth %d), %d files, %d of them .WK3" % (nd, depth, nfiles, nwk3))
    snd, swk3, _ = make_tree(small, nfiles // 10, max(1, ndirs // 10), 2)
    print("small tree: %d directories, %d files, %d of them .WK3" % (snd, nfiles // 10, swk3))

fmt = "%h %f %TY-%Tm-%Td %TH:%TM %s\n"
contenders = []
argv, env = varnhlp_cmd(big, out)
contenders.append(("varnhlp", argv, env, None))
if base:
    argv, env = varnhlp_cmd(big, out, base)
    contenders.append(("base", argv, env, None))
contenders.append(("find", ["find", big, "-name", "*.WK3", "-printf", fmt], None, os.path.join(out, "find.txt")))
bfs = shutil.which("bfs")
if bfs:
    contenders.append(("bfs", [bfs, big, "-name", "*.WK3", "-printf", fmt], None, os.path.join(out, "bfs.txt")))
else:
    print("bfs not installed: no comparison with it")

def once(argv, env, outfile):
    if outfile:
        with open(outfile, "wb") as f:
            return run(argv, env, stdout=f)
    return run(argv, env, cwd=work)

# Warm-up (page cache, dentries), then the rounds, interleaved so that all
# contenders see the same machine.
for _name, argv, env, outfile in contenders:
    once(argv, env, outfile)
cpu = {name: [] for name, *_ in contenders}
split = {name: [] for name, *_ in contenders}
for _ in range(rounds):
    for name, argv, env, outfile in contenders:
        cpu[name].append(once(argv, env, outfile))
        split[name].append(last_split)

# The listings agree on the number of files.
with open(os.path.join(out, "RES.LST"), "rb") as f:
    lines = f.read().split(b"\r\n")[3:-1]
listed = sum(1 for l in lines if len(l) >= 112)
with open(os.path.join(out, "find.txt"), "rb") as f:
    found = f.read().count(b"\n")
print("files listed: varnhlp %d, find %d" % (listed, found))

argv, env = varnhlp_cmd(big, out)
rss = [peak_rss(argv, env) for _ in range(3)]
argv, env = varnhlp_cmd(small, out)
small_rss = [peak_rss(argv, env) for _ in range(3)]

print()
print("processor time, user + system, median of %d warm rounds:" % rounds)
med = {name: statistics.median(v) for name, v in cpu.items()}
for name, v in cpu.items():
    user = statistics.median(u for u, _s in split[name])
    system = statistics.median(s for _u, s in split[name])
    print("  %-8s %7.1f ms   (min %.1f, max %.1f; user %.1f, system %.1f)" %
          (name, med[name] * 1000, min(v) * 1000, max(v) * 1000, user * 1000, system * 1000))
for mine in [n for n in ("varnhlp", "base") if n in cpu]:
    for name in med:
        if name in ("varnhlp", "base"):
            continue
        r = sorted(a / b for a, b in zip(cpu[mine], cpu[name]))
        print("  ratio %-7s / %-5s %.2f   (rounds %.2f to %.2f)" % (mine, name, statistics.median(r), r[0], r[-1]))
print("peak resident memory of varnhlp: large tree %.1f MiB, small tree %.1f MiB" %
      (statistics.median(rss) / 1024, statistics.median(small_rss) / 1024))
PY
