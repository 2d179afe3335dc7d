#!/usr/bin/python3
"""Compose and render the six looping music tracks as 16-bit WAV files.

Usage: make_music.py OUTDIR   (writes OUTDIR/1.wav .. OUTDIR/6.wav)

Each tune has its own key, scale, tempo, chord loop and instruments; the
melody is drawn from a seeded random walk over chord and scale tones, so
the same seed always gives the same notes. Rendering is circular: a note
that rings past the end is wrapped to the start, which makes the loop
point seamless when the mixer restarts the track. Plain Python (no NumPy
on the target machine), so notes are rendered once and cached.
"""
import math
import os
import random
import struct
import sys
import wave
from operator import add

RATE = 22050
TAU = 2 * math.pi

SCALES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10],
}

# Chords as scale degrees (0 = tonic) of a triad on that degree.
TRACKS = [
    # 1: bright and bouncy
    dict(seed=11, root=60, scale="major", bpm=128, bars=40,
         prog=[0, 4, 5, 3, 0, 4, 3, 4], lead="square", bass="pluck",
         drums="four", swing=0.0, density=0.75),
    # 2: minor, driving
    dict(seed=22, root=57, scale="minor", bpm=140, bars=48,
         prog=[0, 5, 2, 6, 0, 5, 3, 4], lead="saw", bass="saw",
         drums="drive", swing=0.0, density=0.8),
    # 3: relaxed, swung
    dict(seed=33, root=62, scale="dorian", bpm=100, bars=36,
         prog=[0, 3, 0, 3, 6, 3, 4, 4], lead="bell", bass="sine",
         drums="shuffle", swing=0.18, density=0.55),
    # 4: calm and dreamy
    dict(seed=44, root=65, scale="major", bpm=84, bars=32,
         prog=[0, 5, 3, 4, 0, 5, 1, 4], lead="flute", bass="sine",
         drums="soft", swing=0.0, density=0.45),
    # 5: tense puzzle groove
    dict(seed=55, root=52, scale="minor", bpm=116, bars=40,
         prog=[0, 0, 5, 5, 3, 3, 4, 4], lead="square", bass="saw",
         drums="break", swing=0.08, density=0.65),
    # 6: sunny folk-rock
    dict(seed=66, root=55, scale="mixolydian", bpm=120, bars=40,
         prog=[0, 6, 3, 0, 0, 6, 3, 4], lead="pluck", bass="pluck",
         drums="four", swing=0.1, density=0.7),
]


def midi_hz(n):
    return 440.0 * 2 ** ((n - 69) / 12.0)


# ------------------------------------------------------------ voices

_cache = {}


def envelope(n, attack, decay, sustain, release):
    a = max(1, int(attack * RATE))
    d = max(1, int(decay * RATE))
    r = max(1, int(release * RATE))
    env = []
    for i in range(n):
        if i < a:
            v = i / a
        elif i < a + d:
            v = 1 - (1 - sustain) * (i - a) / d
        else:
            v = sustain
        if i > n - r:
            v *= (n - i) / r
        env.append(v)
    return env


