#!/bin/sh
# Installs the Debian package for real, with apt, over an older version of
# itself, runs the installed game's smoke test (debian/tests/smoke), then
# removes and purges it. The player's save must come through the upgrade, the
# removal and the purge untouched, and nothing else of the package may be left.
# Usage: tests/package_check.sh DEB   (root; the machine must not have troka
# installed, as the check removes it)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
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
trap 'rm -rf "$tmp"; dpkg --purge troka >/dev/null 2>&1 || true' EXIT INT TERM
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
for f in $files; do
    if [ -d "$f" ]; then
        case $f in */troka) [ ! -e "$f" ] || fail "left behind: $f" ;; esac
    elif [ -e "$f" ] || [ -L "$f" ]; then
        fail "left behind: $f"
    fi
done
left=$(ls /var/lib/dpkg/info/troka.* 2>/dev/null || true)
[ -z "$left" ] || fail "dpkg still keeps: $left"

if [ "$failures" -ne 0 ]; then
    echo "package check: $failures problem(s)" >&2
    exit 1
fi
echo "package check passed: upgrade, smoke test, remove and purge, save kept ($(($(date +%s) - start)) s)"
