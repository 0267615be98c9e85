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
        return qmul(a[0:4], a[4:8])
    if name == "invlerp":
        x, y, v = a
        if x == y:
            return [f32(0)]
        q = (f64(v) - f64(x)) / (f64(y) - f64(x))
        return [f32(min(max(q, 0.0), 1.0))]
    if name == "repeat":
        t, l = a
        return [repeat_m(t, l)]
    if name == "msmooth":
        fr, to, t = a
        u = min(max(t, f32(0)), f32(1)) if t == t else t
        sm = f32(f32(f32(f32(f32(-2) * u) * u) * u) + f32(f32(f32(3) * u) * u))
        return [f32(f32(to * sm) + f32(fr * f32(f32(1) - sm)))]
    if name == "mdelta":
        cur, tgt = a
        d = repeat_m(f32(tgt - cur), f32(360))
        return [f32(d - f32(360)) if d > f32(180) else d]
    if name == "mgamma":
        v, m, g = a
        neg = v < 0
        av = abs(v)
        if av > m:
            return [-av if neg else av]
        r = f32(f32(np.power(f64(f32(av / m)), f64(g))) * m)
        return [-r if neg else r]
    if name == "reflect3":
        v, n = a[0:3], a[3:6]
        k = f32(f32(2) * dot3(v, n))
        return [f32(v[i] - f32(n[i] * k)) for i in range(3)]
    if name == "project3":
        v, n = a[0:3], a[3:6]
        k = f32(dot3(v, n) / dot3(n, n))
        return [f32(n[i] * k) for i in range(3)]
    if name == "hermite3":
        v1, t1, v2, t2, sv = a[0:3], a[3:6], a[6:9], a[9:12], a[12]
        s2 = f32(sv * sv); s3 = f32(s2 * sv)
        h1 = f32(f32(f32(f32(2) * s3) - f32(f32(3) * s2)) + f32(1))
        h2 = f32(f32(f32(3) * s2) - f32(f32(2) * s3))
        h3 = f32(f32(s3 - f32(f32(2) * s2)) + sv)
        h4 = f32(s3 - s2)
        return [f32(f32(f32(f32(v1[i] * h1) + f32(v2[i] * h2)) + f32(t1[i] * h3)) + f32(t2[i] * h4)) for i in range(3)]
    if name == "euler":  # degrees -> (qy * qx) * qz
        k = f32(f32(3.14159265358979) / f32(180))
        h = [f32(f32(c * k) * f32(0.5)) for c in a[0:3]]
        sn = [f32(np.sin(f64(v))) for v in h]
        cs = [f32(np.cos(f64(v))) for v in h]
        qx = [sn[0], f32(0), f32(0), cs[0]]
        qy = [f32(0), sn[1], f32(0), cs[1]]
        qz = [f32(0), f32(0), sn[2], cs[2]]
        return qmul(qmul(qy, qx), qz)
    if name == "axisangle":
        x, y, z, ang = a
        c = f32(np.cos(f64(ang))); sn = f32(np.sin(f64(ang))); t = f32(f32(1) - c)
        one = f32(1)
        return [f32(f32(x * x) + f32(f32(one - f32(x * x)) * c)), f32(f32(f32(x * y) * t) - f32(z * sn)),
                f32(f32(f32(x * z) * t) + f32(y * sn)), f32(f32(f32(x * y) * t) + f32(z * sn)),
                f32(f32(y * y) + f32(f32(one - f32(y * y)) * c)), f32(f32(f32(y * z) * t) - f32(x * sn)),
                f32(f32(f32(x * z) * t) - f32(y * sn)), f32(f32(f32(y * z) * t) + f32(x * sn)),
                f32(f32(z * z) + f32(f32(one - f32(z * z)) * c))]
    if name == "lineseg":  # p1 p2 p3 p4 -> flag, x, y (x, y = 0 when false)
        p1, p2, p3, p4 = a[0:2], a[2:4], a[4:6], a[6:8]
        b = [f32(p2[0] - p1[0]), f32(p2[1] - p1[1])]
        d = [f32(p4[0] - p3[0]), f32(p4[1] - p3[1])]
        c = [f32(p3[0] - p1[0]), f32(p3[1] - p1[1])]
        k = f32(f32(b[0] * d[1]) - f32(b[1] * d[0]))
        if k == 0:
            return [f32(0), f32(0), f32(0)]
        t = f32(f32(f32(c[0] * d[1]) - f32(c[1] * d[0])) / k)
        u = f32(f32(f32(c[0] * b[1]) - f32(c[1] * b[0])) / k)
        if not (0 <= t <= 1 and 0 <= u <= 1):
            return [f32(0), f32(0), f32(0)]
        return [f32(1), f32(p1[0] + f32(b[0] * t)), f32(p1[1] + f32(b[1] * t))]
    if name == "slerp":
        q1, q2, t = a[0:4], a[4:8], a[8]
        d = dsum(zip(q1, q2))
        if abs(d) > f32(0.999999):
            s1, s2 = f32(f32(1) - t), t
        else:
            om = f32(math.acos(float(abs(d))))
            so = f32(math.sin(float(om)))
            s1 = f32(f32(math.sin(float(f32(f32(f32(1) - t) * om)))) / so)
            s2 = f32(f32(math.sin(float(f32(t * om)))) / so)
        if d < 0:
            s2 = -s2
        return [f32(f32(q1[i] * s1) + f32(q2[i] * s2)) for i in range(4)]
    if name == "qlerp":
        q1, q2, t = a[0:4], a[4:8], a[8]
        u = f32(f32(1) - t)
        sg = t if dsum(zip(q1, q2)) >= 0 else -t
        r = [f32(f32(q1[i] * u) + f32(q2[i] * sg)) for i in range(4)]
        ln = np.sqrt(dsum(zip(r, r)))
        return [f32(c / ln) for c in r]
    if name == "qangle":
        d = min(abs(dsum(zip(a[0:4], a[4:8]))), f32(1))
        return [f32(f32(f32(2) * f32(math.acos(float(d)))) * f32(57.29578))]
    if name == "inv3x3_2":
        A, B, C, D, E, G, H, I, K = [f64(v) for v in a]
        return [f32(E * K - G * I), f32(C * I - B * K), f32(B * G - C * E),
                f32(G * H - D * K), f32(A * K - C * H), f32(C * D - A * G),
                f32(D * I - E * H), f32(B * H - A * I), f32(A * E - B * D)]
    if name == "lookat":  # position, target, up -> rows 0..2
        pos, tgt, up = a[0:3], a[3:6], a[6:9]
        z = normalize3([f32(pos[i] - tgt[i]) for i in range(3)])
        x = normalize3(cross(up, z))
        y = cross(z, x)
        out = []
        for ax in (x, y, z):
            out += list(ax) + [f32(-dot3(ax, pos))]
        return out
    if name == "ortho2":  # normal, tangent -> both, in place
        n, t = list(a[0:3]), list(a[3:6])
        ln = np.sqrt(dot3(n, n))
        n = [f32(c * f32(f32(1) / ln)) for c in n] if ln > f32(1e-5) else [f32(1), f32(0), f32(0)]
        k = dot3(n, t)
        t = [f32(t[i] - f32(n[i] * k)) for i in range(3)]
        lt = np.sqrt(dot3(t, t))
        if lt < f32(1e-5):
            if abs(n[2]) > f32(0.7071068):
                q = f32(f32(1) / np.sqrt(f32(f32(n[1] * n[1]) + f32(n[2] * n[2]))))
                t = [f32(0), f32(-n[2] * q), f32(n[1] * q)]
            else:
                q = f32(f32(1) / np.sqrt(f32(f32(n[0] * n[0]) + f32(n[1] * n[1]))))
                t = [f32(-n[1] * q), f32(n[0] * q), f32(0)]
        else:
            t = [f32(c * f32(f32(1) / lt)) for c in t]
        return n + t
    if name == "ortho3":  # normal, tangent, binormal -> all three, in place
        n, t, b = list(a[0:3]), list(a[3:6]), list(a[6:9])
        n = unit_or(n, [f32(1), f32(0), f32(0)])
        t = sub3(t, scale3(n, dot3(n, t)))
        t = unit_or(t, ortho_fast(n))
        b = sub3(b, add3(scale3(t, dot3(t, b)), scale3(n, dot3(n, b))))
        b = unit_or(b, cross(n, t))
        return n + t + b
    if name == "ortho":  # width height near far -> 16 elements
        w, h, zn, zf = a
        m = [f32(0)] * 16
        m[0], m[5] = f32(f32(2) / w), f32(f32(2) / h)
        m[10], m[11], m[15] = f32(f32(1) / f32(zn - zf)), f32(zn / f32(zn - zf)), f32(1)
        return m
    if name == "trs":  # position, quaternion, scale -> 16 elements of T * R * S
        pos, q, sc = a[0:3], a[3:7], a[7:10]
        t = [f32(v) for v in (1, 0, 0, pos[0], 0, 1, 0, pos[1], 0, 0, 1, pos[2], 0, 0, 0, 1)]
        r3 = quat_matrix(q)
        r = [r3[0][0], r3[0][1], r3[0][2], f32(0), r3[1][0], r3[1][1], r3[1][2], f32(0),
             r3[2][0], r3[2][1], r3[2][2], f32(0), f32(0), f32(0), f32(0), f32(1)]
        s4 = [f32(v) for v in (sc[0], 0, 0, 0, 0, sc[1], 0, 0, 0, 0, sc[2], 0, 0, 0, 0, 1)]
        return mat4(mat4(t, r), s4)
    if name == "decompose":  # 16 elements -> scale, rotation, translation
        m = a[0:16]
        c = [[m[0], m[4], m[8]], [m[1], m[5], m[9]], [m[2], m[6], m[10]]]
        a0 = normalize3(c[0])
        a1 = normalize3(sub3(c[1], scale3(a0, dot3(a0, c[1]))))
        a2 = normalize3(sub3(sub3(c[2], scale3(a0, dot3(a0, c[2]))), scale3(a1, dot3(a1, c[2]))))
        if dot3(cross(a0, a1), a2) < 0:
            a0, a1, a2 = [-v for v in a0], [-v for v in a1], [-v for v in a2]
        sc = [dot3(a0, c[0]), dot3(a1, c[1]), dot3(a2, c[2])]
        axes = (a0, a1, a2)  # columns of the rotation
        q = from_rotation(lambda r, col: axes[col][r])
        return sc + q + [m[3], m[7], m[11]]
    if name == "fromto":  # from, to -> quaternion
        fa, ta = normalize3(a[0:3]), normalize3(a[3:6])
        d = dot3(fa, ta)
        if d < f32(-0.999):
            axis = cross([f32(0), f32(0), f32(1)], fa)
            if dot3(axis, axis) < f32(0.01):
                axis = cross([f32(1), f32(0), f32(0)], fa)
            axis = normalize3(axis)
            half = f32(f32(3.14159265358979) * f32(0.5))
            sn, cs = f32(np.sin(f64(half))), f32(np.cos(f64(half)))
            q = [f32(axis[0] * sn), f32(axis[1] * sn), f32(axis[2] * sn), cs]
        else:
            axis = cross(fa, ta)
            sv = np.sqrt(f32(f32(f32(1) + d) * f32(2)))
            q = scale3(axis, f32(f32(1) / sv)) + [f32(sv * f32(0.5))]
        ln = np.sqrt(dsum(zip(q, q)))
        return [f32(v / ln) for v in q]
    if name == "toeuler":  # 9 elements of a rotation, row-major -> radians
        m = lambda r, col: a[3 * r + col]
        m12 = m(1, 2)
        hp = f32(f32(3.14159265358979) * f32(0.5))
        if f32(-0.999) < m12 < f32(0.999):
            return [f32(np.arcsin(f64(-m12))), atan2f(m(0, 2), m(2, 2)), atan2f(m(1, 0), m(1, 1))]
        if m12 <= f32(-0.999):
            return [hp, atan2f(m(0, 1), m(0, 0)), f32(0)]
        return [-hp, atan2f(-m(0, 1), m(0, 0)), f32(0)]
    if name == "lookrot":  # view, up -> flag, quaternion (zeros when no rotation is formed)
        view, up = a[0:3], a[3:6]
        fail = [f32(0)] * 5
        zl = np.sqrt(dot3(view, view))
        if zl < f32(1e-5):
            return fail
        z = scale3(view, f32(f32(1) / zl))
        xr = cross(up, z)
        xl = np.sqrt(dot3(xr, xr))
        if xl < f32(1e-5):
            return fail
        x = scale3(xr, f32(f32(1) / xl))
        y = cross(z, x)
        if not abs(f32(np.sqrt(dot3(y, y)) - f32(1))) < f32(1e-6):
            return fail
        axes = (x, y, z)
        return [f32(1)] + from_rotation(lambda r, col: axes[col][r])
    raise KeyError(name)


