#!/usr/bin/python3
"""Compares two sets of screenshots of the game's 16-bit screen, screen by screen.

    compare_screens.py REFERENCE_DIR OTHER_DIR

Every *.bmp in either folder is read (SDL_SaveBMP's 16, 24 and 32-bit files)
and compared on the screen's RGB565 values, not on a scaled picture. Prints
every screen that is not identical with its number of differing pixels and
the rows they lie in. Exits 1 when a screen is missing from one side, has
another size, or differs in more than 0.2% of its pixels; 0 otherwise.
"""
import os
import struct
import sys

LIMIT = 0.002


SHIFT2 = bytes(i >> 2 for i in range(256))
SHIFT3 = bytes(i >> 3 for i in range(256))


def read_bmp(path):
    """(width, height, rows top first); a row is its red, green and blue
    channels as the screen holds them (5, 6 and 5 bits), one bytes object each."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError("not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    header = struct.unpack_from("<I", data, 14)[0]
    width, height, _planes, bpp, compression = struct.unpack_from("<iiHHI", data, 18)
    top_down = height < 0
    height = abs(height)
    if bpp == 24 and compression == 0:
        masks = (0xFF0000, 0x00FF00, 0x0000FF)
    elif bpp in (16, 32) and compression in (0, 3, 6):
        if compression == 0:
            masks = (0x7C00, 0x03E0, 0x001F) if bpp == 16 else (0xFF0000, 0xFF00, 0xFF)
        elif header >= 52:
            masks = struct.unpack_from("<III", data, 54)
        else:
            masks = struct.unpack_from("<III", data, 14 + header)
    else:
        raise ValueError("unsupported BMP: %d bits, compression %d" % (bpp, compression))
    step = bpp // 8
    stride = (width * step + 3) & ~3
    if len(data) < offset + stride * height:
        raise ValueError("cut short")
    whole_bytes = all(m in (0xFF, 0xFF00, 0xFF0000, 0xFF000000) for m in masks)

    def to8(value, mask):
        shift = (mask & -mask).bit_length() - 1
        bits = bin(mask).count("1")
        v = (value & mask) >> shift
        return v >> (bits - 8) if bits >= 8 else v << (8 - bits) | v >> max(0, 2 * bits - 8)

    rows = []
    for y in range(height):
        start = offset + (y if top_down else height - 1 - y) * stride
        raw = data[start:start + width * step]
        if whole_bytes:
            # Each channel is one byte of the pixel: slice and shift all at once.
            at = [((m & -m).bit_length() - 1) // 8 for m in masks]
            row = (raw[at[0]::step].translate(SHIFT3), raw[at[1]::step].translate(SHIFT2),
                   raw[at[2]::step].translate(SHIFT3))
        else:
            values = [int.from_bytes(raw[x * step:(x + 1) * step], "little") for x in range(width)]
            row = (bytes(to8(v, masks[0]) >> 3 for v in values), bytes(to8(v, masks[1]) >> 2 for v in values),
                   bytes(to8(v, masks[2]) >> 3 for v in values))
        rows.append(row)
    return width, height, rows


def differing(row_a, row_b):
    """Pixels of two rows that differ in any channel."""
    return sum(1 for p in zip(*row_a, *row_b) if p[:3] != p[3:])


def compare(reference, other):
    """Report lines and whether the sets pass."""
    names = sorted(n for n in set(os.listdir(reference)) | set(os.listdir(other)) if n.endswith(".bmp"))
    lines = []
    ok = bool(names)
    if not names:
        lines.append("no screens to compare")
    identical = 0
    for name in names:
        screen = name[:-4]
        paths = [os.path.join(d, name) for d in (reference, other)]
        missing = [p for p in paths if not os.path.exists(p)]
        if missing:
            lines.append("%s: missing from %s" % (screen, os.path.dirname(missing[0])))
            ok = False
            continue
        try:
            (w1, h1, a), (w2, h2, b) = read_bmp(paths[0]), read_bmp(paths[1])
        except (OSError, ValueError, struct.error) as e:
            lines.append("%s: unreadable: %s" % (screen, e))
            ok = False
            continue
        if (w1, h1) != (w2, h2):
            lines.append("%s: %dx%d against %dx%d" % (screen, w1, h1, w2, h2))
            ok = False
            continue
        bad_rows = [y for y in range(h1) if a[y] != b[y]]
        count = sum(differing(a[y], b[y]) for y in bad_rows)
        if not count:
            identical += 1
            continue
        share = count / float(w1 * h1)
        over = share > LIMIT
        ok = ok and not over
        lines.append("%s: %d pixels differ (%.3f%%) in rows %d-%d%s" % (
            screen, count, 100 * share, bad_rows[0], bad_rows[-1], "  TOO MANY" if over else ""))
    lines.append("%d of %d screens identical" % (identical, len(names)))
    return lines, ok


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    lines, ok = compare(argv[1], argv[2])
    for line in lines:
        print(line)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
