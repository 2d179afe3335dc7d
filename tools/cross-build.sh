#!/bin/sh
# Cross-builds the game and its tests for another Linux and runs them under
# qemu-user, headless. Usage: tools/cross-build.sh arm64|armhf|s390x
# Installs what it needs (tools/cross-deps.sh), builds into build-ARCH/ and
# exits non-zero on any failure. The tests read the committed data/.
# ARM runs the suite but for the tests labelled anyarch, whose outcome cannot
# depend on the machine (docs/other-machines.md says which and why). s390x is
# big-endian and about four times slower under qemu, so it runs the tests
# where byte order can show, by label: the golden replays, the replay and
# save file tests and the pixel tests. Only the programs the tests run are
# built.
set -eu
cd "$(dirname "$0")/.."

arch="${1:-}"
case "$arch" in
    arm64|armhf) targets="troka troka_tests troka_core_tests troka_protocol_tests"; select="-LE anyarch" ;;
    s390x) targets="troka troka_tests"; select="-L replay|savefile|pixels" ;;
    *) echo "usage: $0 arm64|armhf|s390x" >&2; exit 2 ;;
esac
build="build-$arch"
start=$(date +%s)

./tools/cross-deps.sh "$arch"
installed=$(date +%s)

export PKG_CONFIG_PATH="$PWD/$build/sdl-mixer-dev/pc"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs="$(nproc)"
# test.sh gives a longer timeout while other lanes share the cores; s390x's
# toolchain sets a longer one still.
timeout=""
[ "$arch" = s390x ] || timeout=${TROKA_TEST_TIMEOUT:-}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DTROKA_BENCH=OFF ${timeout:+-DTROKA_TEST_TIMEOUT=$timeout} >/dev/null
cmake --build "$build" -j"$jobs" --target $targets
built=$(date +%s)
# A fresh build has no record of how long each test takes, so ctest would
# start them in file order and end on the slowest one alone; the native
# suite's record (test.sh runs it first) puts the slowest first.
# test.sh names a file that appears once the native suite has run
# (TROKA_CI_NATIVE_DONE) when this lane starts beside it.
if [ -n "${TROKA_CI_NATIVE_DONE:-}" ]; then
    while [ ! -f "$TROKA_CI_NATIVE_DONE" ]; do sleep 5; done
fi
waited=$(date +%s)
costs=Testing/Temporary/CTestCostData.txt
if [ ! -f "$build/$costs" ] && [ -f "build-test/$costs" ]; then
    mkdir -p "$build/Testing/Temporary"
    cp "build-test/$costs" "$build/$costs"
fi
# The slowest tests run fewer of their cases under emulation, where more
# find nothing the machine could change (docs/other-machines.md).
# shellcheck disable=SC2086
(cd "$build" && TROKA_EMULATED=1 ctest --output-on-failure -j"$jobs" $select)
done_at=$(date +%s)

echo "$arch: install $((installed - start)) s, build $((built - installed)) s," \
    "waiting for the native suite $((waited - built)) s, tests ($select) under qemu $((done_at - waited)) s"
