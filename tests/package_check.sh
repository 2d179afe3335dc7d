#!/bin/sh
# Installs the Debian package for real, with apt, over an older version of
# itself, runs the installed game's smoke test (debian/tests/smoke), then
# removes and purges it. The player's save must come through the upgrade, the
# removal and the purge untouched, and nothing else of the package may be left.
# With the server's package as well, installs it beside the game, starts the
# installed server on a port of its own and asks it for the day, then removes
# and purges it first.
# Usage: tests/package_check.sh DEB [SERVER_DEB]   (root; the machine must not
# have troka installed, as the check removes it)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
server_deb=""
[ -n "${2:-}" ] && server_deb=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
export LC_ALL=C.UTF-8 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# apt's chatter only when it fails.
apt() {
    apt-get -y -q -o DPkg::Lock::Timeout=600 "$@" >"$tmp/apt.log" 2>&1 || {
        cat "$tmp/apt.log" >&2
        echo "package check: apt-get $* failed" >&2
        exit 1
    }
}

if dpkg-query -W -f '${db:Status-Status}' troka 2>/dev/null | grep -qv not-installed; then
    echo "package check: troka is installed already; remove it first (this check installs and removes it)" >&2
    exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"; dpkg --purge troka-server troka >/dev/null 2>&1 || true' EXIT INT TERM
failures=0
fail() {
    echo "package check: $*" >&2
    failures=$((failures + 1))
}
start=$(date +%s)

# The same package as version 0.9, to upgrade from.
dpkg-deb -R "$deb" "$tmp/old"
sed -i 's/^Version: .*/Version: 0.9/' "$tmp/old/DEBIAN/control"
dpkg-deb -b --root-owner-group "$tmp/old" "$tmp/troka_0.9.deb" >/dev/null
apt install "$tmp/troka_0.9.deb"

# A player with a save: the old version writes it on SIGTERM.
home=$tmp/home
mkdir -p "$home"
(cd "$tmp" && HOME=$home /usr/games/troka) &
pid=$!
sleep 2
kill -TERM "$pid"
wait "$pid" || fail "the old version's exit status was $?"
save=$home/.local/share/troka/2.png
[ -f "$save" ] || fail "the old version left no save in $save"
echo "# the player's own" >>"$save"
cp "$save" "$tmp/save.before"
same_save() {
    cmp -s "$save" "$tmp/save.before" || fail "the save changed or went at: $1"
}

apt install "$deb"
[ "$(dpkg-query -W -f '${Version}' troka)" != 0.9 ] || fail "apt did not upgrade 0.9"
same_save upgrade
"$root/debian/tests/smoke" || fail "smoke test"
same_save "the smoke test"

# Every file and folder a package put there must go with its purge.
gone_with() {
    for f in $2; do
        if [ -d "$f" ]; then
            case $f in */troka | */troka-server) [ ! -e "$f" ] || fail "left behind by $1: $f" ;; esac
        elif [ -e "$f" ] || [ -L "$f" ]; then
            fail "left behind by $1: $f"
        fi
    done
    left=$(ls /var/lib/dpkg/info/"$1".* 2>/dev/null || true)
    [ -z "$left" ] || fail "dpkg still keeps: $left"
}

if [ -n "$server_deb" ]; then
    apt install "$server_deb"
    [ -f /lib/systemd/system/troka-server.service ] || fail "no systemd unit for the server"
    exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' /lib/systemd/system/troka-server.service)
    [ -x "$exec_start" ] || fail "the unit starts $exec_start, which is not there"
    # As the unit runs it, but on a port of its own and with this check's state folder.
    mkdir -p "$tmp/state"
    STATE_DIRECTORY=$tmp/state /usr/bin/troka-server --listen 127.0.0.1:18479 --verifier /usr/games/troka \
        >"$tmp/server.log" 2>&1 &
    spid=$!
    answer=""
    for _ in $(seq 50); do
        answer=$(python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1], timeout=2).read().decode())' \
            http://127.0.0.1:18479/api/daily 2>/dev/null) && break
        sleep 0.2
    done
    kill "$spid" 2>/dev/null || true
    wait "$spid" 2>/dev/null || true
    case $answer in *'"date"'*) ;; *) cat "$tmp/server.log" >&2; fail "the installed server did not give the day: $answer" ;; esac
    [ -f "$tmp/state/troka.sqlite" ] || fail "the server kept no database in its state folder"
    server_files=$(dpkg -L troka-server)
    apt remove troka-server
    dpkg --purge troka-server >/dev/null 2>&1
    gone_with troka-server "$server_files"
fi

files=$(dpkg -L troka)
apt remove troka
same_save remove
# Without conffiles, removing leaves nothing to purge and apt no longer
# knows the name; dpkg still takes the request.
dpkg --purge troka >/dev/null 2>&1
same_save purge
status=$(dpkg-query -W -f '${db:Status-Status}' troka 2>/dev/null) || status=not-installed
[ "$status" = not-installed ] || fail "troka is $status after purge"
# Shared folders (icons, man6, ...) stay; every file and the package's own
# folders go.
gone_with troka "$files"

if [ "$failures" -ne 0 ]; then
    echo "package check: $failures problem(s)" >&2
    exit 1
fi
echo "package check passed: upgrade, smoke test,${server_deb:+ the server answering,} remove and purge, save kept ($(($(date +%s) - start)) s)"
