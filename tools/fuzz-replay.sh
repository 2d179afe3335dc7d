#!/bin/sh
# Fuzzes the replay reader with libFuzzer (clang, address and undefined
# sanitizers), starting from the seeds in tests/fuzz/replay-corpus.
#
#   tools/fuzz-replay.sh [RUNS] [libFuzzer options...]
#
# RUNS defaults to 3000000 (about ten seconds). New inputs go to build-fuzz/replay-corpus, an input
# that fails to build-fuzz/replay-crash-*; replay one with
#   build-fuzz/fuzz_replay build-fuzz/replay-crash-...
set -e
cd "$(dirname "$0")/.."
runs="${1:-3000000}"
[ $# -gt 0 ] && shift
out="$(pwd)/build-fuzz"
mkdir -p "$out/replay-corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Isrc tests/fuzz/fuzz_replay.cpp src/app/replayfile.cpp src/app/savefile.cpp src/app/settings.cpp \
    src/ui/pages.cpp src/platform/paths.cpp \
    -o "$out/fuzz_replay"
if "$out/fuzz_replay" -runs="$runs" -max_len=4096 -artifact_prefix="$out/replay-" -print_final_stats=1 \
    "$@" "$out/replay-corpus" "$(pwd)/tests/fuzz/replay-corpus" >"$out/fuzz-replay.log" 2>&1; then
    grep -E "^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))" "$out/fuzz-replay.log"
else
    tail -n 80 "$out/fuzz-replay.log"
    echo "fuzz-replay: failed; the whole log is $out/fuzz-replay.log" >&2
    exit 1
fi
