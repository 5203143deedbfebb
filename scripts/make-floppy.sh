#!/usr/bin/env bash
# Makes a 1.44 MB distribution floppy image for DOSBox users: the two DOS
# programs (VARNINST.EXE, VARNHLP.EXE, built by scripts/build-dos.sh if
# missing) and the three worksheet files VARNELWK.WK3, VARNELWK.FM3 and
# AUTO123.WK3 taken from a folder you name. The worksheet files are the
# product's own; this script never makes stand-ins for them.
#
#   bash scripts/make-floppy.sh FOLDER [IMAGE]     (IMAGE default build-dos/VARNEL.IMG)
#
# In DOSBox:  imgmount a HOST-PATH-OF-THE-IMAGE -t floppy   then   A:\VARNINST
# (the path the script prints; a bare VARNEL.IMG is looked for on Z:)
# Needs mtools (mformat, mcopy).
set -euo pipefail
usage() { echo "usage: bash scripts/make-floppy.sh FOLDER [IMAGE]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
# FOLDER and IMAGE are taken from where the script is started.
folder=$1
[[ $folder = /* ]] || folder=$PWD/$folder
image=${2:-}
[ -z "$image" ] || [[ $image = /* ]] || image=$PWD/$image
cd "$(dirname "$0")/.."
image=${image:-$PWD/build-dos/VARNEL.IMG}
[ -d "$folder" ] || { echo "make-floppy: no folder $folder" >&2; exit 1; }
command -v mformat >/dev/null || { echo "make-floppy: needs mtools (apt-get install mtools)" >&2; exit 1; }

# The worksheet files, found whatever the case of their names.
sources=()
missing=()
for name in VARNELWK.WK3 VARNELWK.FM3 AUTO123.WK3; do
  found=$(find "$folder" -maxdepth 1 -type f -iname "$name" -print -quit)
  if [ -n "$found" ]; then sources+=("$found:$name"); else missing+=("$name"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "make-floppy: $folder lacks ${missing[*]} (the product's worksheet files; copy them there)" >&2
  exit 1
fi
[ -f build-dos/bin/VARNHLP.EXE ] && [ -f build-dos/bin/VARNINST.EXE ] || bash scripts/build-dos.sh >/dev/null
sources+=("build-dos/bin/VARNINST.EXE:VARNINST.EXE" "build-dos/bin/VARNHLP.EXE:VARNHLP.EXE")

mkdir -p "$(dirname "$image")"
rm -f "$image"
mformat -C -f 1440 -v VARNEL -i "$image" ::
for s in "${sources[@]}"; do
  # -m keeps each file's date; a file that does not fit fails here.
  mcopy -m -i "$image" "${s%%:*}" "::${s##*:}" || { rm -f "$image"; echo "make-floppy: the files do not fit" >&2; exit 1; }
done
mdir -i "$image" ::
echo "make-floppy: $image (in DOSBox: imgmount a $image -t floppy, then A:\\VARNINST)"
