#!/bin/sh
# Load figures for troka-server (not a test): daily board reads/s and shots/s
# with wrk, on SQLite (and PostgreSQL when TROKA_BENCH_PG is a connection
# string). Needs wrk (apt install wrk).
#
#   tools/bench-server.sh BUILD_DIR [SECONDS]
set -e
build=${1:?usage: bench-server.sh BUILD_DIR [SECONDS]}
secs=${2:-10}
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d /tmp/troka-bench-XXXXXX)
port=18471
run_server() {
    "$build/troka-server" --listen 127.0.0.1:$port --db "$1" --rate-address 0 --rate-player 0 $2 >"$dir/server.log" 2>&1 &
    pid=$!
    for _ in $(seq 50); do curl -sf http://127.0.0.1:$port/api/daily >/dev/null && return; sleep 0.1; done
}
# Two players, one game per wrk thread (one connection each); each shot is
# sent with the credentials of the seat whose turn the last answer named.
shots() {
    cat >"$dir/shots.lua" <<'LUA'
local counter = 0
function setup(thread)
    counter = counter + 1
    thread:set("id", counter)
end
function init(args)
    shot = 0
    code = args[id]
    auths = {args[#args - 1], args[#args]}
    seat = tonumber(args[#args - 2 - (#args - 3) + id]) or 1
end
function request()
    local body = string.format('{"shot":%d,"side":%d,"position":%d}', shot, shot % 4, shot % 10 + 1)
    return wrk.format("POST", "/api/games/" .. code .. "/shots", {["Authorization"] = auths[seat]}, body)
end
function response(status, headers, body)
    local n = body:match('"shot":(%d+)')
    local nx = body:match('"next":(%d+)')
    if status == 200 and n then shot = tonumber(n) + 1; seat = tonumber(nx) end
end
LUA
    a=$(curl -s -XPOST http://127.0.0.1:$port/api/players -d '{"name":"Ann"}')
    b=$(curl -s -XPOST http://127.0.0.1:$port/api/players -d '{"name":"Bob"}')
    auth_a="Bearer $(echo "$a" | sed 's/.*"id":\([0-9]*\).*"secret":"\([0-9a-f]*\)".*/\1:\2/')"
    auth_b="Bearer $(echo "$b" | sed 's/.*"id":\([0-9]*\).*"secret":"\([0-9a-f]*\)".*/\1:\2/')"
    codes="" seats=""
    for _ in $(seq "$1"); do
        code=$(curl -s -XPOST -H "Authorization: $auth_a" http://127.0.0.1:$port/api/games \
            -d '{"players":2,"turns":1000,"turnSeconds":86400}' | sed 's/.*"code":"\([A-Z]*\)".*/\1/')
        curl -s -XPOST -H "Authorization: $auth_b" http://127.0.0.1:$port/api/games/$code/join >/dev/null
        seat=$(curl -s http://127.0.0.1:$port/api/games/$code | sed 's/.*"current":\([0-9]\).*/\1/')
        codes="$codes $code" seats="$seats $seat"
    done
    # shellcheck disable=SC2086
    wrk -t"$1" -c"$1" -d${secs}s --latency -s "$dir/shots.lua" "http://127.0.0.1:$port" -- $codes $seats "$auth_a" "$auth_b" \
        | grep -E "Requests/sec|Latency|99%|Non-2xx"
}
echo "== daily board reads (SQLite)"
run_server "sqlite:$dir/db.sqlite"
curl -s -XPOST http://127.0.0.1:$port/api/players -d '{"name":"Bench"}' >/dev/null
wrk -t1 -c32 -d${secs}s "http://127.0.0.1:$port/api/daily/board?date=2026-01-01" | grep -E "Requests/sec|Latency"
echo "== shots (SQLite, synchronous=FULL)"
shots 8
kill $pid; wait $pid 2>/dev/null || true
echo "== shots (SQLite, synchronous=NORMAL)"
rm -f "$dir"/db.sqlite*
run_server "sqlite:$dir/db.sqlite" "--sqlite-sync normal"
shots 8
kill $pid; wait $pid 2>/dev/null || true
if [ -n "$TROKA_BENCH_PG" ]; then
    echo "== shots (PostgreSQL)"
    run_server "$TROKA_BENCH_PG"
    shots 8
    kill $pid; wait $pid 2>/dev/null || true
fi
echo "== verify time of a one-minute Fixed Timer game, child process included"
start=$(date +%s%N)
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ${TROKA_VERIFIER:-build/troka} ${TROKA_VERIFIER_DATA:+--data $TROKA_VERIFIER_DATA} \
    --verify "$here/tests/replays/fixed-timer.replay" >/dev/null
echo "$(( ($(date +%s%N) - start) / 1000000 )) ms"
rm -rf "$dir"
