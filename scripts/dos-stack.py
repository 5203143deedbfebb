#!/usr/bin/env python3
"""The stack a DOS program needs, from the call graphs that g++ writes with
-fstack-usage -fcallgraph-info=su (one .ci file per object).

Each function's frame (return address and pushed arguments included) is
summed along every call chain from the program's entry, DosStart. On top
of the deepest one come the Ctrl-C handler's own chain (DOS calls it from
inside any DOS call) and a fixed allowance for what DOS, the BIOS and
hardware interrupts push on the program's stack.

Str::substr calls itself once when its source is its own text. The only
other recursion is the FINDFILES walk (SearchTree and
SearchSubdirectories call each other once per directory level); its depth
is bounded by the 79-character directory text: each level adds at least
two characters (a name and a backslash) to the three of "C:\\". Any other
recursion, or a frame of unbounded size, fails the build.

  dos-stack.py --need CI...                  bytes the link must leave for the stack
  dos-stack.py --report NAME EXE ELF CI...   sizes and headroom, printed
"""
import os
import re
import subprocess
import sys

HEADROOM = 12288         # the stack the program gets above the deepest chain
LIMIT = 0xFFF0           # the highest stack top a data segment allows (platform/dos16/com.ld)
ALLOWANCE = 512          # DOS, BIOS and hardware interrupts on our stack
EXE_HEADER = 512         # scripts/dos-exe.py
# Functions written in assembler: the stack each takes, return address,
# saved registers and the INT 21h frame included.
ASM = {"DosCall": 24 + 6, "TakeBreakKeys": 14 + 6, "memcpy": 12, "memmove": 12, "memset": 12, "memcmp": 12}
# Calls through a function pointer, which the call graphs show only as
# "__indirect_call": the functions each caller may reach that way (the
# steps of the end of a run that the start registers, and the screen the
# test build's records go to).
INDIRECT = {
    "_Z10EndOnBreak10BreakShown": ["_Z12EndBreakCameh", "_Z14EndDiscardCopyh", "_Z12EndShowBreakh"],
    "_Z11ProgramExith": ["_Z8EndFlushh", "_Z9EndRecordh"],
    "_Z12DosTerminateh": ["_Z11EndHandlersh"],
    # The real build's pause flushes; the test build's hands its record to
    # the screen.
    "_Z8ConPauset": ["_Z8EndFlushh", "_Z9ScreenPutPKct"],
    "_Z9EndRecordh": ["_Z9ScreenPutPKct"],
}
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def dir_text_limit():
    # The walk's directory text is at most the longest path DOS takes.
    text = open(os.path.join(ROOT, "platform", "dos.h")).read()
    return int(re.search(r"DOS_MAX_PATH\s*=\s*(\d+)", text).group(1))


def walk_levels():
    return (dir_text_limit() - 3) // 2 + 1


# The walk's functions, found by name in load(): they are file-local, so
# the compiler may clone them (".constprop.0") or fold one into the other.
WALK = set()
WALK_RE = re.compile(r"(10SearchTree|20SearchSubdirectories)E?R3Str")
# Functions that call themselves a known number of times at most.
# Str::substr of itself copies its source and calls itself once.
SELF = {"_ZN3Str6substrERKS_hh": 2}

node_re = re.compile(r'^node: \{ title: "([^"]*)" label: "([^"]*)"')
edge_re = re.compile(r'^edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"')
size_re = re.compile(r"\\n(\d+) bytes \(([a-z,]+)\)")


def load(cis):
    frames, names, edges = {}, {}, {}
    for ci in cis:
        for line in open(ci):
            m = node_re.match(line)
            if m:
                title, label = m.groups()
                s = size_re.search(label)
                if s:
                    if "bounded" not in s.group(2) and s.group(2) != "static":
                        sys.exit("dos-stack: %s has a frame of unbounded size" % label.split("\\n")[0])
                    frames[title] = int(s.group(1))
                    names[title] = label.split("\\n")[0]
                continue
            m = edge_re.match(line)
            if m:
                source, target = m.groups()
                if target == "__indirect_call":
                    known = [v for k, v in INDIRECT.items() if source == k or source.endswith(":" + k)]
                    if not known:
                        sys.exit("dos-stack: %s calls through a pointer that INDIRECT does not name" % source)
                    edges.setdefault(source, set()).update(known[0])
                    continue
                edges.setdefault(source, set()).add(target)
    for name, size in ASM.items():
        frames.setdefault(name, size)
        names.setdefault(name, name)
    WALK.update(t for t in frames if WALK_RE.search(t))
    if "_Z9FindFilesv" in frames and not WALK:
        sys.exit("dos-stack: the FINDFILES walk (SearchTree) is not in the call graphs")
    return frames, names, edges


