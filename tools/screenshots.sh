#!/bin/sh
# Screenshots of the real game, run headless with scripted buttons
# (tools/screenshots.cpp): docs/screenshot-play.png and
# docs/screenshot-results.png for the README, and docs/online-*.png for
# docs/online.md, at twice the screen's size.
# Usage: tools/screenshots.sh              the docs' pictures
#        tools/screenshots.sh --all DIR    every screen, into DIR
# Builds the troka_shots target in build/ (or $TROKA_BUILD_DIR). The same
# build gives the same pictures.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${TROKA_BUILD_DIR:-$root/build}
out=$root/docs
all=
if [ "${1:-}" = "--all" ]; then
    all=--all
    out=${2:?usage: tools/screenshots.sh --all DIR}
fi
mkdir -p "$out"

cmake -S "$root" -B "$build" -DTROKA_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target troka_shots >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
# The fatal screen's run names its missing file on stderr; that is expected.
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/troka_shots" "$tmp" $all 2>"$tmp/log" || {
    cat "$tmp/log" >&2; exit 1; }

/usr/bin/python3 - "$tmp" "$out" <<'EOF'
import os
import sys
from PIL import Image

src, out = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(src)):
    if not name.endswith(".bmp"):
        continue
    im = Image.open(os.path.join(src, name)).convert("RGB")
    im = im.resize((im.width * 2, im.height * 2), Image.NEAREST)
    im.save(os.path.join(out, name[:-4] + ".png"), optimize=True)
EOF
echo "screenshots written to $out"
