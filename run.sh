#!/bin/sh
# Installs what is needed, builds the game and starts it from this directory,
# which holds data/.
set -e
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROKA_TESTS=OFF -DTROKA_BENCH=OFF >/dev/null
cmake --build build --target troka -j"$(nproc)"
exec ./build/troka
