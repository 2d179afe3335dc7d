#!/usr/bin/python3
"""Synthesise the explosion effect: a 0.7 s, 22050 Hz, 16-bit mono WAV.

Usage: make_sound.py OUTFILE

A sharp crack, a falling thump and a rumble of filtered noise whose
filter closes as it dies away. Fixed seed, so the bytes never change.
"""
import math
import random
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.7


def main():
    rnd = random.Random(1)
    n = int(LENGTH * RATE)
    out = []
    phase = 0.0
    lp1 = lp2 = 0.0
    for i in range(n):
        t = i / RATE
        noise = rnd.uniform(-1.0, 1.0)
        # two one-pole low-passes whose cut-off falls from bright to dull
        k = 0.05 + 0.6 * math.exp(-t * 9.0)
        lp1 += k * (noise - lp1)
        lp2 += k * (lp1 - lp2)
        rumble = lp2 * 2.2 * math.exp(-t * 5.5)
        crack = noise * math.exp(-t * 90.0) * 0.8
        phase += 2 * math.pi * (38.0 + 120.0 * math.exp(-t * 18.0)) / RATE
        thump = math.sin(phase) * math.exp(-t * 7.0) * 0.9
        v = crack + rumble + thump
        # fade the very end so the effect stops without a click
        if t > LENGTH - 0.05:
            v *= (LENGTH - t) / 0.05
        out.append(v)
    peak = max(abs(v) for v in out)
    scale = 0.9 * 32767 / peak
    with wave.open(sys.argv[1], "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % n,
                                  *[int(round(v * scale)) for v in out]))


if __name__ == "__main__":
    main()
