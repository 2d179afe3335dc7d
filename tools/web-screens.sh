#!/bin/sh
# Every screen of the web build against the desktop's, on the 16-bit values:
# builds the web build's screenshot tool (troka_shots, run by node on the real
# files) in the web build folder, takes its screens into DIR/screens, and runs
# the desktop build's ScreensMatch check against them.
# Usage: tools/web-screens.sh [WEB_BUILD_DIR]   (default build-web, configured
#        by tools/web-build.sh); the desktop build is build-test/ or $TROKA_BUILD_DIR.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
web=${1:-$root/build-web}
native=${TROKA_BUILD_DIR:-$root/build-test}
export NODE_PATH=/usr/share/nodejs

[ -f "$web/CMakeCache.txt" ] || { echo "web-screens: no web build in $web (tools/web-build.sh)" >&2; exit 1; }
cmake --build "$web" -j2 --target troka_shots >/dev/null
rm -rf "$web/screens"
mkdir -p "$web/screens"
# The fatal screen's run names its missing file on stderr; that is expected.
node --no-experimental-fetch "$web/troka_shots.js" "$web/screens" --all 2>"$web/screens.log" || {
    cat "$web/screens.log" >&2; exit 1; }

cmake -S "$root" -B "$native" -DTROKA_MATCH_SCREENS="$web/screens" >/dev/null
cmake --build "$native" -j2 --target troka_shots >/dev/null
cd "$native" && ctest -R '^ScreensMatch$' --output-on-failure
