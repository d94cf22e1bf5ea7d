#!/usr/bin/env python3
"""Writes the state fuzzer's seed corpus: states as a host stores them, and damaged ones.

Layout (little-endian, unaligned): editor width, height (int32), scale (float32), the
plain values of Gate, Hold, Filter, Mix, Bypass (float64), host-bypass flag (int32).
Usage: make-corpus.py [output folder]   (default: corpus/ beside this script)
"""
import math
import os
import struct
import sys

DEFAULTS = (0.0, 100.0, 0.0, 100.0, 1.0)


def state(width=0, height=0, scale=0.0, values=DEFAULTS, flag=0):
    return struct.pack("<iif5di", width, height, scale, *values, flag)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    os.makedirs(out, exist_ok=True)
    nan, inf = math.nan, math.inf
    full = state(394, 558, 1.5, (37.5, 250.25, 12.5, 66.0, 0.0), 1)
    seeds = {
        "default-56": state(),
        "empty": b"",
        "editor-only-12": state(400, 600, 1.25)[:12],
        "gate-and-hold-30": state(400, 600, 1.25, (80.0, 500.0, 70.0, 20.0, 1.0))[:30],
        "chunk-without-flag-52": full[:52],
        "nan-values-56": state(394, 558, nan, (nan, -nan, inf, -inf, nan)),
        "out-of-range-56": state(1000, 600, 3.0, (150.0, 5.0, -1.0, 1e308, 0.5), 7),
        "longer-80": full + bytes(range(24)),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
