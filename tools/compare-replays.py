#!/usr/bin/env python3
"""Shows that replays recorded again play the same games: the events, the
clock's ticks, the seed, the setup and the outcome are equal byte for byte;
only the format version, the game version and the check values may differ.

Usage: tools/compare-replays.py REV [FILE...]
  Compares each FILE (default: tests/replays/*.replay) with the file of the
  same path at git revision REV. Exit status 1 when any other byte differs.
"""
import glob
import os
import struct
import subprocess
import sys

HEADER = 240
# (start, end, name) of what may differ in the header.
FREE = [(8, 12, "format version"), (16, 32, "game version")]


def fields(data):
    fmt, rules = struct.unpack_from("<ii", data, 8)
    seed, = struct.unpack_from("<Q", data, 40)
    frames, = struct.unpack_from("<i", data, 224)
    events, ticks, checks = struct.unpack_from("<III", data, 228)
    return {"format": fmt, "rules": rules, "seed": seed, "frames": frames,
            "events": events, "ticks": ticks, "checks": checks}


def masked(data, checks):
    """The bytes with the free parts blanked, the check values cut off."""
    b = bytearray(data[:len(data) - 4 * checks])
    for start, end, _ in FREE:
        b[start:end] = bytes(end - start)
    return bytes(b)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    rev = sys.argv[1]
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True,
                          check=True).stdout.strip()
    files = sys.argv[2:] or sorted(glob.glob(os.path.join(root, "tests", "replays", "*.replay")))
    bad = 0
    for path in files:
        rel = os.path.relpath(os.path.abspath(path), root)
        new = open(path, "rb").read()
        shown = subprocess.run(["git", "-C", root, "show", f"{rev}:{rel}"], capture_output=True)
        if shown.returncode != 0:
            print(f"{rel}: not at {rev}")
            bad += 1
            continue
        old = shown.stdout
        a, b = fields(old), fields(new)
        same = (len(old) == len(new) and a["checks"] == b["checks"]
                and masked(old, a["checks"]) == masked(new, b["checks"]))
        changed = sum(old[i:i + 4] != new[i:i + 4]
                      for i in range(len(old) - 4 * a["checks"], len(old), 4)) if same else 0
        if same:
            print(f"{rel}: same game (seed {b['seed']}, {b['frames']} frames, {b['events']} events, "
                  f"{b['ticks']} ticks, outcome); format {a['format']} -> {b['format']}, "
                  f"{changed} of {b['checks']} check values changed")
        else:
            first = next((i for i in range(min(len(old), len(new)))
                          if masked(old, a["checks"])[i:i + 1] != masked(new, b["checks"])[i:i + 1]),
                         min(len(old), len(new)))
            print(f"{rel}: DIFFERENT game: first differing byte {first} "
                  f"({len(old)} -> {len(new)} bytes)")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
