#!/usr/bin/python3
"""The special ropes of 2 to 16 strands, computed at high precision.

Writes the table that tests/model/rope_numbers_test.cpp checks the
program's optima against. The method differs on purpose from the
program's: no derivative of any rope quantity is taken. Each quantity is
evaluated directly at a given w (the touching radius from Newton's method
on the contact condition, in 60-digit decimal arithmetic), and its optimum
over w is found by a golden-section search down to an interval of 1e-26.
A quantity whose search runs into the end of the interval at w = 0.999 and
keeps rising towards w = 1 has no interior optimum; its row carries no
numbers.

Run from the top of the repository (Debian's python3, standard library
only):

    /usr/bin/python3 tools/optimal_ropes.py > tests/model/optimal_ropes.csv
"""
import sys
from decimal import Decimal as D, getcontext

PREC = 60
getcontext().prec = PREC
EPS = D(10) ** -(PREC - 5)


def compute_pi():
    # The series of the decimal module's documentation.
    getcontext().prec += 4
    three = D(3)
    lasts, t, s, n, na, d, da = 0, three, 3, 1, 0, 0, 24
    while s != lasts:
        lasts = s
        n, na = n + na, na + 8
        d, da = d + da, da + 32
        t = (t * n) / d
        s += t
    getcontext().prec -= 4
    return +s


PI = compute_pi()
TWO_PI = 2 * PI


def sin(x):
    x = x % TWO_PI  # Decimal's % keeps the sign of x
    if x > PI:
        x -= TWO_PI
    elif x < -PI:
        x += TWO_PI
    term, total, k, x2 = x, x, 1, x * x
    while abs(term) > EPS * EPS:
        term = -term * x2 / ((2 * k) * (2 * k + 1))
        total += term
        k += 1
    return total


def cos(x):
    return sin(x + PI / 2)


def atan(x):
    # Halve the angle until the series converges fast.
    halvings = 0
    while abs(x) > D("0.05"):
        x = x / (1 + (1 + x * x).sqrt())
        halvings += 1
    term, total, k, x2 = x, x, 1, x * x
    while abs(term) > EPS * EPS:
        term = -term * x2
        total += term / (2 * k + 1)
        k += 1
    return total * (2 ** halvings)


def pair_gap(a, c2):
    """Least of g(v) = 4 sin^2((v - a)/2) + c^2 v^2 over 0 <= v <= a.

    g'/2 = sin(v - a) + c^2 v is convex there and positive at v = a, so
    Newton's method started at a comes down monotonically onto its largest
    zero; both ends are candidates too (v = 0 is the minimum of the pair
    half a turn apart once c >= 1).
    """
    def g(v):
        s = sin((v - a) / 2)
        return 4 * s * s + c2 * v * v

    v = a
    for _ in range(400):
        f = sin(v - a) + c2 * v
        df = cos(v - a) + c2
        if df <= 0:
            break
        step = f / df
        v -= step
        if v < 0:
            v = D(0)
            break
        if abs(step) < EPS:
            break
    return min(g(v), g(D(0)), g(a))


def rope(n, w):
    """R1, H, Lav, K, torsion, packing, pitch angle of the touching rope."""
    c = w / (1 - w * w).sqrt()
    c2 = c * c
    m = min(pair_gap(TWO_PI * k / n, c2) for k in range(1, n // 2 + 1))
    # The same strand one turn on lies at v >= pi, where g >= c^2 pi^2,
    # beyond the neighbours' g(a_1) <= c^2 a_1^2: it never binds.
    assert c2 * PI * PI > m
    R = 1 / m.sqrt()
    h = c * R
    H = TWO_PI * h
    Lav = (TWO_PI * TWO_PI * R * R + H * H).sqrt()
    K = R / (R * R + h * h)
    torsion = h / (R * R + h * h)
    packing = n / (4 * w * (R + D("0.5")) ** 2)
    angle = atan(c) * 180 / PI
    return {"R1": R, "H": H, "Lav": Lav, "K": K, "torsion": torsion, "packing": packing,
            "pitch_angle_deg": angle}


QUANTITIES = [("min_Lav", "Lav", -1), ("max_K", "K", 1), ("max_torsion", "torsion", 1),
              ("max_packing", "packing", 1)]
LO, HI = D("0.05"), D("0.999")
TOL = D("1e-26")


def golden_max(f, lo, hi):
    r = (D(5).sqrt() - 1) / 2
    x1, x2 = hi - r * (hi - lo), lo + r * (hi - lo)
    f1, f2 = f(x1), f(x2)
    while hi - lo > TOL:
        if f1 < f2:
            lo, x1, f1 = x1, x2, f2
            x2 = lo + r * (hi - lo)
            f2 = f(x2)
        else:
            hi, x2, f2 = x2, x1, f1
            x1 = hi - r * (hi - lo)
            f1 = f(x1)
    return (lo + hi) / 2


def main():
    out = sys.stdout
    out.write("# The special ropes of 2 to 16 strands, written by tools/optimal_ropes.py:\n")
    out.write("# golden-section search over w on the quantity itself, %d-digit decimals.\n" % PREC)
    out.write("# A row without numbers: no optimum for 0 < w < 1 (rising towards w = 1).\n")
    columns = ["w", "R1", "H", "Lav", "K", "torsion", "packing", "pitch_angle_deg"]
    out.write("strands,quantity," + ",".join(columns) + "\n")
    for n in range(2, 17):
        for name, key, sign in QUANTITIES:
            def f(w):
                return sign * rope(n, w)[key]
            w = golden_max(f, LO, HI)
            if HI - w < D("1e-20"):
                # Still rising at the end: it must go on rising towards 1.
                ws = [D("0.999"), D("0.99999"), D("0.9999999"), D("0.999999999")]
                values = [f(x) for x in ws]
                assert all(a < b for a, b in zip(values, values[1:])), (n, name)
                out.write("%d,%s%s\n" % (n, name, "," * len(columns)))
                continue
            assert w - LO > D("1e-20"), (n, name)
            r = rope(n, w)
            r["w"] = w
            out.write("%d,%s,%s\n" % (n, name, ",".join(format(r[k], ".30e") for k in columns)))
            out.flush()


if __name__ == "__main__":
    main()
