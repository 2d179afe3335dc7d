#!/bin/sh
# Installs what building for ARM Linux needs, next to the host's packages
# (multiarch): the cross compiler, the SDL family and GoogleTest for the
# target, qemu-user, and what a cross package build needs. Usage:
# tools/cross-deps.sh arm64|armhf. Used by tools/cross-build.sh and before
# dpkg-buildpackage -a ARCH.
set -eu
cd "$(dirname "$0")/.."

arch="${1:-}"
case "$arch" in
    arm64) triplet=aarch64-linux-gnu; qemu=qemu-aarch64 ;;
    armhf) triplet=arm-linux-gnueabihf; qemu=qemu-arm ;;
    *) echo "usage: $0 arm64|armhf" >&2; exit 2 ;;
esac
build="build-$arch"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# The host's own packages first (cmake, pkg-config, the native SDL headers):
# the target's packages must match their versions.
./tools/install-deps.sh

# SDL_mixer's -dev package cannot sit next to the host's (it needs libmad0-dev,
# which has one architecture only), so only its run-time library is installed
# for the target; the link and .pc file come from the -dev package unpacked
# into the build directory below.
packages="g++-$triplet libsdl1.2-compat-dev:$arch libsdl-image1.2-dev:$arch
libsdl-ttf2.0-dev:$arch libsdl-gfx1.2-dev:$arch libsdl-mixer1.2:$arch libgtest-dev:$arch
libstdc++6:$arch pkgconf:$arch"
if ! command -v "$qemu-static" >/dev/null && ! command -v "$qemu" >/dev/null; then
    packages="$packages qemu-user-static"
fi
update=""
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $SUDO dpkg --add-architecture "$arch"
    update=yes
fi
missing=""
for p in $packages; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ] || [ -n "$update" ]; then
    $SUDO apt-get update
fi
if [ -n "$missing" ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends \
        -o DPkg::Lock::Timeout=600 $missing
fi

mixer="$PWD/$build/sdl-mixer-dev"
if [ ! -f "$mixer/pc/SDL_mixer.pc" ]; then
    rm -rf "$mixer"
    mkdir -p "$mixer/pc" "$mixer/lib"
    tmp=$(mktemp -d)
    # apt's download user must be able to write there.
    chmod 777 "$tmp"
    version=$(dpkg-query -W -f '${Version}' "libsdl-mixer1.2:$arch")
    (cd "$tmp" && apt-get download -q "libsdl-mixer1.2-dev:$arch=$version")
    dpkg-deb -x "$tmp"/libsdl-mixer1.2-dev_*.deb "$tmp/root"
    mkdir -p "$mixer/include"
    cp -r "$tmp/root/usr/include/SDL" "$mixer/include/"
    ln -s "/usr/lib/$triplet/libSDL_mixer-1.2.so.0" "$mixer/lib/libSDL_mixer.so"
    sed -e "s|^prefix=.*|prefix=$mixer|" -e "s|^libdir=.*|libdir=\${prefix}/lib|" \
        "$tmp/root/usr/lib/$triplet/pkgconfig/SDL_mixer.pc" >"$mixer/pc/SDL_mixer.pc"
    rm -rf "$tmp"
fi
