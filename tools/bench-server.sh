#!/bin/sh
# Load figures for troka-server (not a test). The server runs pinned to CPU 0,
# the load to CPU 1:
#   - daily board reads/s (wrk);
#   - shots/s with every game keeping one shot in flight, and p50/p99 at a
#     fixed 1,000 shots/s (troka-load), SQLite FULL and NORMAL, and
#     PostgreSQL (a throwaway cluster from tools/pg-test.sh, or
#     TROKA_BENCH_PG as a connection string; TROKA_BENCH_PG=none skips it);
#   - 10,000 event streams held open: the server's RSS and the time from a
#     shot to its six watchers;
#   - the verify time of a one-minute Fixed Timer game, child process included.
# Every load line prints its non-2xx count; it must be 0.
# TROKA_BENCH_ONLY=pg runs the PostgreSQL shots alone; TROKA_BENCH_ONLY=abuse
# (with TROKA_BENCH_SERVER_ARGS added to the server's options)
# runs the server under abuse alone: honest shots at 200/s and honest
# dailies while troka-load abuse throws 10,000 connections and 1,000
# forged submissions at it from 32 addresses (default limits, but no
# per-player rate: the honest shots come from two players).
# TROKA_BENCH_PORT and TROKA_BENCH_PG_PORT move the ports when another bench
# runs at the same time.
# Needs wrk (apt install wrk) and the troka-load target built:
#   cmake --build BUILD_DIR --target troka-server troka-load troka
#
#   tools/bench-server.sh BUILD_DIR [SECONDS]
set -e
build=${1:?usage: bench-server.sh BUILD_DIR [SECONDS]}
secs=${2:-10}
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d /tmp/troka-bench-XXXXXX)
port=${TROKA_BENCH_PORT:-18471}
load() { taskset -c 1 "$build/troka-load" "$@" || true; }
run_server() {
    taskset -c 0 "$build/troka-server" --listen 127.0.0.1:$port --db "$1" --rate-address 0 --rate-player 0 $2 >"$dir/server.log" 2>&1 &
    pid=$!
    for _ in $(seq 50); do
        kill -0 $pid 2>/dev/null || { cat "$dir/server.log" >&2; exit 1; }
        curl -sf http://127.0.0.1:$port/api/daily >/dev/null && return
        sleep 0.1
    done
}
stop_server() { kill $pid; wait $pid 2>/dev/null || true; pid=""; }
shots() {
    echo "-- 32 games, one shot in flight each"
    load shots $port 32 "$secs"
    echo "-- 1,000 shots/s across 16 games"
    load shots $port 16 "$secs" 1000
}
pg=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$pg" ] && "$here/tools/pg-test.sh" stop "$dir/pg" >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT

if [ "$TROKA_BENCH_ONLY" != pg ]; then
if [ "$TROKA_BENCH_ONLY" = abuse ]; then
    ulimit -n "$(ulimit -Hn)"
    replay="$here/tests/replays/fixed-timer.replay"
    # --daily-pace: the honest players send a whole game's check points at once.
    taskset -c "${TROKA_BENCH_SERVER_CPUS:-0}" "$build/troka-server" --listen 127.0.0.1:$port --db "sqlite:$dir/db.sqlite" --rate-player 0 --daily-pace 1000 \
        --verifier "${TROKA_VERIFIER:-$build/troka}" ${TROKA_VERIFIER_DATA:+--data $TROKA_VERIFIER_DATA} \
        ${TROKA_BENCH_SERVER_ARGS:-} >"$dir/server.log" 2>&1 &
    pid=$!
    for _ in $(seq 50); do curl -sf http://127.0.0.1:$port/api/daily >/dev/null && break; sleep 0.1; done
    # Today's board is the golden game's, so the honest players have a game to submit.
    seed=$(python3 -c "import struct,sys; print(struct.unpack_from('<Q', open(sys.argv[1],'rb').read(), 40)[0])" "$replay")
    sqlite3 -cmd ".timeout 10000" "$dir/db.sqlite" "INSERT INTO settings (name, value) VALUES ('daily_seed:$(date -u +%F)', '$seed')"
    echo "== under abuse (SQLite FULL): honest shots 200/s over 16 games, honest dailies"
    load shots $port 16 "$secs" 200 &
    lp=$!
    load abuse $port 10000 1000 "$secs" "$replay" &
    ap=$!
    rss=0
    while kill -0 $ap 2>/dev/null; do
        now=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
        [ "$now" -gt "$rss" ] && rss=$now
        sleep 0.5
    done
    wait $lp || true
    wait $ap || true
    echo "server RSS at most $((rss / 1024)) MB; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    stop_server
    exit 0
fi

echo "== daily board reads (SQLite, wrk -c32)"
run_server "sqlite:$dir/db.sqlite" "--streams-per-address 1000 --connections-per-address 1000"
curl -s -XPOST http://127.0.0.1:$port/api/players -d '{"name":"Bench"}' >/dev/null
taskset -c 1 wrk -t1 -c32 -d${secs}s "http://127.0.0.1:$port/api/daily/board?date=2026-01-01" | grep -E "Requests/sec|Latency|Non-2xx" || true
echo "== shots (SQLite, synchronous=FULL)"
shots
echo "== 10,000 event streams (SQLite, synchronous=FULL), 100 shots/s into their games"
load watch $port 10002 "$secs" 100 &
lp=$!
rss=0
while kill -0 $lp 2>/dev/null; do
    now=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
    [ "$now" -gt "$rss" ] && rss=$now
    sleep 0.5
done
wait $lp || true
echo "server RSS at most $((rss / 1024)) MB"
stop_server

echo "== shots (SQLite, synchronous=NORMAL)"
rm -f "$dir"/db.sqlite*
run_server "sqlite:$dir/db.sqlite" "--sqlite-sync normal"
shots
stop_server

fi

if [ "$TROKA_BENCH_PG" != none ]; then
    url=$TROKA_BENCH_PG
    if [ -z "$url" ]; then
        chmod 755 "$dir"
        url=$(TROKA_PG_PORT=${TROKA_BENCH_PG_PORT:-55439} "$here/tools/pg-test.sh" start "$dir/pg")
        pg=yes
    fi
    echo "== shots (PostgreSQL)"
    run_server "$url"
    shots
    stop_server
fi

[ "$TROKA_BENCH_ONLY" = pg ] && exit 0
echo "== verify time of a one-minute Fixed Timer game, child process included"
start=$(date +%s%N)
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ${TROKA_VERIFIER:-$build/troka} ${TROKA_VERIFIER_DATA:+--data $TROKA_VERIFIER_DATA} \
    --verify "$here/tests/replays/fixed-timer.replay" >/dev/null
echo "$(( ($(date +%s%N) - start) / 1000000 )) ms"
