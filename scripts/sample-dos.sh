#!/usr/bin/env bash
# Builds the DOS programs and runs VARNHLP.EXE under DOSBox, headless, on
# a copy of the bundled sample drive (sample/C mounted as C:), then shows
# the screen and the list file the run left, as scripts/sample.sh does
# for the Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dosbox-conf.sh
command -v dosbox >/dev/null || { echo "sample-dos: needs dosbox (apt-get install dosbox)" >&2; exit 1; }
bash scripts/build-dos.sh >/dev/null
work=$(mktemp -d /tmp/varnel-dos-sample-XXXXXX)
# The copy goes at the end; after a failure it stays, with DOSBox's log.
trap 'if [ $? -eq 0 ]; then rm -rf "$work"; echo "--- the sample drive copy $work has been removed"; else echo "sample-dos: $work is kept for a look and may be deleted" >&2; fi' EXIT
drive=$work/C
cp -r sample/C "$drive"
cp build-dos/bin/VARNHLP.EXE "$drive/"
# Fixed dates, so that the list reads the same on every run.
find "$drive" -exec touch -d '1995-01-05 07:04' {} +
echo "Sample drive C: is $drive"

# No sound, no video: DOSBox runs without a display.
headless_dosbox_conf "$work/dosbox.conf"
# FINDFILES: every worksheet (.WK3) in C:\DATA and the whole tree below
# it; the screen goes to SCREEN.TXT, the list to C:\VARNEL.LST. A batch
# file started with CALL keeps DOSBox's redirection working. (DOSBox makes
# the file of a redirection on a line even when its IF is false, hence the
# GOTO.)
printf '%s\r\n' '@echo off' 'C:\VARNHLP.EXE X F C:\VARNEL C:\DATA WK3 1 < NUL > C:\SCREEN.TXT' \
  'if errorlevel 1 goto failed' 'goto end' ':failed' 'echo failed> C:\FAILED.TXT' ':end' >"$drive/RUN.BAT"
echo "--- VARNHLP X F C:\\VARNEL C:\\DATA WK3 1   (under DOSBox)"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 60 \
  dosbox -conf "$work/dosbox.conf" -c "mount c \"$drive\"" -c "c:" -c "call run.bat" -c "exit" \
  >"$work/dosbox.log" 2>&1 || { echo "sample-dos: DOSBox did not finish (log: $work/dosbox.log)" >&2; exit 1; }
tr -d '\r' <"$drive/SCREEN.TXT" | tr '\f' '\n'
[ -e "$drive/FAILED.TXT" ] && echo "--- the run ended with a non-zero exit code"
echo "--- C:\\VARNEL.LST holds (lines end in CR LF):"
tr -d '\r' <"$drive/VARNEL.LST"
echo "--- C:\\VARNEL.OK holds:"
tr -d '\r' <"$drive/VARNEL.OK"
