#!/bin/sh
# The game built on SDL2 through its SDL 1.2 stand-in (TROKA_SDL2=ON) must
# draw every screen as the normal build does. Builds troka_shots both ways,
# takes the stand-in's screens into $TROKA_SDL2_BUILD_DIR/screens and runs the
# suite's ScreensMatch check in the normal build against them.
# Builds in build-test/ and build-sdl2/ (or $TROKA_BUILD_DIR, $TROKA_SDL2_BUILD_DIR).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
native=${TROKA_BUILD_DIR:-$root/build-test}
sdl2=${TROKA_SDL2_BUILD_DIR:-$root/build-sdl2}

# The SDL2 family this build links, beside what tools/install-deps.sh brings.
missing=""
for p in libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

cmake -S "$root" -B "$sdl2" -DTROKA_SDL2=ON -DTROKA_BENCH=OFF >/dev/null
cmake --build "$sdl2" -j2 --target troka_shots >/dev/null
rm -rf "$sdl2/screens"
mkdir -p "$sdl2/screens"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$sdl2/troka_shots" "$sdl2/screens" --all 2>/dev/null

cmake -S "$root" -B "$native" -DTROKA_MATCH_SCREENS="$sdl2/screens" >/dev/null
cmake --build "$native" -j2 --target troka_shots >/dev/null
cd "$native" && ctest -R '^ScreensMatch$' --output-on-failure
