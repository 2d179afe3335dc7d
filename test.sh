#!/bin/sh
# Installs what is needed, builds and runs every test: the suite, the suite again
# under the address and undefined-behaviour sanitizers (the data-file matrix,
# the kills during saving, the monkey and the golden replays are part of the
# suite), the fuzzing of the save-file and replay readers, the check that the
# committed assets are exactly what the generators make, the layer check, the
# check of what cmake --install lays out, the suite built for arm64 under qemu-user (armhf too with
# TROKA_CROSS="arm64 armhf s390x"), and the tests where byte order shows built for s390x
# (big-endian) under qemu-user.
set -e
cd "$(dirname "$0")"
./tools/install-deps.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs="$(nproc)"

# The rules core alone, as another program links it: configured without the
# game, so CMake never looks for SDL, and its link line must name none.
cmake -S . -B build-core -DTROKA_GAME=OFF -DTROKA_SERVER=OFF -DTROKA_BENCH=OFF >/dev/null
cmake --build build-core -j"$jobs"
if grep -il sdl build-core/CMakeFiles/troka_core_tests.dir/link.txt build-core/CMakeFiles/troka_core.dir/flags.make; then
    echo "the rules core names SDL" >&2; exit 1
fi
(cd build-core && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROKA_BENCH=ON >/dev/null
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTROKA_SANITIZE=ON -DTROKA_BENCH=OFF >/dev/null
cmake --build build-asan --target troka_tests troka troka_core_tests troka-server troka_server_tests troka_online_tests -j"$jobs"
# The SDL stack keeps some memory for the life of the process; leaks are not the point here.
# The server's verifier runs under a memory limit that a sanitized game cannot
# start in, so the sanitized server verifies with the plain build's game.
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    TROKA_TEST_VERIFIER="$PWD/../build-test/troka" ctest --output-on-failure -j"$jobs")

# A fixed number of runs, about a minute; the replay reader's, about ten seconds.
./tools/fuzz-save.sh 300000
./tools/fuzz-replay.sh 3000000
# The server's request parsing and routing: a fixed number of runs, about half a minute.
./tools/fuzz-server.sh 5000

./tools/check_assets.sh
/usr/bin/python3 ./tools/check_layers.py
./tests/install_check.sh build-test
# The suite has just run, so the package is built without it (nocheck);
# build-package.sh fails on any lintian error or warning.
DEB_BUILD_OPTIONS=nocheck ./tools/build-package.sh
version=$(sed -n 's/^project(troka VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
./tests/package_check.sh "build-deb/$arch/troka_${version}_$arch.deb" "build-deb/$arch/troka-server_${version}_$arch.deb"

# The same suite built for ARM and run under qemu-user, and for s390x its
# byte-order subset (tools/cross-build.sh). TROKA_CROSS= skips them; armhf is
# left to TROKA_CROSS="arm64 armhf s390x" to keep CI well inside its time.
for arch in ${TROKA_CROSS-arm64 s390x}; do
    ./tools/cross-build.sh "$arch"
    # Its package too, lintian-clean; the armhf one is not checked here.
    if [ "$arch" = arm64 ]; then ./tools/build-package.sh arm64; fi
done
# The web version: its libraries (cached outside the tree), the site, its
# screens against the desktop's, and the page in Debian's chromium.
./tools/web-build.sh
./tools/web-screens.sh build-web
./tests/web/run.sh
echo "All tests passed."
