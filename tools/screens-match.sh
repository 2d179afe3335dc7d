#!/bin/sh
# Takes every screen with this build's troka_shots and compares them, on the
# 16-bit screen values, with a set another build took (tools/compare_screens.py).
# Usage: tools/screens-match.sh TROKA_SHOTS OTHER_DIR [KEEP_DIR]
# KEEP_DIR, if given, keeps this build's screens.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
shots=${1:?usage: tools/screens-match.sh TROKA_SHOTS OTHER_DIR [KEEP_DIR]}
other=${2:?usage: tools/screens-match.sh TROKA_SHOTS OTHER_DIR [KEEP_DIR]}
[ -d "$other" ] || { echo "no screens in $other" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
mine=${3:-$tmp/screens}
mkdir -p "$mine"
# The fatal screen's run names its missing file on stderr; that is expected.
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$shots" "$mine" --all 2>"$tmp/log" || {
    cat "$tmp/log" >&2; exit 1; }
/usr/bin/python3 "$here/compare_screens.py" "$mine" "$other"
