#!/bin/bash
# Builds the web version into build-web/site/ (index.html and what it loads),
# from a clean clone, with nothing but apt and npm:
#   1. installs emscripten and the tools it needs;
#   2. enables Debian's source packages in a sources file of its own;
#   3. builds the SDL2 family (tools/web-libs.sh, cached outside the tree);
#   4. builds the game with emscripten against it and lays out the page.
# Serve the folder from 127.0.0.1 (wasm does not load from file://), e.g.
#   python3 -m http.server --bind 127.0.0.1 8000 -d build-web/site
# test.sh asks first for --packages (prints step 1's packages) and --sources
# (does step 2 alone), to install with the rest in one apt run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export NODE_PATH=/usr/share/nodejs
export DEBIAN_FRONTEND=noninteractive
# Other installs may hold the dpkg lock for a while.
apt=(apt-get -o DPkg::Lock::Timeout=900 -o Acquire::Retries=3)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

PACKAGES="emscripten dpkg-dev cmake make pkg-config patch python3 zip"
if [ "${1:-}" = --packages ]; then
    echo "$PACKAGES"
    exit 0
fi
missing=""
for p in $PACKAGES; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
updated=""
if [ -n "$missing" ] && [ "${1:-}" != --sources ]; then
    $SUDO "${apt[@]}" update
    updated=1
    $SUDO "${apt[@]}" install -y --no-install-recommends $missing
fi

# deb-src entries for the same archive as the system's Debian entries, in a
# file of our own: the system's files are left as they are.
srcfile=/etc/apt/sources.list.d/troka-web-src.sources
want=$(
    for f in /etc/apt/sources.list.d/*.sources; do
        [ "$f" = "$srcfile" ] || [ ! -f "$f" ] && continue
        awk '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && uris ~ /debian/ && suites != "") {
                    print "Types: deb-src"; print "URIs: " uris; print "Suites: " suites
                    print "Components: " comps
                    if (signed != "") print "Signed-By: " signed
                    print ""
                }
                types = uris = suites = comps = signed = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
            /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
            /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
            /^Components:/ { sub(/^Components:[ \t]*/, ""); comps = $0 }
            /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); signed = $0 }
            END { flush() }
        ' "$f"
    done
)
# The one-line format, "deb [options] URI suite components...", where that is all there is.
legacy=""
if [ -f /etc/apt/sources.list ]; then
    legacy=$(awk '$1 == "deb" && /debian/ { $1 = "deb-src"; print }' /etc/apt/sources.list)
fi
if [ -z "$want" ] && [ -z "$legacy" ]; then
    echo "web-build: found no Debian entry in the system's apt sources to copy" >&2
    exit 1
fi
changed=""
if [ -n "$want" ] && { [ ! -f "$srcfile" ] || [ "$(cat "$srcfile")" != "$want" ]; }; then
    printf '%s\n' "$want" | $SUDO tee "$srcfile" >/dev/null
    changed=1
fi
if [ -z "$want" ]; then
    listfile=/etc/apt/sources.list.d/troka-web-src.list
    if [ ! -f "$listfile" ] || [ "$(cat "$listfile")" != "$legacy" ]; then
        printf '%s\n' "$legacy" | $SUDO tee "$listfile" >/dev/null
        changed=1
    fi
fi
[ "${1:-}" = --sources ] && exit 0
# Update only when the source lists are new or missing: a cached build stays fast.
if [ -n "$changed" ] || ! apt-get source --print-uris libsdl2 >/dev/null 2>&1; then
    [ -n "$updated" ] && [ -z "$changed" ] || $SUDO "${apt[@]}" update
fi

t0=$(date +%s)
prefix=$(./tools/web-libs.sh)
t1=$(date +%s)
echo "web-build: libraries ready in $((t1 - t0)) s: $prefix"

# The game, against that prefix only: no system library may leak in.
build=$root/build-web
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
# The toolchain would look for libraries only under its own sysroot.
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTROKA_SDL2=ON \
    -DTROKA_TESTS=OFF -DTROKA_BENCH=OFF \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=BOTH -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=BOTH >/dev/null
cmake --build "$build" --target troka_site -j"${JOBS:-2}"
t2=$(date +%s)
echo "web-build: site built in $((t2 - t1)) s: $build/site/index.html"
