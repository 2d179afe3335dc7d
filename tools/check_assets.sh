#!/bin/sh
# Regenerate every asset into a scratch directory and compare it byte for
# byte with what is committed. Exits non-zero and names the files that
# differ, so a generator change that was not rerun is caught.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

"$here/generate_assets.sh" "$tmp/data" "$tmp/contact-sheet.png" "$tmp/icons"

status=0
for f in "$tmp"/data/*; do
    name=$(basename "$f")
    if ! cmp -s "$f" "$root/data/$name"; then
        echo "differs: data/$name" >&2
        status=1
    fi
done
for f in "$tmp"/icons/*; do
    name=$(basename "$f")
    if ! cmp -s "$f" "$root/packaging/icons/$name"; then
        echo "differs: packaging/icons/$name" >&2
        status=1
    fi
done
if ! cmp -s "$tmp/contact-sheet.png" "$root/docs/contact-sheet.png"; then
    echo "differs: docs/contact-sheet.png" >&2
    status=1
fi
if [ $status -eq 0 ]; then
    echo "assets match their generators"
fi
exit $status
