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
# Absolute paths: the target works in a directory of its own.
out="$(pwd)/build-fuzz"
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Isrc tests/fuzz/fuzz_save.cpp src/app/savefile.cpp src/app/settings.cpp src/ui/pages.cpp \
    src/platform/paths.cpp \
    -o "$out/fuzz_save"
# The first directory takes what the fuzzer finds; the committed seeds stay as they are.
if "$out/fuzz_save" -runs="$runs" -max_len=2048 -artifact_prefix="$out/" -print_final_stats=1 \
    "$@" "$out/corpus" "$(pwd)/tests/fuzz/corpus" >"$out/fuzz.log" 2>&1; then
    grep -E "^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))" "$out/fuzz.log"
else
    tail -n 80 "$out/fuzz.log"
    echo "fuzz-save: failed; the whole log is $out/fuzz.log" >&2
    exit 1
fi
