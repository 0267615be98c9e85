# Independent float32 reference for the float math kit: each line "op hex..." (float32 bit
# patterns) gives one line: float results as 8 hex digits, integers in decimal.
import math
import struct
import sys

import numpy as np

np.seterr(all="ignore")
f32 = np.float32


def fb(h):
    return struct.unpack("<f", struct.pack("<I", int(h, 16)))[0]


def hx(v):
    if math.isnan(float(v)):
        return "nan"
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(f32(v))))[0]


def d2f(d):
    return f32(np.float64(d))


def conv(w):
    # the int32 rule: NaN 0, +inf INT32_MIN, saturate, truncate
    if math.isnan(w):
        return 0
    if math.isinf(w):
        return -2147483648
    if w >= 2147483647:
        return 2147483647
    if w <= -2147483648:
        return -2147483648
    return int(w)


def dfun(fn, npfn):
    def g(a):
        try:
            return d2f(fn(float(a)))
        except (ValueError, OverflowError):
            return d2f(npfn(np.float64(a)))
    return g


PI = f32(3.141593)
PI_X2 = f32(PI * f32(2))
PI_X3 = f32(9.424779)
EPS = f32(struct.unpack("<f", struct.pack("<I", 1))[0])


def fmin(a, b):
    return b if a >= b else a


def fmax(a, b):
    return b if a <= b else a


def clamp(v, lo, hi):
    return lo if v < lo else (hi if v > hi else v)


def round_even(a):
    return d2f(np.rint(np.float64(a)))


def wrap(v, lo, hi):
    w = f32(hi - lo)
    while v >= hi:
        v = f32(v - w)
    while v < lo:
        v = f32(v + w)
    return v


def repeat(t, l):
    return f32(t - f32(np.floor(f32(t / l)) * l))


def normalize(a):
    if a >= PI:
        if a <= PI_X3:
            return f32(a - PI_X2)
    elif a < -PI:
        if a >= -PI_X3:
            return f32(a + PI_X2)
    else:
        return a
    if math.isinf(a):
        return a
    # exact multiple of PI_X2 with Fractions
    from fractions import Fraction
    fa, fw = Fraction(float(a)), Fraction(float(PI_X2))
    k = math.floor((fa + Fraction(float(PI))) / fw)
    r = f32(float(fa - k * fw))
    if r >= PI:
        r = f32(r - PI_X2)
    if r < -PI:
        r = f32(r + PI_X2)
    return r


def inverse_lerp(a, b, v):
    if a < b:
        if v < a:
            return f32(0)
        if v > b:
            return f32(1)
        return f32(f32(v - a) / f32(b - a))
    if a == b:
        return f32(0)
    if v < b:
        return f32(1)
    if v > a:
        return f32(0)
    return f32(f32(1) - f32(f32(v - b) / f32(a - b)))


def smooth(a, b, t):
    t = clamp(t, f32(0), f32(1))
    s = f32(f32(t * f32(t * f32(3))) - f32(t * f32(t * f32(t + t))))
    return f32(f32(s * b) + f32(f32(f32(1) - s) * a))


def gamma(v, m, g):
    a = abs(v)
    if a > m:
        return v
    p = d2f(np.power(np.float64(f32(a / m)), np.float64(g)))
    r = f32(p * m)
    return -r if v < 0 else r


OPS = {
    "sin": dfun(math.sin, np.sin), "cos": dfun(math.cos, np.cos), "tan": dfun(math.tan, np.tan),
    "asin": dfun(math.asin, np.arcsin), "acos": dfun(math.acos, np.arccos), "atan": dfun(math.atan, np.arctan),
    "exp": lambda a: d2f(np.exp(np.float64(a))),
    "log": lambda a: d2f(np.log(np.float64(a))),
    "log10": lambda a: d2f(np.log10(np.float64(a))),
    "logb": lambda a, b: d2f(np.log(np.float64(a)) / np.log(np.float64(b))),
    "atan2": lambda y, x: d2f(math.atan2(float(y), float(x))),
    "pow": lambda a, b: d2f(np.power(np.float64(a), np.float64(b))),
    "sqrt": lambda a: np.sqrt(a),
    "ceil": lambda a: np.ceil(a), "floor": lambda a: np.floor(a),
    "round": round_even,
    "intinf": lambda a: conv(float(a)) if a >= 0 else conv(float(f32(a + f32(-0.999)))),
    "intsup": lambda a: conv(float(f32(a + f32(0.999)))) if a >= 0 else conv(float(a)),
    "intnear": lambda a: conv(float(f32(a + f32(0.5)))),
    "sign": lambda a: f32(-1) if a < 0 else f32(1),
    "min": fmin, "max": fmax,
    "rad2deg": lambda r: f32(f32(180) - f32(f32(57.29578) * r)),
    "clamp": clamp,
    "lerp": lambda a, b, t: f32(f32(f32(b - a) * clamp(t, f32(0), f32(1))) + a),
    "wrap": wrap,
    "movetowards": lambda c, t, m: t if m >= abs(f32(t - c)) else f32(c + (-m if f32(t - c) < 0 else m)),
    "smoothstep": smooth,
    "gamma": gamma,
    "approx": lambda a, b: int(abs(f32(b - a)) < fmax(f32(f32(0.000001) * fmax(abs(a), abs(b))), f32(8 * EPS))),
    "repeat": repeat,
    "pingpong": lambda t, l: f32(l - abs(f32(repeat(t, f32(l + l)) - l))),
    "invlerp": inverse_lerp,
    "len2d": lambda x, y: np.sqrt(f32(f32(x * x) + f32(y * y))),
    "getangle": lambda x, y: d2f(math.atan2(float(x), -float(y))),
    "normalize": normalize,
    "dot3f": lambda a, b, c, d, e, f: f32(f32(f32(a * d) + f32(b * e)) + f32(c * f)),
    "dist3": lambda a, b, c, d, e, f: d2f(math.sqrt(float(f32(d - a)) ** 2 + float(f32(e - b)) ** 2 + float(f32(f - c)) ** 2)),
}