def tone(kind, note, seconds):
    """One note as a list of floats about -1..1, cached by its parameters."""
    key = (kind, note, round(seconds, 4))
    if key in _cache:
        return _cache[key]
    f = midi_hz(note)
    w = TAU * f / RATE
    if kind == "square":       # soft pulse: odd harmonics, rolled off
        n = int(seconds * RATE)
        env = envelope(n, 0.005, 0.08, 0.55, 0.05)
        out = [e * (math.sin(w * i) + math.sin(3 * w * i) / 4
                    + math.sin(5 * w * i) / 10) * 0.8 for i, e in enumerate(env)]
    elif kind == "saw":
        n = int(seconds * RATE)
        env = envelope(n, 0.01, 0.1, 0.6, 0.06)
        out = [e * (math.sin(w * i) + math.sin(2 * w * i) / 2.5
                    + math.sin(3 * w * i) / 5 + math.sin(4 * w * i) / 9) * 0.7
               for i, e in enumerate(env)]
    elif kind == "bell":       # FM bell, rings on
        n = int((seconds + 0.4) * RATE)
        out = [math.exp(-3.0 * i / RATE) * math.sin(w * i + 1.6 * math.exp(
            -5.0 * i / RATE) * math.sin(3.5 * w * i)) for i in range(n)]
        fade = min(n, int(0.02 * RATE))
        for i in range(fade):
            out[n - 1 - i] *= i / fade
    elif kind == "flute":
        n = int(seconds * RATE)
        env = envelope(n, 0.06, 0.1, 0.8, 0.12)
        # 5 Hz vibrato of 0.6% in pitch, as a phase wobble
        depth = 0.006 * f / 5.0
        out = [e * (math.sin(w * i + depth * math.sin(TAU * 5.0 * i / RATE))
                    + 0.15 * math.sin(2 * w * i)) * 0.9
               for i, e in enumerate(env)]
    elif kind == "pluck":
        n = int((seconds + 0.15) * RATE)
        out = [math.exp(-6.0 * i / RATE) * (math.sin(w * i)
               + 0.5 * math.exp(-14.0 * i / RATE) * math.sin(2 * w * i)
               + 0.25 * math.exp(-20.0 * i / RATE) * math.sin(3 * w * i))
               for i in range(n)]
        a = int(0.003 * RATE)
        for i in range(a):
            out[i] *= i / a
        fade = int(0.02 * RATE)
        for i in range(fade):
            out[n - 1 - i] *= i / fade
    elif kind == "sine":
        n = int(seconds * RATE)
        env = envelope(n, 0.01, 0.15, 0.7, 0.05)
        out = [e * (math.sin(w * i) + 0.2 * math.sin(2 * w * i))
               for i, e in enumerate(env)]
    elif kind == "pad":        # three detuned partials, slow swell
        n = int(seconds * RATE)
        env = envelope(n, 0.25, 0.3, 0.8, 0.3)
        w2, w3 = w * 1.004, w * 0.996
        out = [e * (math.sin(w * i) + 0.6 * math.sin(w2 * i)
                    + 0.6 * math.sin(w3 * i) + 0.2 * math.sin(2 * w * i)) / 2.4
               for i, e in enumerate(env)]
    else:
        raise ValueError(kind)
    _cache[key] = out
    return out


def drum(kind, rnd_seed):
    key = ("drum", kind)
    if key in _cache:
        return _cache[key]
    rnd = random.Random(rnd_seed)
    if kind == "kick":
        n = int(0.25 * RATE)
        out, ph = [], 0.0
        for i in range(n):
            t = i / RATE
            ph += TAU * (45 + 110 * math.exp(-t * 30)) / RATE
            out.append(math.sin(ph) * math.exp(-t * 14))
    elif kind == "snare":
        n = int(0.2 * RATE)
        out, lp = [], 0.0
        for i in range(n):
            t = i / RATE
            nz = rnd.uniform(-1, 1)
            lp += 0.6 * (nz - lp)
            out.append(0.7 * lp * math.exp(-t * 22)
                       + 0.4 * math.sin(TAU * 190 * t) * math.exp(-t * 30))
    elif kind == "hat":
        n = int(0.05 * RATE)
        out, prev = [], 0.0
        for i in range(n):
            nz = rnd.uniform(-1, 1)
            out.append((nz - prev) * 0.5 * math.exp(-i / RATE * 80))
            prev = nz
    else:
        raise ValueError(kind)
    _cache[key] = out
    return out


# -------------------------------------------------------------- mixing

class Bus:
    """A circular mono buffer as long as the whole loop."""

    def __init__(self, n):
        self.n = n
        self.buf = [0.0] * n

    def add(self, start, samples, gain):
        start %= self.n
        pos = 0
        while pos < len(samples):
            take = min(len(samples) - pos, self.n - start)
            seg = samples[pos:pos + take]
            if gain != 1.0:
                seg = [v * gain for v in seg]
            self.buf[start:start + take] = list(
                map(add, self.buf[start:start + take], seg))
            pos += take
            start = 0


