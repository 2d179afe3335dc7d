#!/bin/sh
# Builds one libFuzzer target (clang, address and undefined sanitizers) into
# build-fuzz/ and runs it a fixed number of times from its committed seeds.
# Called by tools/fuzz-save.sh and tools/fuzz-replay.sh:
#
#   tools/fuzz-target.sh NAME PREFIX SEEDS MAX_LEN RUNS [libFuzzer options...] -- SOURCES...
#
# NAME names the binary (build-fuzz/fuzz_NAME); PREFIX starts the names of its
# new-input folder (build-fuzz/PREFIXcorpus), its failing inputs
# (build-fuzz/PREFIXcrash-*) and its log (build-fuzz/fuzzPREFIX.log, the
# prefix's trailing dash moved to the front).
set -e
cd "$(dirname "$0")/.."
name=$1 prefix=$2 seeds=$3 max_len=$4 runs=$5
shift 5
options=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do options="$options $1"; shift; done
[ $# -gt 0 ] && shift
# Absolute paths: the target works in a directory of its own.
out="$(pwd)/build-fuzz"
log="$out/fuzz${prefix:+-${prefix%-}}.log"
mkdir -p "$out/${prefix}corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Isrc "$@" -o "$out/fuzz_$name"
# The first directory takes what the fuzzer finds; the committed seeds stay as they are.
# shellcheck disable=SC2086
if "$out/fuzz_$name" -runs="$runs" -max_len="$max_len" -artifact_prefix="$out/$prefix" \
    -print_final_stats=1 $options "$out/${prefix}corpus" "$(pwd)/$seeds" >"$log" 2>&1; then
    grep -E "^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))" "$log"
else
    tail -n 80 "$log"
    echo "fuzz-$name: failed; the whole log is $log" >&2
    exit 1
fi
