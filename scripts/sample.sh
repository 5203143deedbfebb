#!/usr/bin/env bash
# Builds VARNHLP and runs it on a copy of the bundled sample drive
# (sample/C), then shows what the run left.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DVARNEL_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target varnhlp varninst >/dev/null
drive=$(mktemp -d /tmp/varnel-sample-XXXXXX)
cp -r sample/C/. "$drive"
echo "Sample drive C: is $drive"
cd "$drive"
# A run without operands: the program only writes its completion file.
VARNEL_DRIVES="C=$drive" "$OLDPWD/build/bin/varnhlp" X C 'C:\VARNEL' </dev/null | tr '\f' '\n'
echo "--- exit code $?; C:\\VARNEL.OK holds:"
cat VARNEL.OK
