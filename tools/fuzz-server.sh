#!/bin/sh
# Fuzzes the server's request parsing and routing with libFuzzer (clang,
# address and undefined sanitizers): raw bytes through Beast's parser into
# the router, on a throwaway SQLite. Seeds: tests/fuzz/server-corpus.
#
#   tools/fuzz-server.sh [RUNS] [libFuzzer options...]
#
# RUNS defaults to 200000. New inputs go to build-fuzz/server-corpus, failing
# ones to build-fuzz/server-crash-* (the log is build-fuzz/fuzz-server.log).
set -e
cd "$(dirname "$0")/.."
runs="${1:-200000}"
[ $# -gt 0 ] && shift
# Every server source but the sockets (main.cpp, net.cpp): the fuzzer is the network.
app=$(ls src/server/*.cpp | grep -v -e /main.cpp -e /net.cpp)
# shellcheck disable=SC2086
exec ./tools/fuzz-target.sh server server- tests/fuzz/server-corpus 8192 "$runs" "$@" -- \
    -DJSON_NOEXCEPTION -I/usr/include/postgresql \
    tests/fuzz/fuzz_server.cpp $app src/core/*.cpp src/protocol/*.cpp \
    -lsqlite3 -lpq -lcrypto
