#!/usr/bin/env python3
"""The calls between the rooms of the platform layer, from the compiler's
call graphs (-fcallgraph-info), and any call that goes back up.

A room is one file. Each group of rooms is ordered, and a room calls only
the rooms above it in its group:
  shared  the pieces every target shares (platform/*.cpp), in SHARED_ORDER
  host    the Linux layer, in the order of the room map in
          platform/host/layer.h
  dos16   the DOS layer, in the order of the room map in
          platform/dos16/dos16.h
Rooms given on one line ("testbuild.cpp ... or real.cpp") are linked one
at a time and stand at the same height. The rooms a map names "beside
them" stand below all the others, each on its own in the order named.

Between the shared pieces and a target, calls go both ways by design, but
only through the contract: the services of dos.h, target.h (what each
target supplies and what the shared part gives back) and str.h. A call
between them through anything else is reported too.

  rooms.py [--list] GROUP=CI-FILE... ...
The call graphs of each group's rooms, as made by the compiler. With
--list every call between two rooms is listed, not only the upward ones.
Exit status 1 when any call goes back up.
"""
import os
import re
import sys
from collections import defaultdict

# The shared pieces, from the string type at the top down to the copy,
# which reports its fatal errors; the fatal report discards what the guard
# holds.
SHARED_ORDER = [["str.cpp"], ["names.cpp"], ["tail.cpp"], ["console.cpp"], ["guard.cpp"], ["fatal.cpp"],
                ["copy.cpp"]]
CONTRACT = ("platform/dos.h", "platform/target.h", "platform/str.h")

NODE = re.compile(r'node: \{ title: "([^"]+)" label: "((?:[^"\\]|\\.)*)"( shape : ellipse)? \}')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)" label: "([^"]*)" \}')


def room_map(header):
    """The rooms of a header's map: a list of heights, each a list of files."""
    order, beside, in_map, after = [], [], False, False
    for line in open(header):
        if not line.startswith("//"):
            if in_map:
                break
            continue
        text = line[2:].rstrip("\n")
        if "calls only" in text and "above it" in text:
            in_map = True
            continue
        if not in_map:
            continue
        m = re.match(r"^   (\S+\.(?:cpp|S))\b", text)
        alt = re.match(r"^     or (\S+\.(?:cpp|S))\b", text)
        if after or re.match(r"^ ?Beside them", text):
            after = True
            beside += re.findall(r"(\w+\.(?:cpp|S))", text)
        elif alt and order:
            order[-1].append(alt.group(1))
        elif m:
            order.append([m.group(1)])
            more = re.match(r"^\s+or (\S+\.(?:cpp|S))", text[len(m.group(0)):])
            if more:
                order[-1].append(more.group(1))
        else:
            # A description's continuation may name the alternative.
            more = re.match(r"^\s+or (\S+\.(?:cpp|S))", text)
            if more and order:
                order[-1].append(more.group(1))
    return order, beside


def label_parts(label):
    parts = label.split("\\n")
    name = parts[0]
    where = parts[1] if len(parts) > 1 else ""
    path = where.rsplit(":", 2)[0] if where.count(":") >= 2 else where
    return name, path


def main(argv):
    listing = "--list" in argv
    args = [a for a in argv if a != "--list"]
    files = defaultdict(list)
    for a in args:
        group, _, path = a.partition("=")
        files[group].append(path)

    root = os.getcwd()
    rel = lambda p: os.path.relpath(p, root) if os.path.isabs(p) else os.path.normpath(p)

    groups = {"shared": (SHARED_ORDER, [])}
    groups["host"] = room_map("platform/host/layer.h")
    groups["dos16"] = room_map("platform/dos16/dos16.h")
    dirs = {"shared": "platform", "host": "platform/host", "dos16": "platform/dos16"}

    def room_of(path):
        path = rel(path)
        d, f = os.path.split(path)
        for g, pd in dirs.items():
            if d == pd:
                return g, f
        return None, None

    height = {}
    for g, (order, beside) in groups.items():
        for i, rooms in enumerate(order):
            for r in rooms:
                height[(g, r)] = (i, rooms)
        for j, r in enumerate(beside):
            height[(g, r)] = (len(order) + j, [r])

    found = defaultdict(list)   # upward call -> the builds it is in
    for build, cis in files.items():
        defined = {}      # symbol -> (group, room)
        names = {}        # symbol -> readable name
        declared = {}     # symbol -> the header a caller sees it declared in
        edges = []
        for ci in cis:
            for line in open(ci):
                m = NODE.match(line)
                if m:
                    sym, label, external = m.group(1), m.group(2), m.group(3)
                    name, path = label_parts(label)
                    names[sym] = name
                    if external:
                        declared.setdefault(sym, rel(path) if path else "")
                    else:
                        g, r = room_of(path)
                        if g:
                            defined[sym] = (g, r)
                    continue
                m = EDGE.match(line)
                if m:
                    edges.append((m.group(1), m.group(2), m.group(3)))
        counts = defaultdict(int)
        for src, dst, site in edges:
            a, b = defined.get(src), defined.get(dst)
            if not a or not b or a == b:
                continue
            counts[(a, b)] += 1
            path, line_no = site.rsplit(":", 2)[:2] if site.count(":") >= 2 else (site, "?")
            where = "%s:%s" % (rel(path), line_no)
            what = "%s -> %s" % (names.get(src, src), names.get(dst, dst))
            why = None
            if a[0] == b[0]:
                ha, hb = height.get(a), height.get(b)
                if ha is None or hb is None:
                    why = "a room the map does not name"
                elif hb[0] > ha[0]:
                    why = "back up"
                elif hb[0] == ha[0]:
                    why = "between rooms of one height"
            elif declared.get(dst, "") not in CONTRACT:
                why = "between groups, outside dos.h, target.h and str.h (%s)" % declared.get(dst, "")
            if why:
                found[(a, b, why, what, where)].append(build)
        if listing:
            print("== calls between rooms in the %s" % build)
            for (a, b), n in sorted(counts.items(), key=lambda k: (k[0][0][0], height.get(k[0][0], (99,))[0], k[0])):
                print("  %s/%s -> %s/%s: %d" % (a[0], a[1], b[0], b[1], n))
    builds = sorted(files)
    print("== calls that go back up")
    for (a, b, why, what, where), inside in sorted(found.items()):
        scope = "" if sorted(set(inside)) == builds else "  (%s)" % ", ".join(sorted(set(inside)))
        print("  %s/%s -> %s/%s, %s: %s  [%s]%s" % (a[0], a[1], b[0], b[1], why, what, where, scope))
    if not found:
        print("  none")
    fails = len(found)
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
