#!/bin/bash
# The browser test: the site tools/web-build.sh built, in Debian's chromium
# driven by puppeteer-core (pinned in package-lock.json; it downloads no
# browser), compared with the native game's screenshots.
# Usage: tests/web/run.sh [measure | FILE.test.js... | --packages]
#   "measure" prints the figures for docs/web.md; files run only those;
#   --packages prints the apt packages it needs (test.sh installs them up front).
set -euo pipefail
if [ "${1:-}" = --packages ]; then
    # Any node and npm will do; Debian's only where there are none (they
    # conflict with a node installed otherwise).
    { command -v node >/dev/null && command -v npm >/dev/null; } || printf 'nodejs npm '
    echo chromium
    exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
site=${TROKA_SITE:-$root/build-web/site}
if [ ! -f "$site/index.html" ]; then
    echo "web test: no site in $site; run tools/web-build.sh first" >&2
    exit 1
fi

missing=""
command -v node >/dev/null && command -v npm >/dev/null || missing="nodejs npm"
[ -x /usr/bin/chromium ] || missing="$missing chromium"
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get -o DPkg::Lock::Timeout=900 update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y \
        --no-install-recommends $missing
fi
# Exactly the locked versions; nothing fetches a browser.
export PUPPETEER_SKIP_DOWNLOAD=1
(cd "$here" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
native=${TROKA_BUILD_DIR:-$root/build-test}
# The native game's screens to recognise the web game's by.
TROKA_BUILD_DIR=$native "$root/tools/screenshots.sh" --all "$tmp/refs" >/dev/null
# A real server serves the site for the online cases; the native game
# verifies the replays sent to it.
cmake --build "$native" -j2 --target troka-server troka >/dev/null
# The network layer alone in a page, built beside the site.
web=$(dirname "$site")
NODE_PATH=/usr/share/nodejs cmake --build "$web" -j2 --target troka_net_probe >/dev/null
cd "$here"
export TROKA_SITE=$site TROKA_REFS=$tmp/refs
export TROKA_SERVER_BIN=$native/troka-server TROKA_VERIFIER=$native/troka TROKA_NET_PROBE=$web/net-probe
if [ "${1:-}" = measure ]; then
    node measure.js
elif [ $# -gt 0 ]; then
    node --test --test-concurrency=1 "$@"
else
    node --test --test-concurrency=1 browser.test.js net.test.js online.test.js
fi
