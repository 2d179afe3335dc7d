#!/bin/sh
# Installs the Debian packages the game, its tests, its asset generators,
# the check of its installed files and its Debian package need.
set -e
PACKAGES="libsdl1.2-compat-dev libsdl-image1.2-dev libsdl-ttf2.0-dev libsdl-mixer1.2-dev
libsdl-gfx1.2-dev nlohmann-json3-dev fonts-dejavu-core pkg-config cmake make g++ libgtest-dev libbenchmark-dev
python3-fontforge python3-pil vorbis-tools desktop-file-utils appstream man-db
clang libclang-rt-dev debhelper lintian
libboost-dev libsqlite3-dev libpq-dev libssl-dev postgresql-15 libcurl4-openssl-dev"
# Once a package is also installed for another architecture (tools/cross-build.sh),
# its bare name is ambiguous to dpkg and needs the host's architecture.
host=$(dpkg --print-architecture)
missing=""
for p in $PACKAGES; do
    dpkg -s "$p" >/dev/null 2>&1 || dpkg -s "$p:$host" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
