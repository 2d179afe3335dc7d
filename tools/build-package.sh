#!/bin/sh
# Builds the Debian package and checks it with lintian, failing on any error
# or warning. Usage: tools/build-package.sh [ARCH]   (default: this machine's;
# another architecture is cross-built, without its tests).
# It builds in a fresh copy of the tree's tracked and new files, never its
# ignored ones, so no build folder, live save or earlier package build can get
# in; local changes do, and are listed. DEB_BUILD_OPTIONS passes through
# (nocheck skips the suite); TROKA_PACKAGE_FROM_HEAD=1 builds the last commit
# instead of the tree. The files land in build-deb/ARCH/.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
host=$(dpkg --print-architecture)
arch=${1:-$host}
version=$(sed -n 's/^project(troka VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=$root/build-deb/$arch
src=$out/troka-$version

./tools/install-deps.sh
[ "$arch" = "$host" ] || ./tools/cross-deps.sh "$arch"

rm -rf "$out"
mkdir -p "$src"
if [ -n "${TROKA_PACKAGE_FROM_HEAD:-}" ]; then
    # tools/release.sh: exactly the commit, whatever happens to the tree meanwhile.
    git archive HEAD | tar -xf - -C "$src"
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    changed=$(git status --porcelain)
    if [ -n "$changed" ]; then
        echo "build-package: building with these local changes:" >&2
        echo "$changed" >&2
    fi
    # Tracked files deleted in the tree stay out.
    git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do if [ -e "$f" ] || [ -L "$f" ]; then printf "%s\0" "$f"; fi; done' - |
        tar --null -T - -cf - | tar -xf - -C "$src"
else
    # An unpacked source tarball: everything but what builds leave behind.
    tar --exclude='./build*' --exclude='./dist' --exclude='./obj-*' --exclude='./data/2.png' \
        --exclude='./data/2.png.tmp' --exclude='./data/2.png.bak' -cf - . | tar -xf - -C "$src"
fi

start=$(date +%s)
cd "$src"
if [ "$arch" = "$host" ]; then
    dpkg-buildpackage -us -uc -b -J"$(nproc)"
else
    TROKA_SDL_MIXER_DEV=$root/build-$arch/sdl-mixer-dev \
        dpkg-buildpackage -a "$arch" -Pcross,nocheck -us -uc -b -J"$(nproc)"
fi
built=$(date +%s)
cd "$out"
rm -rf "$src"
# Info and pedantic tags are shown but do not fail; docs/packaging.md lists them.
lintian --fail-on error,warning --display-info --pedantic "troka_${version}_$arch.changes"
linted=$(date +%s)
echo "build-package: $out/troka_${version}_$arch.deb; build $((built - start)) s, lintian $((linted - built)) s"
