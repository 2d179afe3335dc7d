#!/bin/sh
# Regenerate every file of the game's data directory.
# Usage: tools/generate_assets.sh [OUTDIR [SHEET ICONDIR]]   (default: data/)
# Writes docs/contact-sheet.png and the desktop icons in packaging/icons/ as
# well when OUTDIR is data/ (or when given where the sheet and icons go).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/data}
sheet=${2:-}
icons=${3:-}
if [ -z "$sheet" ] && [ "$(cd "$out" 2>/dev/null && pwd)" = "$root/data" ]; then
    sheet=$root/docs/contact-sheet.png
    icons=$root/packaging/icons
fi
py=/usr/bin/python3

# Fixed stamps and seeds: the same inputs must give the same bytes.
export SOURCE_DATE_EPOCH=1700000000
export PYTHONHASHSEED=0 PYTHONDONTWRITEBYTECODE=1
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

"$py" "$here/make_font.py" "$out/1.ttf" 2>"$tmp/font.log" || {
    cat "$tmp/font.log" >&2; exit 1; }
"$py" "$here/make_pictures.py" "$out"
"$py" "$here/make_sound.py" "$out/1.wav"
# The save the game starts from; the live data/2.png is the player's own.
"$py" "$here/make_save.py" "$out/2.png.initial"

# The six tracks: two renderers at a time (the machine has two cores).
"$py" "$here/make_music.py" "$tmp" 1 2 3 &
a=$!
"$py" "$here/make_music.py" "$tmp" 4 5 6 &
b=$!
wait $a
wait $b
for i in 1 2 3 4 5 6; do
    oggenc -Q -q 2 -s $((1000 + i)) -o "$out/$i.ogg" "$tmp/$i.wav"
done

if [ -n "$sheet" ]; then
    mkdir -p "$(dirname "$sheet")"
    "$py" "$here/make_contact_sheet.py" "$out" "$sheet"
fi
if [ -n "$icons" ]; then
    "$py" "$here/make_icons.py" "$icons"
fi