def getangle(x, y):
    return d2f(math.atan2(float(x), -float(y)))


def rotate(x, y, a):
    c = d2f(np.cos(np.float64(a)))
    sn = d2f(np.sin(np.float64(a)))
    return [f32(f32(c * x) - f32(sn * y)), f32(f32(sn * x) + f32(c * y))]


def rotangle(sx, sy, dx, dy):
    d = f32(getangle(dx, dy) - getangle(sx, sy))
    if d > PI:
        return f32(d - PI_X2)
    if d < -PI:
        return f32(d + PI_X2)
    return d


def qvlen(v):
    return np.sqrt(f32(f32(f32(v[0] * v[0]) + f32(v[1] * v[1])) + f32(v[2] * v[2])))


def qvnorm(v):
    n = qvlen(v)
    if n > f32(0.00001):
        return [f32(c / n) for c in v]
    return [f32(0)] * 3


def qvproject(v, n):
    q = f32(f32(n[2] * n[2]) + f32(f32(n[0] * n[0]) + f32(n[1] * n[1])))
    if q < EPS:
        return [f32(0)] * 3
    d = f32(f32(f32(v[0] * n[0]) + f32(v[1] * n[1])) + f32(v[2] * n[2]))
    return [f32(f32(c * d) / q) for c in n]


def angle_lerp(a, b, t):
    a, b = normalize(a), normalize(b)
    hi, lo = f32(b + PI), f32(b - PI)
    ss = f32(a - PI_X2) if a > hi else (f32(a + PI_X2) if a < lo else a)
    return normalize(f32(f32(b * t) + f32(f32(f32(1) - t) * ss)))


def cursor1(rot, dt, target, frames):
    cur = f32(0)
    rot = fmax(abs(rot), f32(1))
    out = []
    for _ in range(int(frames)):
        if cur == target:
            out.append(f32(-100))  # "no change" marker
            continue
        d = normalize(f32(target - cur))
        step = f32(rot * dt)
        cur = target if abs(d) < step else f32(cur + (-step if d < 0 else step))
        cur = normalize(cur)
        out.append(cur)
    return out


def cursor2(dist, dur, dt, target, frames):
    acc = f32(f32(dist + dist) / f32(dur * dur))
    mx = f32(acc * dur)
    cur, spd = f32(0), f32(0)
    out = []
    for _ in range(int(frames)):
        diff = f32(target - cur)
        if diff == 0:
            out += [f32(-100), spd]
            continue
        d = normalize(diff)
        v = abs(spd)
        gain = f32(acc * dt)
        if d > 0:
            brake = np.sqrt(f32(f32(f32(2) * d) * acc))
            sp = fmin(f32(v + gain), brake)
            sp = fmin(sp, mx)
        else:
            brake = np.sqrt(f32(f32(f32(2) * acc) * f32(-d)))
            sp = fmax(f32(f32(-v) - gain), f32(-brake))
            sp = fmax(sp, f32(-mx))
        spd = sp
        step = f32(sp * dt)
        if abs(d) < abs(step):
            cur, spd = target, f32(0)
        else:
            cur = f32(cur + step)
        cur = normalize(cur)
        out += [cur, spd]
    return out


OPS.update({
    "cursor1": cursor1,
    "cursor2": cursor2,
    "rotate": rotate,
    "rotangle": rotangle,
    "qvnorm3": lambda a, b, c: qvnorm([a, b, c]),
    "qvproject": lambda a, b, c, d, e, f: qvproject([a, b, c], [d, e, f]),
    "anglelerp": angle_lerp,
})

out = []
for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    r = OPS[parts[0]](*[f32(fb(h)) for h in parts[1:]])
    if isinstance(r, list):
        out.append(" ".join(hx(v) for v in r))
    else:
        out.append(str(r) if isinstance(r, int) else hx(r))
print("\n".join(out))
