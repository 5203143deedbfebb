#!/usr/bin/env bash
# Prints what a tree walk costs the Linux layer on host trees whose names
# are in capitals and on the same tree in lower case: the time of a
# FINDFILES over the whole tree (without its closing pause) and, when
# strace is there, the directories
# opened and the extended attributes read per run. Both trees should cost
# about the same; directory opens stay near one per directory (the
# search that finds it opens it through its parent, and the walk's two
# searches in it read it through that descriptor).
#   bench/platform-lookups.sh [DIRS_PER_LEVEL] [FILES_PER_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
wide=${1:-60}
files=${2:-10}
cmake -S . -B build -DVARNEL_WERROR=ON >/dev/null
cmake --build build --target varnhlp -j "$(nproc)" >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp" "$wide" "$files" <<'PY'
import os, sys
root, wide, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for top, case in (("UPPER", str.upper), ("lower", str.lower)):
    for i in range(wide):
        for j in range(wide // 4 or 1):
            d = os.path.join(root, top, case(f"grp{i:03d}"), case(f"sub{j:03d}"))
            os.makedirs(d, exist_ok=True)
            for k in range(files):
                open(os.path.join(d, case(f"f{k:03d}.wk3")), "w").write("x")
PY
dirs=$(find "$tmp/UPPER" -type d | wc -l)
echo "tree: $dirs directories, $((dirs * files)) files per case"
for top in UPPER lower; do
  rm -f "$tmp"/R.*
  start=$(date +%s.%N)
  VARNEL_DRIVES="C=$tmp" build/bin/varnhlp X F 'C:\R' "C:\\$top" WK3 1 </dev/null >/dev/null
  end=$(date +%s.%N)
  # The run ends with its 2,000 ms closing pause, left out of the figure.
  line="$top: $(echo "$end - $start - 2" | bc -l | sed 's/^\./0./' | cut -c1-5) s"
  if command -v strace >/dev/null; then
    rm -f "$tmp"/R.*
    counts=$(VARNEL_DRIVES="C=$tmp" strace -f -c -e trace=openat,openat2,getdents64,lgetxattr \
             build/bin/varnhlp X F 'C:\R' "C:\\$top" WK3 1 </dev/null 2>&1 >/dev/null |
             awk '$NF ~ /^(openat|openat2|getdents64|lgetxattr)$/ {print $NF "=" $(NF-1-($(NF-1) ~ /^[0-9]+$/ && NF==6))}')
    line="$line, $(echo $counts)"
  fi
  echo "$line"
done
