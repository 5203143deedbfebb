#!/usr/bin/env bash
# Builds VARNHLP and runs it on a copy of the bundled sample drive
# (sample/C), then shows what the run left.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DVARNEL_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target varnhlp varninst >/dev/null
bin="$PWD/build/bin/varnhlp"
drive=$(mktemp -d /tmp/varnel-sample-XXXXXX)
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
