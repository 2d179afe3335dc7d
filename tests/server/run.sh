#!/bin/sh
# The server's tests with PostgreSQL too: starts a throwaway cluster, runs
# troka_server_tests against it and SQLite, stops the cluster.
#
#   tests/server/run.sh BUILD_DIR [gtest options...]
set -e
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: run.sh BUILD_DIR}
shift
dir=$(mktemp -d /tmp/troka-pg-XXXXXX)
chmod 755 "$dir"
TROKA_TEST_PG=$("$here/tools/pg-test.sh" start "$dir")
export TROKA_TEST_PG
trap '"$here/tools/pg-test.sh" stop "$dir"; rm -rf "$dir"' EXIT
"$build/troka_server_tests" "$@"
