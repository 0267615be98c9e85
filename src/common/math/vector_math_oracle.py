# Independent reference for the vector kit: each line "op hex..." (float32 bit patterns) gives one
# line of float32 results as 8 hex digits (NaN as "nan"). Products of floats are exact in double;
# sums are taken in double and rounded once, everything else in numpy float32.
import math
import struct
import sys

import numpy as np

np.seterr(all="ignore")
f32 = np.float32
f64 = np.float64


def fb(h):
    return f32(struct.unpack("<f", struct.pack("<I", int(h, 16)))[0])


def hx(v):
    v = f32(v)
    if math.isnan(float(v)):
        return "nan"
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(v)))[0]


def dsum(pairs):
    s = None  # the first product starts the sum: -0 products sum to -0
    for a, b in pairs:
        p = f64(a) * f64(b)
        s = p if s is None else s + p
    return f32(s)


def dot3(a, b):
    return dsum(zip(a, b))


def normalize3(v):
    ls = dot3(v, v)
    if ls < f32(1e-5):
        return list(v)
    inv = f32(f32(1) / np.sqrt(ls))
    return [f32(c * inv) for c in v]


def cross(a, b):
    return [f32(a[1] * b[2] - a[2] * b[1]), f32(a[2] * b[0] - a[0] * b[2]), f32(a[0] * b[1] - a[1] * b[0])]


def quat_matrix(q):
    x, y, z, w = q
    two, one = f32(2), f32(1)
    x2, y2, z2 = f32(x * x), f32(y * y), f32(z * z)
    xy, xz, yz = f32(x * y), f32(x * z), f32(y * z)
    xw, yw, zw = f32(x * w), f32(y * w), f32(z * w)
    return [[f32(one - f32(two * f32(y2 + z2))), f32(two * f32(xy - zw)), f32(two * f32(xz + yw))],
            [f32(two * f32(xy + zw)), f32(one - f32(two * f32(x2 + z2))), f32(two * f32(yz - xw))],
            [f32(two * f32(xz - yw)), f32(two * f32(yz + xw)), f32(one - f32(two * f32(x2 + y2)))]]


def op(name, a):
    if name == "dot3":
        return [dot3(a[0:3], a[3:6])]
    if name == "len3":
        return [np.sqrt(dot3(a[0:3], a[0:3]))]
    if name == "norm3":
        return normalize3(a[0:3])
    if name == "cross3":
        return cross(a[0:3], a[3:6])
    if name == "angle3":
        d = dot3(normalize3(a[0:3]), normalize3(a[3:6]))
        d = min(max(d, f32(-1)), f32(1))
        return [f32(f32(math.acos(float(d))) * f32(57.29578))]
    if name == "mulpoint":  # 16 matrix elements row-major, then x y z
        m, p = a[0:16], list(a[16:19]) + [f32(1)]
        return [dsum(zip(m[4 * r:4 * r + 4], p)) for r in range(3)]
    if name == "mulmat":
        m, n = a[0:16], a[16:32]
        return [dsum((m[4 * i + k], n[4 * k + j]) for k in range(4)) for i in range(4) for j in range(4)]
    if name == "qrot":  # quaternion x y z w, then v
        r = quat_matrix(a[0:4])
        return [dsum(zip(r[i], a[4:7])) for i in range(3)]
    if name == "qmul":
        ax, ay, az, aw = a[0:4]
        bx, by, bz, bw = a[4:8]
        P = lambda u, v: f64(u) * f64(v)
        return [f32(P(aw, bx) + P(ax, bw) + P(ay, bz) - P(az, by)),
                f32(P(aw, by) + P(ay, bw) + P(az, bx) - P(ax, bz)),
                f32(P(aw, bz) + P(az, bw) + P(ax, by) - P(ay, bx)),
                f32(P(aw, bw) - P(ax, bx) - P(ay, by) - P(az, bz))]
    if name == "invlerp":
        x, y, v = a
        if x == y:
            return [f32(0)]
        q = (f64(v) - f64(x)) / (f64(y) - f64(x))
        return [f32(min(max(q, 0.0), 1.0))]
    if name == "repeat":
        t, l = a
        r = f32(t - f32(np.floor(f32(t / l)) * l))
        return [min(max(r, f32(0)), l) if r == r else r]
    raise KeyError(name)


out = []
for line in sys.stdin:
    parts = line.split()
    if parts:
        out.append(" ".join(hx(v) for v in op(parts[0], [fb(h) for h in parts[1:]])))
print("\n".join(out))
