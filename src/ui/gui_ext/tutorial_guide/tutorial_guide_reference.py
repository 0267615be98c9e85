# Independent reference for the tutorial hole: each line "op hex..." (float32 bit patterns) gives
# one line of float32 results as 8 hex digits. Every operation is rounded to float32 at once
# (struct), as single-precision code computes it. Flags print as the floats 0 and 1.
#   hole c0x c0y c1y c3x             -> centre x, centre y, half width, half height, radius
#   move sx sy ex ey time dt n       -> centre x, centre y after n frames of dt, moving flag
#   size full scale time dt n circle -> size after n frames of dt, scaling flag
import math
import struct
import sys


def f(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def fb(h):
    return struct.unpack("<f", struct.pack("<I", int(h, 16)))[0]


def hx(v):
    v = float(v)  # flags as 0.0 / 1.0
    if math.isnan(v):
        return "nan"
    return "%08x" % struct.unpack("<I", struct.pack("<f", v))[0]


def clamp01(t):
    return min(max(t, 0.0), 1.0)


def hole(c0x, c0y, c1y, c3x):
    w = f(f(c3x - c0x) * 0.5)
    h = f(f(c1y - c0y) * 0.5)
    cx = f(c0x + w)
    cy = f(c0y + h)
    r = f(math.sqrt(f(f(w * w) + f(h * h))))
    return [cx, cy, w, h, r]


def move(sx, sy, ex, ey, time, dt, n):
    if not time > 0:
        return [ex, ey, False]
    x, y, timer, moving = sx, sy, 0.0, True
    for _ in range(int(n)):
        if not moving:
            break
        timer = f(timer + f(dt / time))
        t = clamp01(timer)
        x = f(sx + f(f(ex - sx) * t))
        y = f(sy + f(f(ey - sy) * t))
        if timer >= 1:
            moving = False
    return [x, y, moving]


def size(full, scale, time, dt, n, circle):
    start = f(full * scale)
    if not time > 0:
        return [full, False]
    value = start if circle else full  # the rectangle keeps its full size until the next frame
    timer, scaling = 0.0, True
    for _ in range(int(n)):
        if not scaling:
            break
        timer = f(timer + f(dt / time))
        t = clamp01(timer)
        value = f(start + f(t * f(full - start)))
        if timer >= 1:
            scaling = False
    return [value, scaling]


OPS = {"hole": hole, "move": move, "size": size}

for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    args = [fb(h) for h in parts[1:]]
    print(" ".join(hx(v) for v in OPS[parts[0]](*args)))
