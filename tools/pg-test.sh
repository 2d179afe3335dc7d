#!/bin/sh
# A throwaway PostgreSQL cluster for the server's tests, from Debian's
# postgresql-15: a Unix socket in DIR only (no TCP), trust authentication
# for that socket, user troka.
#
#   tools/pg-test.sh start DIR   # prints the connection string
#   tools/pg-test.sh stop DIR
set -e
cmd=$1 dir=$2
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
port=${TROKA_PG_PORT:-55432}
# PostgreSQL refuses to run as root: its own user then.
as_pg() { if [ "$(id -u)" = 0 ]; then su postgres -s /bin/sh -c "$1"; else sh -c "$1"; fi; }
case $cmd in
start)
    mkdir -p "$dir"
    [ "$(id -u)" = 0 ] && chown postgres "$dir"
    [ -d "$dir/data" ] || as_pg "$bin/initdb -D '$dir/data' -A trust -U troka" >"$dir/initdb.log" 2>&1
    as_pg "$bin/pg_ctl -D '$dir/data' -w -o \"-k '$dir' -p $port -c listen_addresses= -c fsync=on\" -l '$dir/log' start" >/dev/null
    echo "postgresql:///postgres?host=$dir&port=$port&user=troka"
    ;;
stop)
    as_pg "$bin/pg_ctl -D '$dir/data' -w -m fast stop" >/dev/null
    ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
