#!/bin/sh
# Cross-builds the game and its tests for another Linux and runs them under
# qemu-user, headless. Usage: tools/cross-build.sh arm64|armhf|s390x
# Installs what it needs (tools/cross-deps.sh), builds into build-ARCH/ and
# exits non-zero on any failure. The tests read the committed data/.
# ARM runs the whole suite. s390x is big-endian and about four times slower
# under qemu, so it runs the tests where byte order can show, by label: the
# golden replays, the replay and save file tests and the pixel tests.
set -eu
cd "$(dirname "$0")/.."

arch="${1:-}"
case "$arch" in
    arm64|armhf) targets=all; labels="" ;;
    s390x) targets="troka troka_tests"; labels="replay|savefile|pixels" ;;
    *) echo "usage: $0 arm64|armhf|s390x" >&2; exit 2 ;;
esac
build="build-$arch"
start=$(date +%s)

./tools/cross-deps.sh "$arch"
installed=$(date +%s)

export PKG_CONFIG_PATH="$PWD/$build/sdl-mixer-dev/pc"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs="$(nproc)"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROKA_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target $targets
built=$(date +%s)
(cd "$build" && ctest --output-on-failure -j"$jobs" ${labels:+-L "$labels"})
done_at=$(date +%s)

what="suite"
[ -n "$labels" ] && what="tests labelled $labels"
echo "$arch: install $((installed - start)) s, build $((built - installed)) s," \
    "$what under qemu $((done_at - built)) s"
