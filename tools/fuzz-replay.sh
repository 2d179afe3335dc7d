#!/bin/sh
# Fuzzes the replay reader with libFuzzer (clang, address and undefined
# sanitizers), starting from the seeds in tests/fuzz/replay-corpus.
#
#   tools/fuzz-replay.sh [RUNS] [libFuzzer options...]
#
# RUNS defaults to 3000000 (about ten seconds). New inputs go to build-fuzz/replay-corpus, an input
# that fails to build-fuzz/replay-crash-* (the log is build-fuzz/fuzz-replay.log); replay one with
#   build-fuzz/fuzz_replay build-fuzz/replay-crash-...
set -e
cd "$(dirname "$0")/.."
runs="${1:-3000000}"
[ $# -gt 0 ] && shift
exec ./tools/fuzz-target.sh replay replay- tests/fuzz/replay-corpus 4096 "$runs" "$@" -- \
    tests/fuzz/fuzz_replay.cpp src/core/replaycodec.cpp src/core/checkvalue.cpp src/app/replayfile.cpp \
    src/app/savefile.cpp src/app/settings.cpp \
    src/platform/paths.cpp
