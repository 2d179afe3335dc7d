#!/usr/bin/python3
"""Write the save file the game is installed with (a text file, whatever
its name says): 38 lines, one integer each.

Usage: make_save.py OUTFILE
"""
import sys

RECORDS = 0
BLOK_SPEED_STEP = 2     # pixels per frame
BLOK_SET = 1
VOLUME = 80
BUTTON_VOLUME = 80
SPARE = 0
OPEN, LOCKED = 1, 0


def main():
    values = [RECORDS, BLOK_SPEED_STEP, BLOK_SET, VOLUME, BUTTON_VOLUME]
    values += [RECORDS] * 7          # the other seven records
    values += [SPARE]
    values += [OPEN] + [LOCKED] * 24  # only the first challenge is playable
    assert len(values) == 38
    with open(sys.argv[1], "w", newline="\n") as f:
        for v in values:
            f.write("%i\n" % v)


if __name__ == "__main__":
    main()
