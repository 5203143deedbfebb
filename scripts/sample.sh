#!/usr/bin/env bash
# Builds VARNHLP and runs it on a temporary copy of the bundled sample
# drive (sample/C), shows what the run left, and removes the copy again.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Building varnhlp and varninst in build/ (the first build takes a while) ..."
cmake -S . -B build -DVARNEL_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target varnhlp varninst >/dev/null
bin="$PWD/build/bin/varnhlp"
drive=$(mktemp -d /tmp/varnel-sample-XXXXXX)
# The copy is removed however the script ends.
trap 'rm -rf "$drive"; echo "--- the sample drive copy $drive has been removed"' EXIT
cp -r sample/C/. "$drive"
# Fixed dates, so that the list reads the same on every run.
find "$drive" -exec touch -d '1995-01-05 07:04' {} +
echo "Sample drive C: is $drive"
cd "$drive"

# FINDFILES: every worksheet (.WK3) in C:\DATA and the whole tree below it
# (argument 6 "1"); the list goes to C:\VARNEL.LST.
echo "--- varnhlp X F C:\\VARNEL C:\\DATA WK3 1"
set +e
VARNEL_DRIVES="C=$drive" "$bin" X F 'C:\VARNEL' 'C:\DATA' WK3 1 </dev/null | tr '\f' '\n'
code=${PIPESTATUS[0]}
set -e
echo "--- exit code $code; C:\\VARNEL.LST holds (lines end in CR LF):"
tr -d '\r' <VARNEL.LST
echo "--- C:\\VARNEL.OK holds:"
tr -d '\r' <VARNEL.OK
