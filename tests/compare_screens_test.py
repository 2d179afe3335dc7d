#!/usr/bin/python3
"""The screen comparison (tools/compare_screens.py) on small made-up screens."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "compare_screens.py")
W, H = 50, 40  # 2000 pixels: 0.2% is 4 of them


def expand(v565):
    r, g, b = v565 >> 11, (v565 >> 5) & 63, v565 & 31
    return r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2


def write_bmp(path, pixels, w=W, h=H, bits=24):
    """pixels: {(x, y): RGB565}, the rest a dark blue; bottom-up as SDL writes."""
    rows = []
    for y in reversed(range(h)):
        row = b""
        for x in range(w):
            v = pixels.get((x, y), 0x0010)
            row += struct.pack("<H", v) if bits == 16 else bytes(reversed(expand(v)))
        rows.append(row + b"\0" * (-len(row) % 4))
    image = b"".join(rows)
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F) if bits == 16 else b""
    offset = 54 + len(masks)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(image), 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 3 if bits == 16 else 0, len(image), 0, 0, 0, 0))
        f.write(masks + image)


class CompareScreens(unittest.TestCase):
    def run_tool(self, left, right):
        """(exit status, output) for two sets given as {name: (pixels, options)}."""
        with tempfile.TemporaryDirectory() as tmp:
            dirs = []
            for side, shots in (("a", left), ("b", right)):
                d = os.path.join(tmp, side)
                os.mkdir(d)
                for name, (pixels, options) in shots.items():
                    write_bmp(os.path.join(d, name + ".bmp"), pixels, **options)
                dirs.append(d)
            p = subprocess.run([sys.executable, TOOL] + dirs, capture_output=True, text=True)
            return p.returncode, p.stdout

    def test_verdicts(self):
        few = {(x, 7): 0xFFFF for x in range(4)}
        one_more = {(x, 7 + x // 4): 0xFFFF for x in range(5)}
        red_only = {(3, 3): 0xF800}
        cases = [
            # name, left, right, status, words the output must hold
            ("same", {"s": ({}, {})}, {"s": ({}, {})}, 0, ["1 of 1 screens identical"]),
            ("16-bit file against 24-bit", {"s": (red_only, {})}, {"s": (red_only, {"bits": 16})}, 0,
             ["1 of 1 screens identical"]),
            ("at the limit", {"s": ({}, {})}, {"s": (few, {})}, 0, ["s: 4 pixels differ (0.200%) in rows 7-7"]),
            ("over the limit", {"s": ({}, {})}, {"s": (one_more, {})}, 1,
             ["s: 5 pixels differ (0.250%) in rows 7-8  TOO MANY"]),
            ("one channel's lowest bit", {"s": ({(0, 0): 0x0000}, {})}, {"s": ({(0, 0): 0x0001}, {})}, 0,
             ["s: 1 pixels differ"]),
            ("missing", {"s": ({}, {}), "t": ({}, {})}, {"s": ({}, {})}, 1, ["t: missing from"]),
            ("other size", {"s": ({}, {})}, {"s": ({}, {"w": 48})}, 1, ["s: 50x40 against 48x40"]),
            ("nothing", {}, {}, 1, ["no screens to compare"]),
        ]
        for name, left, right, status, words in cases:
            with self.subTest(name):
                got, out = self.run_tool(left, right)
                self.assertEqual(got, status, out)
                for w in words:
                    self.assertIn(w, out)

    def test_lists_every_differing_screen(self):
        left = {n: ({}, {}) for n in ("a", "b", "c")}
        right = {"a": ({(1, 1): 0xFFFF}, {}), "b": ({}, {}), "c": ({(2, 30): 0x07E0}, {})}
        status, out = self.run_tool(left, right)
        self.assertEqual(status, 0, out)
        self.assertIn("a: 1 pixels differ", out)
        self.assertIn("c: 1 pixels differ (0.050%) in rows 30-30", out)
        self.assertNotIn("b:", out)
        self.assertIn("1 of 3 screens identical", out)


if __name__ == "__main__":
    unittest.main()
