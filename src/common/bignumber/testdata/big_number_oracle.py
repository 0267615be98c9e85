# Exact-integer oracle for BigNumber: one request per line on stdin, one answer per line on stdout.
#   derive V          -> order lead   (lead: the leading digits read as an integer, or V itself)
#   add|sub|mul|div A B -> result (capped above at 10^171 - 1; div truncates toward zero)
#   fmul V BITS       -> V times the float32 with those bits (hex), the idle-game multiplier
#   fmt NAME V        -> the text (NAME with "_" for spaces)
import struct
import sys

CAP = 10**171 - 1
NAMES = ["Singles", "Thousands", "Millions", "Billions", "Trillions"] + [
    a + b for a in "AB" for b in "ABCDEFGHIJKLMNOPQRSTUVWXYZ"]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def cap(v):
    return min(v, CAP)


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def derive(v):
    t = str(abs(v))
    order = (len(t) - 1) // 3
    if len(t) <= 3:
        return order, v
    lead = int(t[: (len(t) - 1) % 3 + 2])
    return order, -lead if v < 0 else lead


def half_even(x):
    return round(x)  # Python rounds halves to even


def fmul(v, mul):
    if v < 100 and v >= -2**31:
        p = f32(float(v) * mul)
        import math
        return math.ceil(p)
    d = round(mul, 2)
    q = f32(f32(d) * 100.0)
    m = half_even(q)
    return cap(tdiv(v * m, 100))


def fmt(name, v):
    f = name.upper()
    if f == "" or (v < 1000 and f != "FULL"):
        f = "XXX C"
    if f == "FULL":
        return str(v)
    t = str(abs(v))
    r = len(t) % 3
    lead = r if r else 3
    order = (len(t) - 1) // 3
    c = "" if order == 0 else (NAMES[order] if order < len(NAMES) else "?")

    def dec(n):
        d = t[lead:lead + n]
        return "." + d if d and int(d) != 0 else ""

    L = ("-" if v < 0 else "") + t[:lead]
    n = {"XXX C": 0, "XXXC": 0, "XXX.X C": 1, "XXX.XC": 1, "XXX.XX C": 2, "XXX.XXC": 2,
         "DYNAMIC3 C": 3 - lead, "DYNAMIC3C": 3 - lead,
         "DYNAMIC4 C": 1 if lead == 3 else 2, "DYNAMIC4C": 1 if lead == 3 else 2}[f]
    sp = " " if f.endswith(" C") else ""
    return L + dec(n) + sp + c


for line in sys.stdin:
    w = line.split()
    if not w:
        continue
    op = w[0]
    if op == "derive":
        o, lead = derive(int(w[1]))
        print(o, lead)
    elif op in ("add", "sub", "mul", "div"):
        a, b = int(w[1]), int(w[2])
        r = {"add": lambda: a + b, "sub": lambda: a - b, "mul": lambda: a * b,
             "div": lambda: tdiv(a, b)}[op]()
        print(cap(r))
    elif op == "fmul":
        mul = struct.unpack("<f", bytes.fromhex(w[2]))[0]
        print(fmul(int(w[1]), mul))
    elif op == "fmt":
        print(fmt(w[1].replace("_", " "), int(w[2])))
