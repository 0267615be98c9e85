# Independent reference for the fixed-point generator: python integers and fractions. Each line
# "seed n" gives n rows "next one range100 rangefix" for a generator started at seed, where one is
# the raw Q32.32 value of seed/M rounded to nearest and rangefix the raw product with 3.25.
import sys
from fractions import Fraction

M = 2147483647


def step(s):
    r = abs(s * 48271) % M
    return -r if s < 0 else r


def one_raw(s):
    q = Fraction(s * 2**32, M)
    return round(q)  # never a half: M is odd


def to_signed(v):
    v &= (1 << 64) - 1
    return v - (1 << 64) if v >> 63 else v


def product(p, q):
    plo, qlo = p & 0xFFFFFFFF, q & 0xFFFFFFFF
    phi, qhi = p >> 32, q >> 32
    return to_signed((plo * qlo >> 32) + plo * qhi + phi * qlo + (phi * qhi << 32))


Q = 13 * 2**30  # 3.25
out = []
for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    s, n = int(parts[0]), int(parts[1])
    for _ in range(n):
        s = step(s); nx = s
        s = step(s); o = one_raw(s)
        s = step(s); r100 = (one_raw(s) * 100) >> 32
        s = step(s); rf = product(one_raw(s), Q)
        out.append("%d %d %d %d" % (nx, o, r100, rf))
print("\n".join(out))
