#!/bin/sh
# Writes the release files into dist/, each named with the version:
#   troka-V.tar.gz            the source, from git (the generated data is committed)
#   troka_V_amd64.deb, troka_V_arm64.deb   the Debian packages
#   troka-V-amd64.tar.gz, troka-V-arm64.tar.gz   the binary and data/, to unpack
#                             and run from anywhere
#   troka-web-V.zip           the web version, a static site for any web host
#   SHA256SUMS
# A release is exactly a commit: a tree with local changes is refused. The
# amd64 package runs the suite while it builds (DEB_BUILD_OPTIONS=nocheck
# skips it); the arm64 one is cross-built without it.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
version=$(sed -n 's/^project(troka VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changed=$(git status --porcelain)
if [ -n "$changed" ]; then
    echo "release: the tree has local changes; commit or stash them first:" >&2
    echo "$changed" >&2
    exit 1
fi
# Dates inside the archives: the commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

rm -rf dist
mkdir dist
git archive --format=tar --prefix="troka-$version/" HEAD | gzip -n9 >"dist/troka-$version.tar.gz"

export TROKA_PACKAGE_FROM_HEAD=1
./tools/build-package.sh
./tools/build-package.sh arm64
for arch in amd64 arm64; do
    cp "build-deb/$arch/troka_${version}_$arch.deb" dist/
done

# Portable folders: the binary looks for data/ beside itself, so the folder
# runs from anywhere; started inside it, it keeps its save in data/ as the
# handheld does. Built afresh from the commit, so neither a stale cache nor a
# later edit can change them.
work=$root/build-release
rm -rf "$work"
mkdir -p "$work/src"
git archive HEAD | tar -xf - -C "$work/src"
for arch in amd64 arm64; do
    build=$work/$arch
    if [ "$arch" = amd64 ]; then
        cmake -S "$work/src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTROKA_PORTABLE=ON \
            -DTROKA_TESTS=OFF -DTROKA_BENCH=OFF >/dev/null
    else
        PKG_CONFIG_PATH=$root/build-$arch/sdl-mixer-dev/pc cmake -S "$work/src" -B "$build" \
            -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/toolchain-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
            -DTROKA_PORTABLE=ON -DTROKA_TESTS=OFF -DTROKA_BENCH=OFF >/dev/null
    fi
    cmake --build "$build" --target troka -j"$(nproc)"
    cmake --install "$build" --strip --prefix "$build/install" >/dev/null
    dir=$build/troka-$version-$arch
    mkdir -p "$dir"
    cp "$build/install/bin/troka" "$dir/"
    cp -r "$build/install/share/troka" "$dir/data"
    (cd "$work/src" && cp LICENSE NEWS.md README.md data/LICENSES.md "$dir/")
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
        -C "$build" -cf - "troka-$version-$arch" | gzip -n9 >"dist/troka-$version-$arch.tar.gz"
done

# The amd64 folder, unpacked elsewhere, runs from a third folder.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tar -xzf "dist/troka-$version-amd64.tar.gz" -C "$tmp"
mkdir "$tmp/elsewhere"
(cd "$tmp/elsewhere" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME=$tmp/xdg \
    "$tmp/troka-$version-amd64/troka" >"$tmp/out" 2>&1) &
pid=$!
sleep 3
kill -TERM "$pid"
if ! wait "$pid" || [ -s "$tmp/out" ] || [ ! -f "$tmp/xdg/troka/2.png" ]; then
    echo "release: the portable amd64 folder does not run from elsewhere:" >&2
    cat "$tmp/out" >&2
    exit 1
fi

# The web version, built from the same commit; the libraries come from the
# cache tools/web-build.sh keeps outside the tree.
"$work/src/tools/web-build.sh" >/dev/null
site=$work/troka-web-$version
rm -rf "$site"
cp -r "$work/src/build-web/site" "$site"
cp LICENSE data/LICENSES.md "$site/"
find "$site" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$work" && find "troka-web-$version" | LC_ALL=C sort | zip -X -q -9 "$root/dist/troka-web-$version.zip" -@)

(cd dist && sha256sum troka* >SHA256SUMS)
ls -l dist