def echo(buf, delay, feedback, taps=3):
    """Circular echo, so the loop stays seamless."""
    n = len(buf)
    out = buf[:]
    g = 1.0
    for k in range(1, taps + 1):
        g *= feedback
        d = (delay * k) % n
        shifted = buf[n - d:] + buf[:n - d]
        out = [a + g * b for a, b in zip(out, shifted)]
    return out


# ----------------------------------------------------------- composing

def chord_notes(scale, root, degree):
    notes = []
    for k in (0, 2, 4):
        idx = degree + k
        notes.append(root + scale[idx % 7] + 12 * (idx // 7))
    return notes


def compose(spec):
    rnd = random.Random(spec["seed"])
    scale = SCALES[spec["scale"]]
    root = spec["root"]
    beat = 60.0 / spec["bpm"]
    bar = 4 * beat
    bars = spec["bars"]
    n = int(round(bars * bar * RATE))
    lead, bass, pad, kit = Bus(n), Bus(n), Bus(n), Bus(n)

    def at(bar_i, beat_f):
        # swing pushes every off-beat eighth a little later
        frac = beat_f % 1.0
        if abs(frac - 0.5) < 1e-6:
            beat_f += spec["swing"]
        return int(round((bar_i * 4 + beat_f) * beat * RATE))

    # Two melody phrases (A and B) of 8 bars, each a walk over the scale
    # that lands on chord tones on strong beats; played A A B A with small
    # variations so the tune is recognisable but not a short repeat.
    def phrase(prng):
        notes = []
        pos = 7 + prng.randrange(3)
        for b in range(8):
            degree = spec["prog"][b % len(spec["prog"])]
            t = 0.0
            while t < 4.0 - 1e-9:
                strong = abs(t - round(t)) < 1e-9 and int(round(t)) % 2 == 0
                choices = [0.5, 1.0, 1.0, 1.5, 2.0] if spec["density"] < 0.6 \
                    else [0.5, 0.5, 1.0, 1.0, 1.5]
                length = prng.choice(choices)
                length = min(length, 4.0 - t)
                if prng.random() > spec["density"] and not strong:
                    notes.append((b, t, None, length))
                    t += length
                    continue
                if strong:
                    targets = [degree + 7, degree + 9, degree + 11,
                               degree + 14]
                    pos = min(targets, key=lambda d: abs(d - pos))
                else:
                    pos += prng.choice([-2, -1, -1, 1, 1, 2])
                    pos = max(4, min(16, pos))
                notes.append((b, t, pos, length))
                t += length
        return notes

    a_phrase = phrase(random.Random(spec["seed"] * 7 + 1))
    b_phrase = phrase(random.Random(spec["seed"] * 7 + 2))
    form = ["A", "A", "B", "A"]
    blocks = bars // 8
    for blk in range(blocks):
        ph = a_phrase if form[blk % 4] == "A" else b_phrase
        octave = 0 if blk % 2 == 0 else 12 * (rnd.random() < 0.3)
        for b, t, deg, length in ph:
            if deg is None:
                continue
            note = root + scale[deg % 7] + 12 * (deg // 7) - 12 + octave
            lead.add(at(blk * 8 + b, t), tone(spec["lead"], note,
                                                length * beat * 0.92), 0.32)
    # leftover bars (when bars is not a multiple of 8) keep chords only
    for b in range(bars):
        degree = spec["prog"][b % len(spec["prog"])]
        chord = chord_notes(scale, root - 12, degree)
        for note in chord:
            pad.add(at(b, 0), tone("pad", note, bar), 0.16)
        broot = root - 24 + scale[degree % 7]
        fifth = chord[2] - 12
        pattern = [(0, broot, 1.0), (1.5, broot, 0.5), (2, fifth, 1.0),
                   (3, broot + 12 if b % 2 else broot, 1.0)]
        if spec["bpm"] < 95:
            pattern = [(0, broot, 2.0), (2, fifth, 2.0)]
        for t, note, length in pattern:
            bass.add(at(b, t), tone(spec["bass"], note, length * beat * 0.9),
                     0.42)
        add_drums(kit, spec["drums"], b, at)
    return n, lead, bass, pad, kit, beat


def add_drums(kit, style, b, at):
    kick, snare, hat = drum("kick", 1), drum("snare", 2), drum("hat", 3)
    fill = b % 8 == 7
    if style == "four":
        for t in range(4):
            kit.add(at(b, t), kick, 0.9)
        for t in (1, 3):
            kit.add(at(b, t), snare, 0.55)
        for k in range(8):
            kit.add(at(b, k * 0.5 + 0.0), hat, 0.35 if k % 2 else 0.2)
    elif style == "drive":
        for t in (0, 1.5, 2, 2.5):
            kit.add(at(b, t), kick, 0.9)
        for t in (1, 3):
            kit.add(at(b, t), snare, 0.6)
        for k in range(16):
            kit.add(at(b, k * 0.25), hat, 0.3 if k % 2 == 0 else 0.15)
        if fill:
            for t in (3.25, 3.5, 3.75):
                kit.add(at(b, t), snare, 0.4)
    elif style == "shuffle":
        for t in (0, 2.5):
            kit.add(at(b, t), kick, 0.8)
        for t in (1, 3):
            kit.add(at(b, t), snare, 0.4)
        for k in range(8):
            kit.add(at(b, k * 0.5), hat, 0.3)
    elif style == "soft":
        kit.add(at(b, 0), kick, 0.6)
        kit.add(at(b, 2.5), kick, 0.35)
        kit.add(at(b, 2), snare, 0.22)
        for k in range(4):
            kit.add(at(b, k + 0.5), hat, 0.18)
    elif style == "break":
        for t in (0, 0.75, 2.5):
            kit.add(at(b, t), kick, 0.9)
        for t in (1, 3):
            kit.add(at(b, t), snare, 0.55)
        kit.add(at(b, 3.75), snare, 0.25)
        for k in range(8):
            kit.add(at(b, k * 0.5), hat, 0.28)
        if fill:
            for t in (3.5, 3.75):
                kit.add(at(b, t), kick, 0.6)


def render(spec):
    n, lead, bass, pad, kit, beat = compose(spec)
    # the lead gets a dotted-eighth echo on the other side for width
    wet = echo(lead.buf, int(beat * 0.75 * RATE), 0.35)
    left = [0.0] * n
    right = [0.0] * n
    mixes = [(lead.buf, 0.75, 0.45), (wet, 0.15, 0.35), (bass.buf, 0.7, 0.7),
             (pad.buf, 0.55, 0.7), (kit.buf, 0.62, 0.58)]
    for buf, gl, gr in mixes:
        left = [a + gl * v for a, v in zip(left, buf)]
        right = [a + gr * v for a, v in zip(right, buf)]
    # Loudness: bring the RMS to one level for every track, then a soft
    # limiter keeps peaks under full scale.
    rms = math.sqrt((sum(v * v for v in left) + sum(v * v for v in right))
                    / (2 * n))
    g = 0.14 / rms
    out = []
    for a, b in zip(left, right):
        out.append(softclip(a * g))
        out.append(softclip(b * g))
    return out


def softclip(x):
    # linear below 0.6, then bends smoothly towards 0.9 (about -1 dBFS)
    if -0.6 <= x <= 0.6:
        return x
    s = 1 if x > 0 else -1
    return s * (0.6 + 0.3 * math.tanh((abs(x) - 0.6) / 0.3))


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples),
                                  *[int(round(v * 32767)) for v in samples]))


def main():
    out = sys.argv[1]
    only = [int(a) for a in sys.argv[2:]] or range(1, len(TRACKS) + 1)
    for i in only:
        _cache.clear()
        samples = render(TRACKS[i - 1])
        write_wav(os.path.join(out, "%d.wav" % i), samples)


if __name__ == "__main__":
    main()
