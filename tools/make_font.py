#!/usr/bin/python3
"""Build data/1.ttf: DejaVu Sans, condensed, renamed, with button pictures.

Usage: make_font.py OUTFILE

The DejaVu/Bitstream Vera licence lets us change the font only under a new
name that leaves out "Bitstream", "Vera", "Arev", "Tavmjong Bah" (and we also
leave out "DejaVu"); the copyright and licence entries stay as they are.
"""
import os
import sys

# FontForge stamps the build time into the font unless told otherwise.
os.environ.setdefault("SOURCE_DATE_EPOCH", "1700000000")

import fontforge  # noqa: E402
import psMat

SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

FAMILY = "Troka Sans"
PS_NAME = "TrokaSans-Regular"
VERSION = "1.0"

# The menu highlights have fixed widths at 18 points; this squeeze plus the
# spacing tweaks below make every label land on its box.
CONDENSE = 0.95

# Advance changes, in whole pixels at 18 points, where the menu labels are
# measured. Squeezed DejaVu is still wide in "M" and "o" for the menu boxes
# and a touch narrow in "P", "l" and "y"; one pixel either way does it.
SPACING_18 = {
    "M": -2, "T": -1, "d": -1, "m": -1, "o": -1, "r": -1,
    "P": 1, "a": 1, "i": 1, "l": 1, "u": 1, "y": 1,
}
# Each change is made with as few font units as reach it at 18 points: a
# full pixel's worth (114 units) also rounds up to a pixel at 14 and 12
# points, where it opened gaps such as "Destroy ed". The margin keeps the
# 18-point advance off a rounding edge.
MENU_POINTS = 18
SPACING_MARGIN = 4

# Characters kept: ASCII, Latin-1 and the usual typographic marks. The game
# only prints ASCII, so the rest of DejaVu's coverage would be dead weight.
KEEP = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + [
    0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC]

# Button pictures: character -> face letter, or pad direction.
BUTTONS = {";": "A", "<": "B", ">": "X", "*": "Y"}
PAD = {"[": "up", "~": "down", "{": "left", "`": "right"}

# Vertical metrics. The screens place text by the top of its rendered
# picture and expect the capitals to start on that very row: a 12-point
# number drawn 2 rows under a box's top line has to end above its bottom
# line, and the 80-point rank letter must not drop out of its frame. SDL_ttf
# puts the baseline ascent pixels (rounded up) below the top, so the ascent
# is the cap height. What rises above the capitals (ascenders, the overshoot
# of round letters) loses a faint top row at 12 and 80 points, nothing at 14
# and 18. The descent stays DejaVu's, so descenders keep their room, and the
# line gap makes up DejaVu's line distance.
ASCENT = 1493   # DejaVu's cap height
DESCENT = 483
LINE_GAP = 1901 + 483 - ASCENT - DESCENT

# Picture box: a disc from just under the baseline to just over cap height,
# so the pictures read inline with capitals.
BOTTOM = -40
TOP = 1530
SIDE = 90


def keep_only(font):
    keep = {font[cp].glyphname for cp in KEEP if cp in font}
    keep |= {".notdef"}
    for name in list(keep):
        font[name].unlinkRef()
    for g in list(font.glyphs()):
        if g.glyphname not in keep:
            font.removeGlyph(g)


def strip_layout(font):
    # SDL_ttf never reads GSUB/GPOS; the kerning pairs would also throw the
    # measured menu widths off once glyphs are squeezed.
    for lookup in font.gpos_lookups + font.gsub_lookups:
        font.removeLookup(lookup)
    for g in font.glyphs():
        g.ttinstrs = b""
        g.manualHints = False


def pixels(units, points):
    """Advance in pixels as FreeType gives it with hinting on (rounded)."""
    return (units * points + 1024) // 2048


def spacing_units(width, step):
    """Fewest units that change the advance by step pixels at 18 points."""
    want = pixels(width, MENU_POINTS) + step
    sign = 1 if step > 0 else -1
    extra = 0
    while pixels(width + extra, MENU_POINTS) != want:
        extra += sign
    return extra + sign * SPACING_MARGIN


