# Independent reference for the fly effects. Each input line gives one output line.
#   duration n
#       -> the effect's duration as float32 bits (8 hex digits): every sprite's start delay
#          a*0.02*i counted inside the overall sequence, each sprite 0.2 s + a*0.015*i + 1 s,
#          each interval sum rounded to float32 and each end rounded up to float32, as the
#          sequences compute it (a = 2 when n < 11).
#   sprite bx by ex ey rx ry i n T
#       -> "x y z scale active" of sprite i at T seconds into the effect, from begin (bx, by) to
#          end (ex, ey) with jitter direction (rx, ry); evaluated by hand in double precision:
#          out-quad jitter, pause, in-sine Catmull-Rom path (even speed over 10 samples per
#          segment), in-back scale, then recycled (zero position, scale one, inactive).
import math
import struct
import sys


def f(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return "%08x" % struct.unpack("<I", struct.pack("<f", x))[0]


def a_of(n):
    return 2.0 if n < 11 else 1.0


def up(x):
    """x rounded up to float32: a sequence never ends before what it holds."""
    r = f(x)
    if r < x:
        r = struct.unpack("<f", struct.pack("<I", struct.unpack("<I", struct.pack("<f", r))[0] + (1 if r >= 0 else -1)))[0]
    return r


def pause(a, i):
    return f(f(a * f(0.015)) * i)


def delay(a, i):
    return f(f(a * f(0.02)) * i)


def sprite_duration(a, i):
    return up(f(f(0.2) + pause(a, i)) + 1.0)


def duration(n):
    a, d = a_of(n), 0.0
    for i in range(int(n)):
        d = max(d, up(delay(a, i) + sprite_duration(a, i)))
    return d


def out_quad(t):
    return t * (2 - t)


def in_sine(t):
    return 1 - math.cos(t * math.pi / 2)


def in_back(t):
    k = 1.70158
    return t * t * ((k + 1) * t - k)


def catmull_rom(pts, s, u):
    def p(i):
        return pts[min(max(i, 0), len(pts) - 1)]
    a, b, c, d = p(s - 1), p(s), p(s + 1), p(s + 2)
    if u <= 0:
        return b
    if u >= 1:
        return c
    t2, t3 = u * u, u * u * u
    return [0.5 * ((2 * b[k]) + (-a[k] + c[k]) * u + (2 * a[k] - 5 * b[k] + 4 * c[k] - d[k]) * t2
                   + (-a[k] + 3 * b[k] - 3 * c[k] + d[k]) * t3) for k in range(3)]


def path_point(pts, progress, res=10):
    lengths, prev = [0.0], pts[0]
    samples = []
    for s in range(len(pts) - 1):
        for k in range(1, res + 1):
            q = catmull_rom(pts, s, k / res)
            lengths.append(lengths[-1] + math.dist(q, prev))
            samples.append((s, k))
            prev = q
    at = min(max(progress, 0.0), 1.0) * lengths[-1]
    if at >= lengths[-1]:
        return pts[-1]
    j = max(k for k in range(len(lengths)) if lengths[k] <= at)
    frac = (at - lengths[j]) / (lengths[j + 1] - lengths[j])
    return catmull_rom(pts, j // res, ((j % res) + frac) / res)


def sprite(bx, by, ex, ey, rx, ry, i, n, T):
    a = a_of(n)
    i = int(i)
    z = -100.0
    begin, jitter = [bx, by, z], [bx + 20 * rx, by + 20 * ry, z]
    local = T - delay(a, i)
    p = pause(a, i)
    if local >= sprite_duration(a, i):
        return [0.0, 0.0, 0.0, 1.0, 0.0]
    if local < 0:
        return begin + [0.65, 1.0]
    if local < 0.2:
        e = out_quad(local / 0.2)
        return [begin[k] + (jitter[k] - begin[k]) * e for k in range(3)] + [0.65, 1.0]
    fly = local - 0.2 - p
    if fly < 0:
        return jitter + [0.65, 1.0]
    mid = [(bx + ex) * 0.5, (by + ey) * 0.5, z]
    pos = path_point([jitter, mid, [ex, ey, z]], in_sine(min(fly / 0.6, 1.0)))
    scale = 0.65 + (0.85 - 0.65) * in_back(min(fly, 1.0))
    return list(pos) + [scale, 1.0]


for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    args = [float(x) for x in parts[1:]]
    if parts[0] == "duration":
        print(bits(duration(*args)))
    else:
        print(" ".join("%.6f" % v for v in sprite(*args)))
