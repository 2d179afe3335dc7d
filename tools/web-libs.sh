#!/bin/bash
# Builds the SDL2 family from Debian's source packages with emscripten, static,
# into one prefix (include/, lib/, lib/pkgconfig/) and prints its path.
#
# The prefix is cached outside the tree, keyed by the source packages'
# versions, this recipe, its patches and the compiler, so a fresh clone on the
# same machine reuses it. Needs emscripten, dpkg-dev and deb-src lines
# (tools/web-build.sh sets those up).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

packages="libsdl2 freetype libsdl2-ttf libsdl2-image libsdl2-mixer"

# The .dsc apt would fetch names the exact version, without downloading it.
versions=""
for p in $packages; do
    dsc=$(apt-get source --print-uris "$p" 2>/dev/null | grep -o "[^/']*\.dsc'" | head -n1 || true)
    if [ -z "$dsc" ]; then
        echo "web-libs: no source package for $p (are deb-src lines enabled?)" >&2
        exit 1
    fi
    versions="$versions ${dsc%\'}"
done
# sed, not head: head's early exit can break emcc's pipe, which pipefail
# then takes for a failure.
key=$( { echo "$versions"; cat "$0" "$here"/web-patches/*; emcc --version | sed -n 1p; } \
    | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/troka-web
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

echo "web-libs: building the libraries into $prefix (about 10 minutes)" >&2
work=$(mktemp -d "${TMPDIR:-/tmp}/troka-web-libs.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix/include/SDL2" "$prefix/lib/pkgconfig"
jobs=${JOBS:-2}

cd "$work"
for p in $packages; do
    apt-get source --download-only "$p" >/dev/null 2>&1
done
# Unpack without the Debian patches' side effects on the tree layout; the
# patches themselves are applied (dpkg-source -x does that for 3.0 quilt).
for dsc in *.dsc; do
    dpkg-source --no-check -x "$dsc" >/dev/null
done
src() { find "$work" -maxdepth 1 -type d -name "$1-[0-9]*" | sed -n 1p; }

# SDL2. Its configure runs some 300 compile checks, slow under emcc; the
# answers for this compiler are known, so they are given up front.
sdl=$(src libsdl2)
patch -d "$sdl" -p1 <"$here/web-patches/sdl2-blit-rounding.patch" >/dev/null
emcmake cmake -S "$sdl" -B "$work/build-sdl2" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF -C "$here/web-patches/sdl2-checks.cmake" >"$work/sdl2.log" 2>&1 \
    || { cat "$work/sdl2.log" >&2; exit 1; }
emmake make -C "$work/build-sdl2" -j"$jobs" install >>"$work/sdl2.log" 2>&1 \
    || { tail -n 50 "$work/sdl2.log" >&2; exit 1; }
# Kept to refresh web-patches/sdl2-checks.cmake when the sources change.
mkdir -p "$prefix/share/troka-web"
cp "$work/build-sdl2/CMakeCache.txt" "$prefix/share/troka-web/sdl2-CMakeCache.txt"

# FreeType, without the optional libraries nobody here needs.
ft=$(src freetype)
emcmake cmake -S "$ft" -B "$work/build-ft" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    >"$work/ft.log" 2>&1 || { cat "$work/ft.log" >&2; exit 1; }
emmake make -C "$work/build-ft" -j"$jobs" install >>"$work/ft.log" 2>&1 \
    || { tail -n 50 "$work/ft.log" >&2; exit 1; }

# The three small libraries: a handful of files each, compiled directly.
cflags="-O2 -I$prefix/include -I$prefix/include/SDL2 -I$prefix/include/freetype2"
compile() { # name dir files... ; flags in $extra
    local name=$1 dir=$2
    shift 2
    local objs=()
    for f in "$@"; do
        emcc $cflags $extra -c "$dir/$f" -o "$work/$name-$(basename "$f" .c).o"
        objs+=("$work/$name-$(basename "$f" .c).o")
    done
    emar rcs "$prefix/lib/lib$name.a" "${objs[@]}"
}
pcfile() { # name version requires
    cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $1 built for the web
Version: $2
Requires: $3
Libs: -L\${libdir} -l$1
Cflags: -I\${includedir}/SDL2 -I\${includedir}
EOF
}
version_of() { basename "$1" | sed 's/.*-\([0-9][^-]*\)$/\1/; s/+.*//'; }

ttf=$(src libsdl2-ttf)
extra="-DTTF_USE_HARFBUZZ=0"
compile SDL2_ttf "$ttf" SDL_ttf.c
cp "$ttf/SDL_ttf.h" "$prefix/include/SDL2/"
pcfile SDL2_ttf "$(version_of "$ttf")" "sdl2 freetype2"

img=$(src libsdl2-image)
extra="-DLOAD_PNG -DLOAD_BMP -DUSE_STBIMAGE -I$img/include"
(cd "$img/src" 2>/dev/null || cd "$img"; ls IMG*.c) | grep -v '^IMG_WIC\.c$' >"$work/img-files"
imgdir=$img/src
[ -d "$imgdir" ] || imgdir=$img
mapfile -t imgfiles <"$work/img-files"
compile SDL2_image "$imgdir" "${imgfiles[@]}"
cp "$img"/include/SDL_image.h "$prefix/include/SDL2/" 2>/dev/null || cp "$img/SDL_image.h" "$prefix/include/SDL2/"
pcfile SDL2_image "$(version_of "$img")" "sdl2"

mix=$(src libsdl2-mixer)
extra="-DMUSIC_WAV -DMUSIC_OGG -DOGG_USE_STB -I$mix/include -I$mix/src -I$mix/src/codecs"
compile SDL2_mixer "$mix" src/mixer.c src/music.c src/utils.c src/effect_position.c \
    src/effect_stereoreverse.c src/effects_internal.c src/codecs/load_aiff.c \
    src/codecs/load_voc.c src/codecs/music_wav.c src/codecs/music_ogg_stb.c src/codecs/mp3utils.c
cp "$mix/include/SDL_mixer.h" "$prefix/include/SDL2/"
pcfile SDL2_mixer "$(version_of "$mix")" "sdl2"

echo "$versions" >"$prefix/.sources"
touch "$prefix/.complete"
echo "$prefix"
