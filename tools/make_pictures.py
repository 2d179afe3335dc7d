#!/usr/bin/python3
"""Draw every picture of both blok sets, the explosion and the splash.

Usage: make_pictures.py OUTDIR

Everything is drawn from code with fixed seeds, so the same Pillow gives the
same bytes. Shapes with curves are drawn four times larger and scaled down,
which gives clean edges without relying on anti-aliased primitives.
"""
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
SS = 4  # supersampling factor

# Kind colours 1..6; the game's starfield uses the same ones.
KINDS = [(200, 106, 0), (200, 166, 0), (76, 150, 0),
         (0, 0, 160), (86, 33, 116), (175, 0, 0)]


def clamp(v):
    return max(0, min(255, int(round(v))))


def shade(rgb, f):
    """f > 0 mixes towards white, f < 0 towards black."""
    if f >= 0:
        return tuple(clamp(c + (255 - c) * f) for c in rgb)
    return tuple(clamp(c * (1 + f)) for c in rgb)


def with_alpha(rgb, a=255):
    return tuple(rgb) + (a,)


def down(img, size):
    return img.resize(size, Image.LANCZOS)


def save(img, outdir, number):
    img.save(os.path.join(outdir, "%d.png" % number), optimize=False)


# ---------------------------------------------------------------- bloks

def blok_set1(rgb, size=16):
    """A bevelled square: light top-left edge, dark bottom-right edge, a
    face shaded from top to bottom and a small gleam, so it reads as a
    solid piece on black and over the coloured starfield."""
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    px = img.load()
    u = size / 16.0
    bevel = max(2, int(round(2 * u)))
    for y in range(size):
        for x in range(size):
            edge = min(x, y, size - 1 - x, size - 1 - y)
            if edge == 0:
                c = shade(rgb, -0.55)           # dark rim separates neighbours
            elif edge < bevel + 1:
                if x - 1 < y and size - 1 - x > y - 1 and x < size - 1 - y:
                    c = shade(rgb, 0.45)        # top/left faces light
                elif x < y and x <= size - 1 - y:
                    c = shade(rgb, 0.20)        # left
                elif y < x and y <= size - 1 - x:
                    c = shade(rgb, 0.45)        # top
                elif x > y:
                    c = shade(rgb, -0.30)       # right
                else:
                    c = shade(rgb, -0.40)       # bottom
            else:
                t = (y - bevel) / float(size - 2 * bevel)
                c = shade(rgb, 0.12 - 0.25 * t)
            px[x, y] = with_alpha(c)
    # Round the four corners off by one pixel.
    for x, y in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
        px[x, y] = (0, 0, 0, 0)
    g = max(1, int(round(u)))
    gx, gy = bevel + g, bevel + g
    for dy in range(g * 2):
        for dx in range(g * 2):
            if dx + dy < g * 3:
                px[gx + dx, gy + dy] = with_alpha(shade(rgb, 0.75))
    return img


def symbol_shape(draw, kind, cx, cy, r, fill, outline, width):
    """The mark that tells kind 1..6 apart without colour."""
    if kind == 1:    # disc
        draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=fill,
                     outline=outline, width=width)
    elif kind == 2:  # triangle
        pts = [(cx, cy - r * 1.1), (cx + r * 1.1, cy + r * 0.85),
               (cx - r * 1.1, cy + r * 0.85)]
        draw.polygon(pts, fill=fill, outline=outline, width=width)
    elif kind == 3:  # plus
        a = r * 0.42
        pts = [(cx - a, cy - r), (cx + a, cy - r), (cx + a, cy - a),
               (cx + r, cy - a), (cx + r, cy + a), (cx + a, cy + a),
               (cx + a, cy + r), (cx - a, cy + r), (cx - a, cy + a),
               (cx - r, cy + a), (cx - r, cy - a), (cx - a, cy - a)]
        draw.polygon(pts, fill=fill, outline=outline, width=width)
    elif kind == 4:  # two bars
        h = r * 0.36
        for y0 in (cy - r * 0.78, cy + r * 0.78 - 2 * h):
            draw.rectangle([cx - r * 1.05, y0, cx + r * 1.05, y0 + 2 * h],
                           fill=fill, outline=outline, width=width)
    elif kind == 5:  # cross (X)
        a = r * 0.40
        r = r * 1.15
        pts = []
        for i in range(4):
            ang = math.pi / 4 + i * math.pi / 2
            ca, sa = math.cos(ang), math.sin(ang)
            # arm end corners, then the notch between this arm and the next
            for px_, py_ in ((r * 1.05, -a), (r * 1.05, a)):
                pts.append((cx + px_ * ca - py_ * sa, cy + px_ * sa + py_ * ca))
            ang2 = ang + math.pi / 4
            d = a * math.sqrt(2)
            pts.append((cx + d * math.cos(ang2), cy + d * math.sin(ang2)))
        draw.polygon(pts, fill=fill, outline=outline, width=width)
    else:            # hollow square
        draw.rectangle([cx - r, cy - r, cx + r, cy + r], fill=outline)
        w = r * 0.42
        draw.rectangle([cx - r + width, cy - r + width, cx + r - width,
                        cy + r - width], fill=fill)
        draw.rectangle([cx - r + w + width, cy - r + w + width,
                        cx + r - w - width, cy + r - w - width], fill=outline)


