#!/usr/bin/env python3
"""Lists the functions of the program code whose bodies run over a limit.

A function's length is the number of lines from the line of its opening
brace to the line of its closing brace, both counted. Comments, strings
and character literals are blanked first, so a brace in them counts for
nothing. A brace opens a function body when what stands before it since
the last statement or block ends in a closing parenthesis (or a const,
noexcept, override or a trailing return type after one) and is no
control statement; lambdas and the blocks inside a body are part of the
body they stand in.

  scripts/long-functions.py [--max N] [--all] [DIR...]
      DIR        folders to read (default: platform support install)
      --max N    the limit (default 60); exits 1 when a function is over it
      --all      every function, longest first, not only those over it
"""
import os
import re
import sys

CONTROL = re.compile(r'\b(if|for|while|switch|catch|do|else|namespace|struct|class|union|enum)\b')


def blank(text):
    """The text with comments, strings and character literals blanked."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            out.append(c + ' ' * (j - i - 2) + c if j - i >= 2 else c)
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def functions(path):
    """(name, first line, lines) of every function body in a file."""
    text = blank(open(path, encoding='utf-8', errors='replace').read())
    found = []
    stack = []          # per open brace: (is a function body, line, name)
    header_start = 0    # where the text before the next brace began
    inside = 0          # open function bodies (0 or 1 at the top)
    for i, c in enumerate(text):
        if c in ';':
            if not inside:
                header_start = i + 1
        elif c == '{':
            is_body = False
            name = ''
            if not inside:
                header = text[header_start:i]
                # A preprocessor line is no header.
                header = '\n'.join(l for l in header.split('\n') if not l.lstrip().startswith('#'))
                h = header.strip()
                tail = re.sub(r'\s*(const|noexcept|override|final|->\s*[\w:<>&*\s]+)\s*$', '', h)
                if tail.endswith(')') and '=' not in h.split('(')[0] and not CONTROL.match(h):
                    is_body = True
                    bare = re.sub(r'__attribute__\s*\(\(.*?\)\)|\[\[.*?\]\]', '', h)
                    m = re.search(r'([\w:~]+|operator\S+)\s*\(', bare)
                    name = m.group(1) if m else '?'
            line = text.count('\n', 0, i) + 1
            stack.append((is_body, line, name))
            if is_body or inside:
                inside += 1
            header_start = i + 1
        elif c == '}':
            if not stack:
                continue
            is_body, line, name = stack.pop()
            if inside:
                inside -= 1
                if is_body:
                    end = text.count('\n', 0, i) + 1
                    found.append((name, line, end - line + 1))
            if not inside:
                header_start = i + 1
    return found


def main(argv):
    limit, show_all, dirs = 60, False, []
    args = iter(argv)
    for a in args:
        if a == '--max':
            limit = int(next(args))
        elif a == '--all':
            show_all = True
        else:
            dirs.append(a)
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    dirs = dirs or [os.path.join(root, d) for d in ('platform', 'support', 'install')]
    rows = []
    for d in dirs:
        for base, _, files in os.walk(d):
            for f in sorted(files):
                if f.endswith(('.cpp', '.h')):
                    p = os.path.join(base, f)
                    for name, line, n in functions(p):
                        rows.append((n, os.path.relpath(p, root), line, name))
    rows.sort(key=lambda r: (-r[0], r[1], r[2]))
    over = [r for r in rows if r[0] > limit]
    for n, p, line, name in (rows if show_all else over):
        print(f'{n:4d}  {p}:{line}  {name}')
    if over:
        print(f'{len(over)} function(s) over {limit} lines', file=sys.stderr)
    return 1 if over else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
