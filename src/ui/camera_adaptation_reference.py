#!/usr/bin/env python3
"""Lens sizes of the camera adaptation in single precision: 5.4 / (width / height).

stdin: one "width height" pair per line. stdout: one size per line, "%.9g" (exact for a float).
Each operation is done in double and rounded to float32 (struct), which for one division gives the
correctly rounded single-precision result.
"""
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


for line in sys.stdin:
    if not line.strip():
        continue
    w, h = (f32(float(v)) for v in line.split())
    print("%.9g" % f32(f32(5.4) / f32(w / h)))
