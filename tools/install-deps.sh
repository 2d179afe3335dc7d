#!/bin/sh
# Installs the Debian packages the game, its tests, its asset generators,
# the check of its installed files and its Debian package need.
#   tools/install-deps.sh [--later "PKG..."] [--only] [--no-update] [PKG...]
# PKG... are installed in the same transaction (test.sh adds the cross
# lanes'); --only installs just those. --later names packages a later call
# will install: one apt-get update then serves both, and the later call
# (which test.sh runs in the background, with --no-update) updates nothing.
set -e
PACKAGES="libsdl1.2-compat-dev libsdl-image1.2-dev libsdl-ttf2.0-dev libsdl-mixer1.2-dev
libsdl-gfx1.2-dev nlohmann-json3-dev fonts-dejavu-core pkg-config cmake make g++ libgtest-dev libbenchmark-dev
python3-fontforge python3-pil vorbis-tools desktop-file-utils appstream man-db
clang libclang-rt-dev debhelper lintian
libboost-dev libsqlite3-dev libpq-dev libssl-dev postgresql-15 libcurl4-openssl-dev"
later=""
update=yes
while [ $# -gt 0 ]; do
    case $1 in
        --later) later=$2; shift 2 ;;
        --only) PACKAGES=""; shift ;;
        --no-update) update=""; shift ;;
        *) break ;;
    esac
done
# Once a package is also installed for another architecture (tools/cross-build.sh),
# its bare name is ambiguous to dpkg and needs the host's architecture.
host=$(dpkg --print-architecture)
missing_of() {
    for p in "$@"; do
        case $p in
            *:*) dpkg -s "$p" >/dev/null 2>&1 || echo "$p" ;;
            *) dpkg -s "$p" >/dev/null 2>&1 || dpkg -s "$p:$host" >/dev/null 2>&1 || echo "$p" ;;
        esac
    done
}
# shellcheck disable=SC2086
missing=$(missing_of $PACKAGES "$@")
# shellcheck disable=SC2086
[ -z "$later" ] || later=$(missing_of $later)
[ -z "$missing" ] && [ -z "$later" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
apt="apt-get -o DPkg::Lock::Timeout=900 -o Acquire::Retries=3"
# CI's machine is thrown away after the run (.ci/run sets TROKA_CI): dpkg need
# not sync every file it unpacks, and nobody reads the manual pages' index.
if [ -n "${TROKA_CI:-}" ]; then
    apt="$apt -o DPkg::Options::=--force-unsafe-io"
    echo "man-db man-db/auto-update boolean false" | $SUDO debconf-set-selections
fi
[ -z "$update" ] || $SUDO $apt update
[ -z "$missing" ] && exit 0
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO $apt install -y --no-install-recommends $missing
