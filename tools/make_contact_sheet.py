#!/usr/bin/python3
"""Lay every picture of both blok sets out on one sheet at 3x for review.

Usage: make_contact_sheet.py DATADIR OUTFILE
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SCALE = 3
PAD = 12
WIDTH = 2000

# (title, [(file number, caption)]), one row of pictures per group.
GROUPS = [
    ("Set 1", [(1, "logo"), (3, "pointer L"), (4, "pointer R"),
               (6, "kind 1"), (7, "kind 2"), (8, "kind 3"), (9, "kind 4"),
               (10, "kind 5"), (11, "kind 6")]),
    ("Set 1 screens", [(5, "panel"), (12, "door L"), (13, "door R"),
                       (26, "intro A"), (27, "intro B")]),
    ("Set 2", [(36, "logo"), (37, "pointer L"), (38, "pointer R"),
               (30, "kind 1"), (31, "kind 2"), (32, "kind 3"), (33, "kind 4"),
               (34, "kind 5"), (35, "kind 6")]),
    ("Set 2 screens", [(43, "panel"), (39, "door L"), (40, "door R"),
                       (41, "intro A"), (42, "intro B")]),
    ("Explosion", [(n, "frame %d" % (n - 14)) for n in range(14, 26)]),
    ("Splash", [(29, "splash")]),
]


def checker(w, h):
    """Mid-grey checks show where a picture is transparent."""
    img = Image.new("RGBA", (w, h), (60, 60, 60, 255))
    d = ImageDraw.Draw(img)
    for y in range(0, h, 12):
        for x in range(0, w, 12):
            if (x // 12 + y // 12) % 2:
                d.rectangle([x, y, x + 11, y + 11], fill=(80, 80, 80, 255))
    return img


def main():
    data, out = sys.argv[1], sys.argv[2]
    font = ImageFont.truetype(LABEL_FONT, 14)
    head = ImageFont.truetype(LABEL_FONT, 20)
    rows = []  # (title, [(caption, image)]) wrapped to the sheet width
    for title, items in GROUPS:
        line, x = [], PAD
        for number, caption in items:
            pic = Image.open(os.path.join(data, "%d.png" % number))
            pic = pic.convert("RGBA")
            big = pic.resize((pic.width * SCALE, pic.height * SCALE),
                             Image.NEAREST)
            if x + big.width + PAD > WIDTH and line:
                rows.append((title, line))
                title, line, x = "", [], PAD
            line.append(("%d.png\n%s %dx%d" % (number, caption, pic.width,
                                               pic.height), big))
            x += max(big.width, 130) + PAD
        rows.append((title, line))
    height = PAD
    for title, line in rows:
        height += (28 if title else 0) + 38 + max(b.height for _, b in line) + PAD
    sheet = Image.new("RGBA", (WIDTH, height), (24, 24, 28, 255))
    d = ImageDraw.Draw(sheet)
    y = PAD
    for title, line in rows:
        if title:
            d.text((PAD, y), title, font=head, fill=(255, 255, 255, 255))
            y += 28
        x = PAD
        for caption, big in line:
            d.text((x, y), caption, font=font, fill=(200, 200, 200, 255))
            back = checker(big.width, big.height)
            back.alpha_composite(big)
            sheet.paste(back, (x, y + 38))
            x += max(big.width, 130) + PAD
        y += 38 + max(b.height for _, b in line) + PAD
    sheet.convert("RGB").save(out, optimize=True)


if __name__ == "__main__":
    main()
