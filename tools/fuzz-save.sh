#!/bin/sh
# Fuzzes the save-file reader with libFuzzer (clang, address and undefined
# sanitizers), starting from the seeds in tests/fuzz/corpus.
#
#   tools/fuzz-save.sh [RUNS] [libFuzzer options...]
#
# RUNS defaults to 300000 (about a minute on one core). For a long run, give
# -1 (no limit) and, say, -max_total_time=3600 (follow it with
# tail -f build-fuzz/fuzz.log). New inputs go to build-fuzz/corpus, an input
# that fails to build-fuzz/crash-*; replay one with
#   build-fuzz/fuzz_save build-fuzz/crash-...
set -e
cd "$(dirname "$0")/.."
runs="${1:-300000}"
[ $# -gt 0 ] && shift
exec ./tools/fuzz-target.sh save "" tests/fuzz/corpus 2048 "$runs" "$@" -- \
    tests/fuzz/fuzz_save.cpp src/app/savefile.cpp src/app/settings.cpp \
    src/platform/paths.cpp
