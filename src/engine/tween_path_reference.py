#!/usr/bin/env python3
"""Reference points of the Catmull-Rom path tween, in double precision.

stdin:  line 1: resolution; line 2: x y z of each point (start first); line 3: progress values
        (time / duration, 0..1); optional line 4: "sine" to ease each progress with in-sine.
stdout: one "x y z" line per progress value.

The curve through the points, the end points doubled as outer control points; the eased progress
picks a length along `resolution` samples per segment, the point is the curve at the parameter
interpolated linearly between the two samples around that length.
"""
import math
import sys


def curve(p, s, u):
    n = len(p)
    a, b, c, d = (p[min(max(i, 0), n - 1)] for i in (s - 1, s, s + 1, s + 2))
    if u <= 0:
        return b
    if u >= 1:
        return c
    return tuple(0.5 * ((2 * b[k]) + (-a[k] + c[k]) * u + (2 * a[k] - 5 * b[k] + 4 * c[k] - d[k]) * u * u
                        + (-a[k] + 3 * b[k] - 3 * c[k] + d[k]) * u ** 3) for k in range(3))


def main():
    lines = sys.stdin.read().split("\n")
    res = int(lines[0])
    nums = [float(v) for v in lines[1].split()]
    pts = [tuple(nums[i:i + 3]) for i in range(0, len(nums), 3)]
    sine = len(lines) > 3 and lines[3].strip() == "sine"
    samples = [(s, k / res) for s in range(len(pts) - 1) for k in range(res)] + [(len(pts) - 2, 1.0)]
    lengths = [0.0]
    for (s0, u0), (s1, u1) in zip(samples, samples[1:]):
        lengths.append(lengths[-1] + math.dist(curve(pts, s0, u0), curve(pts, s1, u1)))
    for word in lines[2].split():
        t = float(word)
        if sine:
            t = 1 - math.cos(t * math.pi / 2)
        at = min(max(t, 0.0), 1.0) * lengths[-1]
        if at >= lengths[-1]:
            point = pts[-1]
        else:
            j = max(i for i in range(len(lengths)) if lengths[i] <= at)
            span = lengths[j + 1] - lengths[j]
            frac = (at - lengths[j]) / span if span > 0 else 0.0
            point = curve(pts, j // res, (j % res + frac) / res)
        print("%.9g %.9g %.9g" % point)


main()
