#!/usr/bin/env python3
"""Writes the shipped curve files (run/curves/*.apts) from simple profiles.

Each profile is a handful of points (distance from the axis, height) listed
from top to bottom, the way the program wants them so that the normals point
outwards; a smooth curve through them (Catmull-Rom) is sampled evenly along
its length four times, finer to coarser, for the four quality levels. The
ring is a circle, sampled directly. Run it again after changing a profile:
    scripts/make-curves.py [folder]     (default: run/curves beside this script)
"""
import math
import os
import sys

# Points per quality level: High, Medium, Low, Poor.
SAMPLES = (96, 48, 24, 12)

PROFILES = {
    # A wide belly under a narrow neck, a flared lip, on a small foot.
    "vase": [(0.95, 4.0), (0.7, 3.6), (0.6, 3.1), (0.95, 2.5), (1.45, 1.7), (1.4, 1.0),
             (0.95, 0.45), (0.7, 0.15), (0.75, 0.0), (0.0, 0.0)],
    # A round cup on a thin stem over a wide, flat foot.
    "goblet": [(1.25, 4.2), (1.2, 3.6), (0.95, 3.0), (0.45, 2.55), (0.14, 2.35), (0.12, 1.8),
               (0.12, 0.9), (0.18, 0.45), (0.7, 0.15), (1.0, 0.05), (1.0, 0.0), (0.0, 0.0)],
    # A narrow neck and mouth, round shoulders, a straight body.
    "bottle": [(0.38, 4.3), (0.32, 4.15), (0.3, 3.4), (0.45, 2.95), (0.9, 2.6), (1.0, 2.2),
               (1.0, 0.6), (0.98, 0.1), (0.85, 0.0), (0.0, 0.0)],
}

# The ring: a circle of this radius whose centre is this far from the axis,
# lying on the floor.
RING_RADIUS = 0.35
RING_CENTRE = 1.2


def catmull_rom(points, steps_per_span=40):
    """A dense polyline through the points, with the end points repeated."""
    padded = [points[0]] + points + [points[-1]]
    dense = []
    for i in range(1, len(padded) - 2):
        p0, p1, p2, p3 = padded[i - 1], padded[i], padded[i + 1], padded[i + 2]
        for s in range(steps_per_span):
            t = s / steps_per_span
            t2, t3 = t * t, t * t * t
            dense.append(tuple(
                0.5 * (2 * p1[k] + (-p0[k] + p2[k]) * t + (2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k]) * t2
                       + (-p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k]) * t3) for k in range(2)))
    dense.append(points[-1])
    return dense


def resample(dense, count):
    """`count` points evenly spaced along the polyline, both ends included."""
    lengths = [0.0]
    for a, b in zip(dense, dense[1:]):
        lengths.append(lengths[-1] + math.dist(a, b))
    total = lengths[-1]
    out, j = [], 0
    for i in range(count):
        target = total * i / (count - 1)
        while j < len(dense) - 2 and lengths[j + 1] < target:
            j += 1
        span = lengths[j + 1] - lengths[j]
        t = 0.0 if span == 0 else min(1.0, (target - lengths[j]) / span)
        a, b = dense[j], dense[j + 1]
        out.append((max(0.0, a[0] + (b[0] - a[0]) * t), a[1] + (b[1] - a[1]) * t))
    return out


def ring(count):
    """The circle from its top, clockwise (outwards first), back to the top."""
    points = []
    for i in range(count):
        angle = math.pi / 2 - 2 * math.pi * i / (count - 1)
        points.append((RING_CENTRE + RING_RADIUS * math.cos(angle),
                       RING_RADIUS + RING_RADIUS * math.sin(angle)))
    return points


def write(path, lists):
    with open(path, "w", newline="\n") as f:
        for n, points in enumerate(lists):
            if n:
                f.write("-\n")
            for x, y in points:
                f.write("%f %f\n" % (abs(x) if abs(x) > 5e-7 else 0.0, y if abs(y) > 5e-7 else 0.0))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "run", "curves")
    os.makedirs(folder, exist_ok=True)
    for name, profile in PROFILES.items():
        dense = catmull_rom(profile)
        write(os.path.join(folder, name + ".apts"), [resample(dense, n) for n in SAMPLES])
    write(os.path.join(folder, "ring.apts"), [ring(n) for n in SAMPLES])


if __name__ == "__main__":
    main()
