#!/usr/bin/python3
"""Draw the desktop icon at every size a desktop asks for: four bloks of the
game's first set, three of one kind touching (a set about to explode) and
one of another kind.

Usage: make_icons.py OUTDIR      (writes OUTDIR/<size>.png)

Each size is drawn on its own pixel grid rather than scaled from the largest,
so the bevels stay sharp at 16 and 32 pixels.
"""
import os
import sys

from PIL import Image

from make_pictures import KINDS, blok_set1

SIZES = (16, 32, 48, 64, 128, 256)
# Kind of the blok in each corner, row by row.
LAYOUT = ((6, 2),
          (6, 6))


def icon(size):
    margin = size // 32           # 0 at 16 px: small icons need every pixel
    gap = size // 64
    cell = (size - 2 * margin - gap) // 2
    start = (size - 2 * cell - gap) // 2
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    for row, kinds in enumerate(LAYOUT):
        for col, kind in enumerate(kinds):
            blok = blok_set1(KINDS[kind - 1], cell)
            img.paste(blok, (start + col * (cell + gap), start + row * (cell + gap)))
    return img


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        icon(size).save(os.path.join(out, "%d.png" % size), optimize=False)


if __name__ == "__main__":
    main()
