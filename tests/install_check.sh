#!/bin/sh
# Installs the game twice into scratch folders (a packager's DESTDIR under
# /usr, and a plain prefix as a user would) and checks what a desktop and a
# distribution rely on: the layout, the data without a live save, the icons'
# sizes, and that the desktop entry, the metainfo and the manual page pass
# their validators and carry the version set in CMakeLists.txt, as NEWS.md and
# debian/changelog must.
# Usage: tests/install_check.sh [BUILD_DIR]   (default: build-install)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-install}
id=org.troka.Troka
py=/usr/bin/python3
export LC_ALL=C.UTF-8
version=$(sed -n 's/^project(troka VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
failures=0
fail() {
    echo "install check: $*" >&2
    failures=$((failures + 1))
}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DTROKA_TESTS=OFF -DTROKA_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target troka -j2 >/dev/null

# Checks one installed tree; $1 is the prefix as seen on disk.
check_tree() {
    p=$1
    [ -x "$p/bin/troka" ] || fail "$p/bin/troka missing or not executable"
    # The installed binary answers without opening a window.
    out=$("$p/bin/troka" --version 2>&1) || fail "troka --version failed"
    [ "$out" = "troka $version" ] || fail "troka --version says '$out', not 'troka $version'"

    # Every game file, byte for byte, and nothing else: the live save and
    # the files written beside it stay out.
    d=$p/share/troka
    for f in "$root"/data/*; do
        name=$(basename "$f")
        case $name in
            2.png | 2.png.tmp | 2.png.bak | LICENSES.md) continue ;;
        esac
        cmp -s "$f" "$d/$name" || fail "share/troka/$name missing or different"
    done
    for f in "$d"/*; do
        [ -e "$root/data/$(basename "$f")" ] || fail "share/troka/$(basename "$f") is not a game file"
    done
    if [ -e "$d/2.png" ]; then fail "share/troka holds a live save"; fi
    [ -f "$d/2.png.initial" ] || fail "share/troka/2.png.initial missing"

    desktop=$p/share/applications/$id.desktop
    if [ -f "$desktop" ]; then
        out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
        grep -qx "Icon=$id" "$desktop" || fail "desktop entry does not name the icon $id"
    else
        fail "share/applications/$id.desktop missing"
    fi

    for size in 16 32 48 64 128 256; do
        icon=$p/share/icons/hicolor/${size}x$size/apps/$id.png
        got=$("$py" -c 'import sys
from PIL import Image
print("%dx%d" % Image.open(sys.argv[1]).size)' "$icon" 2>/dev/null) || got=missing
        [ "$got" = "${size}x$size" ] || fail "icon ${size}x$size: $got"
    done

    meta=$p/share/metainfo/$id.metainfo.xml
    if [ -f "$meta" ]; then
        out=$(appstreamcli validate --no-net "$meta" 2>&1) || fail "appstreamcli: $out"
        grep -q "<id>$id</id>" "$meta" || fail "metainfo id is not $id"
        grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" ||
            fail "metainfo does not launch $id.desktop"
        grep -q "<release version=\"$version\"" "$meta" || fail "metainfo has no release $version"
    else
        fail "share/metainfo/$id.metainfo.xml missing"
    fi

    man=$p/share/man/man6/troka.6
    if [ -f "$man" ]; then
        out=$(MANWIDTH=80 man -l --warnings=w "$man" 2>&1 >/dev/null) && [ -z "$out" ] ||
            fail "man -l: $out"
        grep -q "^\.TH TROKA 6 .*\"Troka $version\"" "$man" || fail "man page is not for $version"
        for opt in help version fullscreen window scale data; do
            grep -Eq "^\\.BI? \\\\-\\\\-$opt( |\$)" "$man" || fail "man page does not describe --$opt"
        done
    else
        fail "share/man/man6/troka.6 missing"
    fi

    for doc in LICENSE NEWS.md README.md LICENSES.md; do
        [ -f "$p/share/doc/troka/$doc" ] || fail "share/doc/troka/$doc missing"
    done
}

DESTDIR=$tmp/stage cmake --install "$build" --prefix /usr >/dev/null
check_tree "$tmp/stage/usr"
cmake --install "$build" --prefix "$tmp/user" >/dev/null
check_tree "$tmp/user"

# The paths compiled in follow the configured layout, including a
# distribution's own bindir and datadir.
cmake -S "$root" -B "$tmp/layout" -DTROKA_TESTS=OFF -DTROKA_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/opt/troka -DCMAKE_INSTALL_BINDIR=games \
    -DCMAKE_INSTALL_DATADIR=share/games >/dev/null
paths=$tmp/layout/generated/troka_paths.h
grep -q '^#define TROKA_DATADIR "/opt/troka/share/games/troka"$' "$paths" ||
    fail "TROKA_DATADIR does not follow the configured layout"
grep -q '^#define TROKA_DATADIR_FROM_BINDIR "../share/games/troka"$' "$paths" ||
    fail "TROKA_DATADIR_FROM_BINDIR does not follow the configured layout"
grep -q "^#define TROKA_VERSION \"$version\"$" "$tmp/layout/generated/troka_version.h" ||
    fail "troka_version.h is not $version"
grep -q "^## $version " "$root/NEWS.md" || fail "NEWS.md has no entry for $version"
changelog=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
[ "${changelog%-*}" = "$version" ] || fail "debian/changelog's latest entry is $changelog, not $version"

if [ $failures -ne 0 ]; then
    echo "install check: $failures problem(s)" >&2
    exit 1
fi
echo "install check passed: layout, icons, desktop entry, metainfo and man page of $version"
