#!/bin/sh
# Records the golden replays in tests/replays/ again: the real game, headless,
# played by the tests' scripted player from fixed seeds (tools/record_replays.cpp).
# Only for a change of the rules made on purpose, with RulesVersion raised in
# src/engine/rules.h; see docs/replays.md for when that is right.
# Builds the troka_record_replays target in build/ (or $TROKA_BUILD_DIR).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${TROKA_BUILD_DIR:-$root/build}

cmake -S "$root" -B "$build" -DTROKA_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target troka_record_replays troka >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/troka_record_replays" "$tmp"
rm -f "$root"/tests/replays/*.replay
mkdir -p "$root/tests/replays"
cp "$tmp"/*.replay "$root/tests/replays/"
# What was recorded must also play back in a separate run.
"$build/troka" --data "$root/data" --verify "$root"/tests/replays/*.replay