def condense(font):
    for g in font.glyphs():
        width = int(round(g.width * CONDENSE))
        step = SPACING_18.get(g.glyphname, 0)
        extra = spacing_units(width, step) if step else 0
        # Added room goes half to each side so the letter stays centred in
        # it; taken room comes off the right (moving the outline left there
        # shifts some hinted 18-point advances).
        g.transform(psMat.compose(psMat.scale(CONDENSE, 1.0),
                                  psMat.translate(max(extra, 0) // 2, 0)))
        g.width = width + extra


def circle(cx, cy, r):
    c = fontforge.unitShape(0)
    c.transform(psMat.compose(psMat.scale(r), psMat.translate(cx, cy)))
    return c


def polygon(points):
    c = fontforge.contour()
    for x, y in points:
        c += fontforge.point(x, y)
    c.closed = True
    return c


def cut(g, hole):
    """Cut the hole's contours (which lie fully inside) out of the glyph."""
    layer = g.foreground
    for c in hole:
        c = c.dup()
        c.is_quadratic = layer.is_quadratic
        layer += c
    g.foreground = layer
    # Nesting decides: the hole becomes a counter, counters within it fill.
    g.correctDirection()


def new_picture(font, ch):
    g = font[ord(ch)]
    g.clear()
    g.width = (TOP - BOTTOM) + 2 * SIDE
    return g


def face_button(font, bold, ch, letter):
    """A round face button with its letter cut out."""
    size = TOP - BOTTOM
    cx = SIDE + size / 2.0
    cy = BOTTOM + size / 2.0
    g = new_picture(font, ch)
    disc = fontforge.layer()
    disc += circle(cx, cy, size / 2.0)
    g.foreground = disc

    src = bold[letter]
    x0, y0, x1, y1 = src.boundingBox()
    scale = 0.66 * size / (y1 - y0)
    hole = src.foreground.dup()
    hole.transform(psMat.compose(
        psMat.translate(-(x0 + x1) / 2.0, -(y0 + y1) / 2.0),
        psMat.compose(psMat.scale(scale), psMat.translate(cx, cy))))
    cut(g, hole)
    g.round()


def pad_button(font, ch, direction):
    """A pad cross with an arrow cut out of it, pointing one way."""
    size = TOP - BOTTOM
    cx = SIDE + size / 2.0
    cy = BOTTOM + size / 2.0
    h = size / 2.0
    arm = size * 0.22  # half the width of an arm
    g = new_picture(font, ch)
    cross = fontforge.layer()
    cross += polygon([
        (cx - arm, cy + h), (cx + arm, cy + h), (cx + arm, cy + arm),
        (cx + h, cy + arm), (cx + h, cy - arm), (cx + arm, cy - arm),
        (cx + arm, cy - h), (cx - arm, cy - h), (cx - arm, cy - arm),
        (cx - h, cy - arm), (cx - h, cy + arm), (cx - arm, cy + arm)])
    g.foreground = cross

    # An arrowhead pointing up, from the centre into the upper arm; thin
    # arrows vanish at 12 points, a solid wedge still reads. Rotated
    # afterwards for the other directions.
    tip = h - size * 0.07
    base = -arm * 0.55
    half = arm * 0.80
    arrow = [(0, tip), (half, base), (-half, base)]
    turn = {"up": 0, "left": 90, "down": 180, "right": 270}[direction]
    rot = psMat.rotate(turn * 3.141592653589793 / 180.0)
    hole = fontforge.layer()
    hole += polygon(arrow)
    hole.transform(psMat.compose(rot, psMat.translate(cx, cy)))
    cut(g, hole)
    g.round()


def set_vertical_metrics(font):
    # The same numbers in hhea, OS/2 typo and OS/2 win, so every reader
    # (FreeType picks by flags and zeroes) lands on the same ascent.
    font.hhea_ascent_add = False
    font.hhea_descent_add = False
    font.os2_typoascent_add = False
    font.os2_typodescent_add = False
    font.os2_winascent_add = False
    font.os2_windescent_add = False
    font.hhea_ascent = ASCENT
    font.hhea_descent = -DESCENT
    font.hhea_linegap = LINE_GAP
    font.os2_typoascent = ASCENT
    font.os2_typodescent = -DESCENT
    font.os2_typolinegap = LINE_GAP
    font.os2_winascent = ASCENT
    font.os2_windescent = DESCENT
    font.os2_use_typo_metrics = True


def rename(font):
    font.fontname = PS_NAME
    font.familyname = FAMILY
    font.fullname = FAMILY
    font.version = VERSION
    font.sfntRevision = 0x00010000
    kept = ("Copyright", "License", "License URL", "SubFamily")
    old = font.sfnt_names
    font.sfnt_names = ()
    for lang, key, value in old:
        if key in kept:
            font.appendSFNTName(lang, key, value)
    lang = "English (US)"
    font.appendSFNTName(lang, "Family", FAMILY)
    font.appendSFNTName(lang, "Fullname", FAMILY)
    font.appendSFNTName(lang, "UniqueID", FAMILY + " " + VERSION)
    font.appendSFNTName(lang, "PostScriptName", PS_NAME)
    font.appendSFNTName(lang, "Version", "Version " + VERSION)
    font.appendSFNTName(
        lang, "Descriptor",
        "Condensed from DejaVu Sans for the game Troka, with pictures of "
        "the console's buttons in place of ; < > * [ ~ { and `.")
    font.os2_vendor = "TROK"


def main():
    out = sys.argv[1]
    font = fontforge.open(SOURCE)
    bold = fontforge.open(BOLD)
    keep_only(font)
    strip_layout(font)
    condense(font)
    for ch, letter in BUTTONS.items():
        face_button(font, bold, ch, letter)
    for ch, direction in PAD.items():
        pad_button(font, ch, direction)
    set_vertical_metrics(font)
    rename(font)
    font.generate(out, flags=("omit-instructions", "no-FFTM-table"))


if __name__ == "__main__":
    main()
