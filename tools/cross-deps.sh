#!/bin/sh
# Installs what building for another Linux needs: the cross compiler,
# qemu-user, and the SDL family and GoogleTest for the target. Usage:
# tools/cross-deps.sh [--packages] arm64|armhf|s390x. Used by tools/cross-build.sh and
# (ARM) before dpkg-buildpackage -a ARCH. --packages only prints the apt
# packages it would install (adding the ARM architecture to dpkg first), so
# that test.sh installs them with the host's in one transaction.
# ARM: the target's packages go next to the host's (multiarch), with what a
# cross package build needs. s390x: multiarch cannot work here (the host's
# libc6 comes from the security suite, which has no s390x build, and dpkg
# refuses two versions of libc6), so the target's packages are downloaded by
# a separate apt and unpacked into build-s390x/sysroot instead.
set -eu
cd "$(dirname "$0")/.."

list=""
if [ "${1:-}" = --packages ]; then list=yes; shift; fi
arch="${1:-}"
case "$arch" in
    arm64) triplet=aarch64-linux-gnu; qemu=qemu-aarch64 ;;
    armhf) triplet=arm-linux-gnueabihf; qemu=qemu-arm ;;
    s390x) triplet=s390x-linux-gnu; qemu=qemu-s390x ;;
    *) echo "usage: $0 arm64|armhf|s390x" >&2; exit 2 ;;
esac
build="build-$arch"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

if [ "$arch" = s390x ]; then
    packages="g++-$triplet"
    if ! command -v "$qemu-static" >/dev/null; then packages="$packages qemu-user-static"; fi
else
    # SDL_mixer's -dev package cannot sit next to the host's (it needs libmad0-dev,
    # which has one architecture only), so only its run-time library is installed
    # for the target; the link and .pc file come from the -dev package unpacked
    # into the build directory below.
    packages="g++-$triplet libsdl1.2-compat-dev:$arch libsdl-image1.2-dev:$arch
libsdl-ttf2.0-dev:$arch libsdl-gfx1.2-dev:$arch libsdl-mixer1.2:$arch libgtest-dev:$arch
libcurl4-openssl-dev:$arch libstdc++6:$arch pkgconf:$arch"
    if ! command -v "$qemu-static" >/dev/null && ! command -v "$qemu" >/dev/null; then
        packages="$packages qemu-user-static"
    fi
    update=""
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        $SUDO dpkg --add-architecture "$arch"
        update=yes
    fi
fi
if [ -n "$list" ]; then
    echo $packages
    exit 0
fi

# The host's own packages first (cmake, pkg-config, the native SDL headers):
# the target's packages must match their versions.
./tools/install-deps.sh

if [ "$arch" = s390x ]; then
    missing=""
    for p in $packages; do
        dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        $SUDO apt-get update
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends \
            -o DPkg::Lock::Timeout=600 $missing
    fi

    # The sysroot: what the game and the tests link against and what qemu
    # runs them on (-L). Kept until this list or the release changes.
    target="libsdl1.2-compat-dev libsdl-image1.2-dev libsdl-ttf2.0-dev libsdl-mixer1.2-dev
libsdl-gfx1.2-dev libgtest-dev libcurl4-openssl-dev libstdc++6 libc6"
    # The cross compiler brings its own C library headers and C++ library;
    # the target's copies would shadow them on the include path.
    skip="libc6-dev linux-libc-dev libc-dev-bin libcrypt-dev libnsl-dev libtirpc-dev rpcsvc-proto"
    . /etc/os-release
    release="$VERSION_CODENAME"
    mirror="${TROKA_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
    security="${TROKA_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}"
    sysroot="$PWD/$build/sysroot"
    want=$(printf '%s\n' "$release" $target)
    if [ -f "$sysroot/.packages" ] && [ "$(cat "$sysroot/.packages")" = "$want" ]; then
        exit 0
    fi
    rm -rf "$sysroot" "$build/sysroot-apt"
    apt="$PWD/$build/sysroot-apt"
    mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$sysroot"
    # An empty status: apt sees nothing installed and downloads every
    # dependency, for s390x only, without touching the host's apt.
    : >"$apt/status"
    key=/usr/share/keyrings/debian-archive-keyring.gpg
    for suite in "$mirror $release" "$mirror $release-updates" "$security $release-security"; do
        set -- $suite
        echo "deb [arch=$arch signed-by=$key] $1 $2 main"
    done >"$apt/sources.list"
    aptopts="-o APT::Architecture=$arch -o APT::Architectures::=$arch
-o Dir::State=$apt -o Dir::State::Lists=$apt/lists -o Dir::State::status=$apt/status
-o Dir::Cache=$apt -o Dir::Cache::archives=$apt/archives
-o Dir::Etc::sourcelist=$apt/sources.list -o Dir::Etc::sourceparts=$apt/parts
-o APT::Sandbox::User=$(id -un) -o Debug::NoLocking=1"
    apt-get $aptopts -q update
    apt-get $aptopts -q -y --no-install-recommends --download-only install $target
    for deb in "$apt"/archives/*.deb; do
        name=$(dpkg-deb -f "$deb" Package)
        case " $skip " in *" $name "*) continue ;; esac
        dpkg-deb -x "$deb" "$sysroot"
    done
    # Absolute links (lib*.so to /lib/...) would point into the host when the
    # linker or qemu follows them; make them relative inside the sysroot.
    find "$sysroot" -lname '/*' | while read -r link; do
        ln -sfn "$(realpath -m -s --relative-to="$(dirname "$link")" "$sysroot$(readlink "$link")")" "$link"
    done
    rm -rf "$apt"
    printf '%s\n' "$want" >"$sysroot/.packages"
    exit 0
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