def blok_set2(kind, size=16):
    """A rounded glassy tile with a white mark of its own per kind."""
    rgb = KINDS[kind - 1]
    big = size * SS
    img = Image.new("RGBA", (big, big), with_alpha(shade(rgb, -0.5), 0))
    d = ImageDraw.Draw(img)
    rad = 3 * SS * size // 16
    d.rounded_rectangle([0, 0, big - 1, big - 1], radius=rad,
                        fill=with_alpha(shade(rgb, -0.55)))
    m = SS * size // 16
    # face: gradient from light top to the plain colour at the bottom
    face = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    fd = ImageDraw.Draw(face)
    for y in range(big):
        t = y / float(big)
        fd.line([(0, y), (big, y)], fill=with_alpha(shade(rgb, 0.30 - 0.45 * t)))
    mask = Image.new("L", (big, big), 0)
    ImageDraw.Draw(mask).rounded_rectangle([m, m, big - 1 - m, big - 1 - m],
                                           radius=rad - m, fill=255)
    img.paste(face, (0, 0), mask)
    # glass gleam over the top half
    gl = Image.new("L", (big, big), 0)
    ImageDraw.Draw(gl).rounded_rectangle(
        [2 * m, 2 * m, big - 1 - 2 * m, big // 2 - m], radius=rad - m, fill=70)
    white = Image.new("RGBA", (big, big), (255, 255, 255, 255))
    img.paste(white, (0, 0), gl)
    d = ImageDraw.Draw(img)
    c = big / 2.0
    symbol_shape(d, kind, c, c + 0.2 * m, 4.3 * m, (255, 255, 255, 255),
                 with_alpha(shade(rgb, -0.7)), int(1.0 * m))
    return down(img, (size, size))


# ----------------------------------------------------------- explosion

def explosion_frames():
    """Twelve frames: a hot core swells, flashes white, throws sparks and
    fades out to nothing."""
    rnd = random.Random(1405)
    sparks = [(rnd.uniform(0, 2 * math.pi), rnd.uniform(0.55, 1.0),
               rnd.uniform(0.6, 1.2)) for _ in range(14)]
    frames = []
    big = 16 * SS
    c = big / 2.0
    for i in range(12):
        img = Image.new("RGBA", (big, big), (255, 200, 80, 0))
        if i < 11:
            t = i / 10.0
            d = ImageDraw.Draw(img)
            fade = 1.0 if i <= 4 else max(0.0, 1.0 - (i - 4) / 6.5)
            # outer glow ring
            rr = SS * (2.0 + 7.5 * math.sqrt(t))
            glow = (255, int(150 - 90 * t), int(40 * (1 - t)))
            d.ellipse([c - rr, c - rr, c + rr, c + rr],
                      fill=glow + (int(170 * fade * (1.0 - 0.75 * t)),))
            # sparks fly outward after the flash
            if i >= 3:
                for ang, sp, sz in sparks:
                    dist = SS * 7.0 * sp * min(1.0, (i - 2) / 7.0) + SS * 1.5
                    x = c + dist * math.cos(ang)
                    y = c + dist * math.sin(ang)
                    s = SS * sz * (1.2 if i < 7 else 0.9)
                    scol = (255, int(220 - 18 * i), int(120 - 10 * i))
                    d.ellipse([x - s, y - s, x + s, y + s],
                              fill=scol + (int(255 * fade),))
            # core: white at the flash, shrinking afterwards
            if i <= 6:
                core = SS * [1.5, 3.0, 4.5, 6.5, 7.5, 5.0, 2.5][i]
                col = (255, 255, 255) if i in (3, 4) else (255, 235, 150)
                d.ellipse([c - core, c - core, c + core, c + core],
                          fill=col + (int(255 * fade),))
            img = img.filter(ImageFilter.GaussianBlur(SS * 0.35))
        small = down(img, (16, 16))
        if i == 11:
            small = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        frames.append(small)
    return frames


# ----------------------------------------------------------- pointers

def pointer(style, right):
    """A 22 x 22 arrow; pointing right is for the mark left of an item."""
    big = 22 * SS
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    s = SS
    if style == 1:
        body = [(3 * s, 3 * s), (19 * s, 11 * s), (3 * s, 19 * s),
                (7 * s, 11 * s)]
        d.polygon([(x + s, y + s) for x, y in body], fill=(0, 0, 0, 160))
        d.polygon(body, fill=(120, 50, 0, 255))
        inner = [(5.5 * s, 6 * s), (16 * s, 11 * s), (5.5 * s, 16 * s),
                 (8.5 * s, 11 * s)]
        d.polygon(inner, fill=(255, 160, 30, 255))
        d.polygon([(5.5 * s, 6 * s), (16 * s, 11 * s), (8.5 * s, 11 * s)],
                  fill=(255, 214, 120, 255))
    else:
        for k, col in ((0, (40, 200, 255, 255)), (1, (40, 200, 255, 150))):
            off = k * 7 * s
            pts = [(2 * s + off, 4 * s), (7 * s + off, 4 * s),
                   (14 * s + off, 11 * s), (7 * s + off, 18 * s),
                   (2 * s + off, 18 * s), (9 * s + off, 11 * s)]
            d.polygon(pts, fill=col, outline=(230, 250, 255, 255), width=s)
    img = down(img, (22, 22))
    if not right:
        img = img.transpose(Image.FLIP_LEFT_RIGHT)
    return img


# ------------------------------------------------------------- panels

def panel(style):
    img = Image.new("RGBA", (80, 240), (0, 0, 0, 255))
    px = img.load()
    for y in range(240):
        for x in range(80):
            if style == 1:
                t = y / 239.0
                c = (10 + 8 * t, 14 + 10 * t, 40 + 18 * t)
                if (x + y) % 16 == 0:
                    c = (c[0] + 4, c[1] + 5, c[2] + 9)
            else:
                t = abs(y - 120) / 120.0
                c = (26 - 8 * t, 24 - 8 * t, 30 - 8 * t)
                if y % 4 == 0:
                    c = (c[0] - 5, c[1] - 5, c[2] - 4)
            px[x, y] = with_alpha(tuple(clamp(v) for v in c))
    d = ImageDraw.Draw(img)
    if style == 1:
        d.line([(0, 0), (0, 239)], fill=(90, 110, 180, 255))
        d.line([(1, 0), (1, 239)], fill=(40, 50, 100, 255))
        d.line([(79, 0), (79, 239)], fill=(5, 6, 20, 255))
    else:
        d.line([(0, 0), (0, 239)], fill=(40, 200, 255, 255))
        d.line([(1, 0), (1, 239)], fill=(20, 80, 110, 255))
        for y in (0, 239):
            d.line([(0, y), (79, y)], fill=(20, 80, 110, 255))
    return img


# -------------------------------------------------------------- doors

def door_pair(style):
    """Both door halves are drawn as one closed door and cut in the middle,
    so the seam and the emblem line up exactly."""
    W, H = 320, 240
    big = Image.new("RGBA", (W * SS, H * SS), (0, 0, 0, 255))
    d = ImageDraw.Draw(big)
    s = SS
    if style == 1:
        for y in range(H * s):
            t = y / float(H * s)
            v = 70 + 40 * math.sin(t * math.pi)
            d.line([(0, y), (W * s, y)], fill=(clamp(v * 0.8), clamp(v * 0.85),
                                              clamp(v * 1.05), 255))
        # riveted plates
        for px0, px1 in ((8, 148), (172, 312)):
            for py0, py1 in ((8, 116), (124, 232)):
                d.rectangle([px0 * s, py0 * s, px1 * s, py1 * s],
                            outline=(150, 160, 190, 255), width=s)
                d.rectangle([(px0 + 1) * s, (py0 + 1) * s, (px1 + 1) * s,
                             (py1 + 1) * s], outline=(30, 32, 45, 255), width=s)
                for rx in (px0 + 6, px1 - 6):
                    for ry in (py0 + 6, py1 - 6):
                        d.ellipse([(rx - 2) * s, (ry - 2) * s, (rx + 2) * s,
                                   (ry + 2) * s], fill=(40, 42, 55, 255))
                        d.ellipse([(rx - 2) * s, (ry - 2) * s, (rx + 1) * s,
                                   (ry + 1) * s], fill=(180, 185, 210, 255))
        # hazard stripes along the meeting edge
        for y in range(-2, H // 10 + 2):
            y0 = y * 10 * s
            for x0 in (150 * s, 160 * s):
                d.polygon([(x0, y0), (x0 + 10 * s, y0 + 10 * s),
                           (x0 + 10 * s, y0 + 15 * s), (x0, y0 + 5 * s)],
                          fill=(200, 166, 0, 255))
        d.line([(150 * s, 0), (150 * s, H * s)], fill=(20, 20, 25, 255), width=s)
        d.line([(170 * s, 0), (170 * s, H * s)], fill=(20, 20, 25, 255), width=s)
        d.line([(160 * s, 0), (160 * s, H * s)], fill=(0, 0, 0, 255), width=2 * s)
        # round emblem of the six kinds, split by the seam
        cx, cy, r = 160 * s, 120 * s, 34 * s
        d.ellipse([cx - r - 3 * s, cy - r - 3 * s, cx + r + 3 * s,
                   cy + r + 3 * s], fill=(30, 32, 45, 255))
        for k in range(6):
            a0 = -90 + k * 60
            d.pieslice([cx - r, cy - r, cx + r, cy + r], a0, a0 + 60,
                       fill=with_alpha(KINDS[k]))
        d.ellipse([cx - 14 * s, cy - 14 * s, cx + 14 * s, cy + 14 * s],
                  fill=(40, 44, 60, 255), outline=(160, 170, 200, 255),
                  width=2 * s)
    else:
        for y in range(H * s):
            t = y / float(H * s)
            d.line([(0, y), (W * s, y)],
                   fill=(clamp(18 + 14 * t), clamp(26 + 20 * t),
                         clamp(46 + 26 * t), 255))
        # hexagon mesh
        hr = 14 * s
        for row in range(-1, 12):
            for col in range(-1, 14):
                hx = col * hr * 1.75 + (row % 2) * hr * 0.875
                hy = row * hr * 1.5
                pts = [(hx + hr * 0.95 * math.cos(math.pi / 6 + i * math.pi / 3),
                        hy + hr * 0.95 * math.sin(math.pi / 6 + i * math.pi / 3))
                       for i in range(6)]
                d.polygon(pts, outline=(50, 80, 120, 255), width=s)
        # glowing seam and a rim
        for k, col in ((6, (20, 70, 100)), (3, (30, 140, 200)), (1, (170, 240, 255))):
            d.rectangle([(160 - k) * s, 0, (160 + k) * s, H * s],
                        fill=col + (255,))
        d.line([(160 * s, 0), (160 * s, H * s)], fill=(5, 10, 20, 255), width=s)
        d.rectangle([0, 0, W * s - 1, H * s - 1], outline=(40, 200, 255, 255),
                    width=2 * s)
        # the six marks in a ring round the seam
        d.ellipse([116 * s, 76 * s, 204 * s, 164 * s],
                  outline=(30, 140, 200, 255), width=2 * s)
        for k in range(6):
            ang = -math.pi / 2 + k * math.pi / 3
            mx = 160 * s + 44 * s * math.cos(ang)
            my = 120 * s + 44 * s * math.sin(ang)
            symbol_shape(d, k + 1, mx, my, 7 * s, (220, 245, 255, 255),
                         (30, 140, 200, 255), s)
    img = down(big, (W, H))
    return img.crop((0, 0, 160, 240)), img.crop((160, 0, 320, 240))


# ---------------------------------------------------- logo and title O

def ring_o(size, cx, cy, rx, ry, stroke, style):
    """The O of the title: a ring in the six kind colours (set 1) or a
    bright tube with the six marks (set 2). Drawn at SS scale."""
    w, h = size
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    box = [cx - rx, cy - ry, cx + rx, cy + ry]
    inner = [cx - rx + stroke, cy - ry + stroke, cx + rx - stroke,
             cy + ry - stroke]
    if style == 1:
        for k in range(6):
            a0 = -90 + k * 60
            d.pieslice(box, a0, a0 + 60, fill=with_alpha(shade(KINDS[k], 0.15)))
        # light rim on the upper left, dark on the lower right
        d.arc(box, 150, 300, fill=(255, 255, 255, 150), width=max(1, int(stroke // 4)))
        d.arc(box, -30, 120, fill=(0, 0, 0, 110), width=max(1, int(stroke // 4)))
    else:
        d.ellipse(box, fill=(40, 200, 255, 255))
        d.arc(box, 150, 300, fill=(230, 250, 255, 255), width=max(1, int(stroke // 3)))
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).ellipse(inner, fill=255)
    img.paste((0, 0, 0, 0), (0, 0), mask)
    return img


def logo(style):
    """The name as a picture: 114 wide, 62 high, the O being our ring."""
    W, H = 114, 62
    s = SS
    font = ImageFont.truetype(BOLD, 36 * s)
    top = 4 * s
    cap = 27 * s
    gap = 1 * s
    widths = []
    for ch in "TROKA":
        l, t, r, b = font.getbbox(ch)
        widths.append(27 * s if ch == "O" else r - l)
    total = sum(widths) + gap * 4 + 4 * s
    size = (total, H * s)
    letters = Image.new("L", size, 0)
    ring = Image.new("RGBA", size, (0, 0, 0, 0))
    ld = ImageDraw.Draw(letters)
    x = 2 * s
    for ch, wdt in zip("TROKA", widths):
        if ch == "O":
            ring = ring_o(size, x + wdt / 2.0, top + cap / 2.0, wdt / 2.0,
                          cap / 2.0, 8 * s, style)
        else:
            l, t, r, b = font.getbbox(ch)
            ld.text((x - l, top - t), ch, font=font, fill=255)
        x += wdt + gap
    grad = Image.new("RGBA", size, (0, 0, 0, 0))
    gd = ImageDraw.Draw(grad)
    for y in range(size[1]):
        t = (y - top) / float(cap)
        if style == 1:
            col = (255, clamp(230 - 110 * t), clamp(120 - 120 * t), 255)
        else:
            col = (clamp(240 - 60 * t), clamp(250 - 40 * t), 255, 255)
        gd.line([(0, y), (size[0], y)], fill=col)
    shape = Image.composite(Image.new("L", size, 255), letters,
                            ring.getchannel("A"))
    outline = shape.filter(ImageFilter.MaxFilter(2 * s + 1))
    edge = (20, 10, 0, 255) if style == 1 else (0, 30, 60, 255)
    word = Image.new("RGBA", size, (0, 0, 0, 0))
    word.paste(Image.new("RGBA", size, edge), (0, 0), outline)
    word.paste(grad, (0, 0), letters)
    word.alpha_composite(ring)
    width = min(size[0], (W - 2) * s)
    word = word.resize((width, size[1]), Image.LANCZOS)
    big = Image.new("RGBA", (W * s, H * s), (0, 0, 0, 0))
    big.alpha_composite(word, ((W * s - width) // 2, 0))
    # the six bloks in a row underneath
    for k in range(6):
        tile = blok_set1(KINDS[k], 14) if style == 1 else blok_set2(k + 1, 14)
        tile = tile.resize((14 * s, 14 * s), Image.NEAREST)
        big.alpha_composite(tile, ((6 + k * 17) * s, 44 * s))
    return down(big, (W, H))


def intro_b(style):
    """Stands for the O of the 80-point title: "TR" is drawn from 55 pixels
    left of this picture and "KA" from 100 pixels right of its left edge,
    both with their top 34 pixels below its top. The ring sits where the
    font's capitals do, between x 45 and 97 and y 34 and 93 (the game font's
    ascent is its cap height), and the rest is decoration above and below
    the letters. The ring is the picture's middle, so the title centres on
    the screen when the intro centres this picture."""
    W, H = 142, 127
    big = Image.new("RGBA", (W * SS, H * SS), (0, 0, 0, 0))
    s = SS
    cx, cy = 71.0 * s, 63.5 * s
    # soft halo behind the ring
    halo = Image.new("RGBA", big.size, (0, 0, 0, 0))
    hd = ImageDraw.Draw(halo)
    hc = (255, 150, 40) if style == 1 else (40, 200, 255)
    hd.ellipse([cx - 34 * s, cy - 37 * s, cx + 34 * s, cy + 37 * s],
               fill=hc + (90,))
    halo = halo.filter(ImageFilter.GaussianBlur(6 * s))
    # only outside the ring: inside, the letter stays hollow
    hole = Image.new("L", big.size, 0)
    ImageDraw.Draw(hole).ellipse([cx - 18 * s, cy - 21.5 * s, cx + 18 * s,
                                  cy + 21.5 * s], fill=255)
    halo.paste((0, 0, 0, 0), (0, 0), hole)
    big.alpha_composite(halo)
    ring = ring_o(big.size, cx, cy, 26.5 * s, 30.0 * s, 8.5 * s, style)
    big.alpha_composite(ring)
    # three bloks above and three below, clear of the letters
    for k in range(6):
        tile = blok_set1(KINDS[k], 16) if style == 1 else blok_set2(k + 1, 16)
        tile = tile.resize((16 * s, 16 * s), Image.NEAREST)
        col = k % 3
        x = (71 - 27 + col * 19) * s
        y = (10 if k < 3 else 101) * s
        if col == 1:
            y += (-6 if k < 3 else 6) * s
        big.alpha_composite(tile, (int(x), int(y)))
    return down(big, (W, H))


# -------------------------------------------------- intro A and splash

def blok_wall(style, cols, rows, seed):
    """A heap of bloks, higher in the middle: the picture the title pushes
    off the screen."""
    rnd = random.Random(seed)
    img = Image.new("RGBA", (cols * 16, rows * 16), (0, 0, 0, 0))
    tiles = [blok_set1(KINDS[k]) if style == 1 else blok_set2(k + 1)
             for k in range(6)]
    for c in range(cols):
        centre = (cols - 1) / 2.0
        height = rows - int(abs(c - centre) * 0.55 + rnd.random() * 1.4)
        for r in range(rows - height, rows):
            img.alpha_composite(tiles[rnd.randrange(6)], (c * 16, r * 16))
    return img


def starfield(w, h, seed, count):
    img = Image.new("RGBA", (w, h), (0, 0, 0, 255))
    px = img.load()
    rnd = random.Random(seed)
    for _ in range(count):
        x, y = rnd.randrange(w), rnd.randrange(h)
        col = KINDS[rnd.randrange(6)] if rnd.random() < 0.6 else (200, 200, 220)
        f = rnd.uniform(0.4, 1.0)
        px[x, y] = tuple(clamp(v * f + 30 * f) for v in col) + (255,)
    return img


def splash():
    img = starfield(320, 240, 29, 420)
    # glow band behind the title
    glow = Image.new("RGBA", (320, 240), (0, 0, 0, 0))
    ImageDraw.Draw(glow).ellipse([30, 50, 290, 150], fill=(255, 110, 20, 70))
    glow = glow.filter(ImageFilter.GaussianBlur(18))
    img.alpha_composite(glow)
    big_logo = logo(1).resize((228, 124), Image.LANCZOS)
    img.alpha_composite(big_logo, (46, 36))
    font = ImageFont.truetype(BOLD, 13)
    d = ImageDraw.Draw(img)
    line = "push the bloks, make them burst"
    l, t, r, b = font.getbbox(line)
    d.text(((320 - (r - l)) // 2 - l, 186), line, font=font,
           fill=(230, 230, 240, 255))
    return img


# ---------------------------------------------------------------- main

def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    save(logo(1), out, 1)
    save(pointer(1, True), out, 3)
    save(pointer(1, False), out, 4)
    save(panel(1), out, 5)
    for k in range(6):
        save(blok_set1(KINDS[k]), out, 6 + k)
    left, right = door_pair(1)
    save(left, out, 12)
    save(right, out, 13)
    for i, frame in enumerate(explosion_frames()):
        save(frame, out, 14 + i)
    save(blok_wall(1, 12, 8, 26), out, 26)
    save(intro_b(1), out, 27)
    save(splash(), out, 29)
    for k in range(6):
        save(blok_set2(k + 1), out, 30 + k)
    save(logo(2), out, 36)
    save(pointer(2, True), out, 37)
    save(pointer(2, False), out, 38)
    left, right = door_pair(2)
    save(left, out, 39)
    save(right, out, 40)
    save(blok_wall(2, 12, 8, 41), out, 41)
    save(intro_b(2), out, 42)
    save(panel(2), out, 43)


if __name__ == "__main__":
    main()