def deepest(entry, frames, names, edges):
    """(bytes, chain) of the deepest chain from entry."""
    memo, active = {}, set()
    levels = walk_levels()

    def frame(f):
        if f not in frames:
            sys.exit("dos-stack: no stack figure for %s (called, but not built with -fstack-usage)" % f)
        return frames[f]

    def go(f):
        if f in memo:
            return memo[f]
        if f in active:
            if f in WALK:
                return (0, [])  # counted by the walk below
            sys.exit("dos-stack: recursion through %s, with no known bound" % names.get(f, f))
        active.add(f)
        best = (0, [])
        extra = frame(f) * (SELF[f] - 1) if f in SELF else 0
        for g in edges.get(f, ()):
            if g == f and f in SELF:
                continue
            if g in WALK and f not in WALK:
                # Entering the walk: every level holds one frame of each.
                per_level = sum(frame(w) for w in WALK)
                inner = max((go(h) for w in WALK for h in edges.get(w, ()) if h not in WALK),
                            default=(0, []))
                cost = (per_level * levels + inner[0],
                        ["%s and %s, %d levels" % (names.get(g), "its subdirectories", levels)] + inner[1])
            else:
                cost = go(g)
            if cost[0] > best[0]:
                best = cost
        active.discard(f)
        result = (frame(f) + extra + best[0], [names.get(f, f)] + best[1])
        memo[f] = result
        return result

    return go(entry)


def reach(entry, target, frames, edges):
    """The deepest way from entry down to target: the frames above it."""
    memo = {}

    def go(f, active):
        if f == target:
            return 0
        if f in memo:
            return memo[f]
        best = None
        for g in edges.get(f, ()):
            if g in active:
                continue
            r = go(g, active | {g})
            if r is not None and (best is None or r > best):
                best = r
        memo[f] = None if best is None else frames.get(f, 0) + best
        return memo[f]

    return go(entry, {entry})


def need(cis):
    frames, names, edges = load(cis)
    main = deepest("DosStart", frames, names, edges)
    brk = deepest("OnDosBreak", frames, names, edges)
    return main, brk, frames, names, edges


def symbol(elf, name):
    out = subprocess.run(["nm", elf], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == name:
            return int(parts[0], 16)
    sys.exit("dos-stack: no symbol %s in %s" % (name, elf))


def main():
    if sys.argv[1] == "--need":
        m, b, *_ = need(sys.argv[2:])
        print(m[0] + b[0] + ALLOWANCE + HEADROOM)
        return
    name, exe, elf = sys.argv[2:5]
    m, b, frames, names, edges = need(sys.argv[5:])
    chain = m[0] + b[0] + ALLOWANCE
    code = symbol(elf, "__code_end")
    data_start = symbol(elf, "__psp_copy")
    image_end = symbol(elf, "__image_end")
    bss_end = symbol(elf, "__bss_end")
    image = os.path.getsize(exe)
    data = image_end - data_start
    bss = bss_end - image_end
    cleared = bss_end - symbol(elf, "__bss_start")   # the rest is UNCLEARED
    top = symbol(elf, "__stack_top")
    stack = top - bss_end
    print("%s: image %d bytes (EXE header %d, code %d, data %d) + BSS %d (%d cleared at the start); data segment %d of "
          "65536 bytes used (%.1f KiB; target 48 KiB)" % (name, image, EXE_HEADER, code, data, bss, cleared, bss_end,
                                                        bss_end / 1024.0))
    print("%s: stack %d bytes; deepest chain %d (%d + Ctrl-C handler %d + interrupts %d); headroom %d bytes; "
          "the data segment has %d bytes more room to grow; memory needed %d KiB" %
          (name, stack, chain, m[0], b[0], ALLOWANCE, stack - chain, LIMIT - top, symbol(elf, "__memory_kib")))
    print("%s: deepest chain: %s" % (name, " > ".join(m[1])))
    for op in ("_Z9FindFilesv", "_Z13CopyDirectoryv"):
        if op in frames:
            d = deepest(op, frames, names, edges)
            above = reach("DosStart", op, frames, edges) or 0
            print("%s: %s takes %d bytes of stack (%d from the start of the program)" %
                  (name, names[op], d[0], above + d[0]))
    for what, used in (("code", code), ("data segment", bss_end)):
        if used > 48 * 1024:
            print("%s: warning: %s above the 48 KiB target" % (name, what))

main()
