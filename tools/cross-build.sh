#!/bin/sh
# Cross-builds the game and its tests for ARM Linux and runs the whole suite
# under qemu-user, headless. Usage: tools/cross-build.sh arm64|armhf
# Installs what it needs (tools/cross-deps.sh), builds into build-ARCH/ and
# exits non-zero on any failure. The tests read the committed data/.
set -eu
cd "$(dirname "$0")/.."

arch="${1:-}"
case "$arch" in
    arm64) triplet=aarch64-linux-gnu; qemu=qemu-aarch64 ;;
    armhf) triplet=arm-linux-gnueabihf; qemu=qemu-arm ;;
    *) echo "usage: $0 arm64|armhf" >&2; exit 2 ;;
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
cmake --build "$build" -j"$jobs"
built=$(date +%s)
(cd "$build" && ctest --output-on-failure -j"$jobs")
done_at=$(date +%s)

echo "$arch: install $((installed - start)) s, build $((built - installed)) s," \
    "suite under qemu $((done_at - built)) s"