def scale3(v, k):
    return [f32(c * k) for c in v]


def add3(u, v):
    return [f32(u[i] + v[i]) for i in range(3)]


def sub3(u, v):
    return [f32(u[i] - v[i]) for i in range(3)]


def unit_or(v, fallback):  # divided by its length above 1e-5 (times the reciprocal), else the fallback
    ln = np.sqrt(dot3(v, v))
    return scale3(v, f32(f32(1) / ln)) if ln > f32(1e-5) else list(fallback)


def ortho_fast(n):
    if abs(n[2]) > f32(0.7071068):
        k = f32(f32(1) / np.sqrt(f32(f32(n[1] * n[1]) + f32(n[2] * n[2]))))
        return [f32(0), f32(-n[2] * k), f32(n[1] * k)]
    k = f32(f32(1) / np.sqrt(f32(f32(n[0] * n[0]) + f32(n[1] * n[1]))))
    return [f32(-n[1] * k), f32(n[0] * k), f32(0)]


def mat4(m, n):
    return [dsum((m[4 * i + k], n[4 * k + j]) for k in range(4)) for i in range(4) for j in range(4)]


def atan2f(y, x):
    return f32(np.arctan2(f64(y), f64(x)))


def from_rotation(at):
    """The rotation of a rotation matrix read through at(row, col): from the trace when it is
    positive, else from the largest diagonal element; differences and sums divided by 2 root."""
    trace = f32(f32(at(0, 0) + at(1, 1)) + at(2, 2))
    if trace > 0:
        root = np.sqrt(f32(trace + f32(1)))
        d = f32(f32(2) * root)
        return [f32(f32(at(2, 1) - at(1, 2)) / d), f32(f32(at(0, 2) - at(2, 0)) / d),
                f32(f32(at(1, 0) - at(0, 1)) / d), f32(root * f32(0.5))]
    i = 0
    if at(1, 1) > at(0, 0):
        i = 1
    if at(2, 2) > at(i, i):
        i = 2
    j, k = (i + 1) % 3, (i + 2) % 3
    root = np.sqrt(f32(f32(f32(at(i, i) - at(j, j)) - at(k, k)) + f32(1)))
    d = f32(f32(2) * root)
    v = [None] * 3
    v[i] = f32(root * f32(0.5))
    v[j] = f32(f32(at(j, i) + at(i, j)) / d)
    v[k] = f32(f32(at(k, i) + at(i, k)) / d)
    return v + [f32(f32(at(k, j) - at(j, k)) / d)]


def repeat_m(t, l):
    r = f32(t - f32(np.floor(f32(t / l)) * l))
    return min(max(r, f32(0)), l) if r == r else r


def qmul(p, q):
    ax, ay, az, aw = p
    bx, by, bz, bw = q
    P = lambda u, v: f64(u) * f64(v)
    return [f32(P(aw, bx) + P(ax, bw) + P(ay, bz) - P(az, by)),
            f32(P(aw, by) + P(ay, bw) + P(az, bx) - P(ax, bz)),
            f32(P(aw, bz) + P(az, bw) + P(ax, by) - P(ay, bx)),
            f32(P(aw, bw) - P(ax, bx) - P(ay, by) - P(az, bz))]


out = []
for line in sys.stdin:
    parts = line.split()
    if parts:
        out.append(" ".join(hx(v) for v in op(parts[0], [fb(h) for h in parts[1:]])))
print("\n".join(out))
