#!/usr/bin/python3
"""One strand, 9 to 16 strands and a straight core strand, at high precision.

Writes the table that tests/model/constructions_test.cpp checks the
program's ropes against. The method differs on purpose from the program's
(which bisects slopes in double precision, scans the contact offsets of
each pair and bisects again for the special ropes):

- one strand: the nearest approach to the next turn is the least of
  g0(v) = 2 (1 - cos v) + c^2 v^2 over the one stretch of the next turn
  where g0 has a single minimum, [v_m, 2 pi] with v_m the root of
  tan v = v in (pi, 3 pi / 2) (where -sin v / v is largest); found by a
  golden-section search on g0 itself, no derivative. A minimum at v_m is no
  contact (the distance to the next turn has no local minimum there) and
  leaves only the curvature bound R (1 + c^2) >= 1/2;
- more strands: the least of 4 sin^2((v - a) / 2) + c^2 v^2 over each pair,
  from Newton's method started at v = a (monotone there);
- the core: R = max(R_N, (1 + d) / 2), the touching core d = 2 R_N - 1;
- special helices and ropes: golden-section searches on the quantity
  itself, roots of differences by the secant method (mpmath.findroot),
  everything in 50-digit arithmetic.

Run from the top of the repository (Debian's python3 with python3-mpmath):

    /usr/bin/python3 tools/construction_ropes.py > tests/model/construction_ropes.csv
"""
import sys

from mpmath import mp, mpf, nstr, sin, cos, tan, sqrt, asin, pi, findroot

mp.dps = 50
TOL = mpf("1e-32")


def golden_min(f, lo, hi, tol=TOL):
    r = (sqrt(5) - 1) / 2
    x1, x2 = hi - r * (hi - lo), lo + r * (hi - lo)
    f1, f2 = f(x1), f(x2)
    while hi - lo > tol:
        if f1 > f2:
            lo, x1, f1 = x1, x2, f2
            x2 = lo + r * (hi - lo)
            f2 = f(x2)
        else:
            hi, x2, f2 = x2, x1, f1
            x1 = hi - r * (hi - lo)
            f1 = f(x1)
    return (lo + hi) / 2


def as_double(x):
    """The double nearest x, as a decimal text that reads back to it."""
    return repr(float(x))


# ------------------------------------------------------------ one strand

V_M = findroot(lambda v: tan(v) - v, mpf("4.4934"))
C2_MAX = -sin(V_M) / V_M  # 0.2172336...


def next_turn(c2):
    """(v, g0) at the local minimum of g0 on [v_m, 2 pi], or None."""
    def g0(v):
        return 2 * (1 - cos(v)) + c2 * v * v
    v = golden_min(g0, V_M, 2 * pi)
    if v - V_M < mpf("1e-20"):
        return None
    return v, g0(v)


def one_strand(w):
    c2 = w * w / (1 - w * w)
    curvature_R = 1 / (2 * (1 + c2))
    near = next_turn(c2)
    next_R = 1 / sqrt(near[1]) if near else None
    if next_R is not None and next_R > curvature_R:
        R, binds = next_R, "next_turn"
    else:
        R, binds = curvature_R, "curvature"
    return finish(1, w, R, 0, binds)


def optimal_helix():
    """Both bounds bind: 1 / sqrt(g0(v*)) = 1 / (2 (1 + c^2))."""
    def gap(w):
        c2 = w * w / (1 - w * w)
        return 1 / sqrt(next_turn(c2)[1]) - 1 / (2 * (1 + c2))
    w = findroot(gap, (mpf("0.37"), mpf("0.372")), solver="secant", tol=mpf("1e-45"))
    row = one_strand(w)
    row["binds"] = "both"
    return row


def close_packed_helix():
    """The packing's local maximum on the branch where the next turn binds."""
    w = golden_min(lambda x: -one_strand(x)["packing"], mpf("0.2"), mpf("0.37"))
    return one_strand(w)


def radius_two():
    """The one-strand helix of radius 2: the next turn binds there."""
    w = findroot(lambda x: one_strand(x)["R1"] - 2, (mpf("0.08"), mpf("0.09")), solver="secant",
                 tol=mpf("1e-45"))
    return one_strand(w)


# ------------------------------------------------------------ n strands

def pair_gap(a, c2):
    """Least of 4 sin^2((v - a) / 2) + c^2 v^2 over 0 <= v <= a."""
    def g(v):
        s = sin((v - a) / 2)
        return 4 * s * s + c2 * v * v
    v = a
    for _ in range(400):
        f = sin(v - a) + c2 * v
        df = cos(v - a) + c2
        step = f / df
        v -= step
        if v < 0:
            v = mpf(0)
            break
        if abs(step) < mpf("1e-45"):
            break
    return min(g(v), g(mpf(0)), g(a))


def strands_radius(n, w):
    c2 = w * w / (1 - w * w)
    m = min(pair_gap(2 * pi * k / n, c2) for k in range(1, n // 2 + 1))
    # The strand's own next turn lies at v >= 3 pi / 2, beyond the
    # neighbour's g(a_1) <= c^2 a_1^2: it never binds.
    assert c2 * (3 * pi / 2) ** 2 > m
    return 1 / sqrt(m)


def rope(n, w, core=None):
    """core: None, a diameter, or "touch"."""
    R = strands_radius(n, w)
    if core is None:
        return finish(n, w, R, 0, "strands")
    if core == "touch":
        return finish(n, w, R, 2 * R - 1, "core")
    d = mpf(core)
    if (1 + d) / 2 >= R:
        return finish(n, w, (1 + d) / 2, d, "core")
    return finish(n, w, R, d, "strands")


def finish(n, w, R, d, binds):
    c = w / sqrt(1 - w * w)
    h = c * R
    H = 2 * pi * h
    Lav = sqrt((2 * pi * R) ** 2 + H * H)
    K = R / (R * R + h * h)
    torsion = h / (R * R + h * h)
    packing = (n / w + d * d) / (4 * (R + mpf("0.5")) ** 2)
    return {"strands": n, "w": w, "R1": R, "H": H, "Lav": Lav, "K": K, "torsion": torsion,
            "packing": packing, "pitch_angle_deg": asin(w) * 180 / pi, "core_diameter": d,
            "binds": binds, "twist": torsion * Lav / (2 * pi), "writhe": 1 - H / Lav}


def closed_form_tightest(n):
    """Klotz and Thompson's least-Lav rope. Its contact condition puts the
    centre lines 1 apart, so R and H come out in tube diameters as they
    stand (halving them would give tubes of diameter 1/2)."""
    b = 2 * pi / n
    phi = findroot(lambda p: 2 - 2 * cos(p + b) - p * p, mpf(-1))
    assert phi < 0
    s = sin(phi + b)
    R = sqrt(1 / (phi * phi - phi * s))
    H = 2 * pi * sqrt(s / (phi * phi * s - phi ** 3))
    Lav = sqrt((2 * pi * R) ** 2 + H * H)
    return {"strands": n, "w": H / Lav, "R1": R, "H": H, "Lav": Lav}


def core_threshold(n, d):
    """The w from which a core of diameter d binds: R_N(w) = (1 + d) / 2."""
    target = (1 + mpf(d)) / 2
    lo, hi = mpf("0.01"), 1 - mpf("1e-12")
    assert strands_radius(n, lo) > target > strands_radius(n, hi)
    while hi - lo > mpf("1e-40"):
        mid = (lo + hi) / 2
        if strands_radius(n, mid) > target:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


QUANTITIES = [("min_Lav", "Lav", -1), ("max_K", "K", 1), ("max_torsion", "torsion", 1),
              ("max_packing", "packing", 1)]


def special_rope(n, core, name):
    key, sign = next((k, s) for q, k, s in QUANTITIES if q == name)
    lo, hi = mpf("0.05"), mpf("0.999")
    w = golden_min(lambda x: -sign * rope(n, x, core)[key], lo, hi, mpf("1e-28"))
    assert hi - w > mpf("1e-20") and w - lo > mpf("1e-20"), (n, core, name)
    return rope(n, w, core)


# ------------------------------------------------------------ the table

COLUMNS = ["w", "R1", "H", "Lav", "K", "torsion", "packing", "pitch_angle_deg", "core_diameter", "twist",
           "writhe"]


def write(out, case, n, core, row):
    core_text = "" if core is None else str(core)
    cells = []
    for k in COLUMNS:
        cells.append(nstr(row[k], 31, min_fixed=1, max_fixed=0, strip_zeros=False) if k in row else "")
    out.write("%s,%d,%s,%s,%s\n" % (case, n, core_text, ",".join(cells), row.get("binds", "")))
    out.flush()


def exact(text):
    """The double a decimal text reads as, exactly, as a 50-digit number."""
    return mpf(float(text))


def main():
    out = sys.stdout
    out.write("# Ropes of one strand, of 9 to 16 strands and with a core, written by\n")
    out.write("# tools/construction_ropes.py in %d-digit arithmetic. w is the double the\n" % mp.dps)
    out.write("# program is given (its exact value); core: empty, a diameter or touch.\n")
    out.write("case,strands,core," + ",".join(COLUMNS) + ",binds\n")

    one_ws = ["0.000564190", "0.001", "0.01", "0.05", "0.1", "0.2", "0.3", "0.35", "0.37", "0.3712", "0.3713",
              "0.38", "0.4", "0.418", "0.42", "0.4224", "0.425", "0.5", "0.7", "0.9", "0.99", "0.999999"]
    for t in one_ws:
        write(out, "rope", 1, None, one_strand(exact(t)))
    write(out, "optimal_helix", 1, None, optimal_helix())
    write(out, "close_packed_helix", 1, None, close_packed_helix())
    write(out, "radius_two", 1, None, radius_two())

    for n in range(9, 17):
        for t in ["0.001", "0.05", "0.3", "0.7", "0.95", "0.999"]:
            write(out, "rope", n, None, rope(n, exact(t)))
    for n in (9, 12, 16):
        write(out, "closed_form_min_Lav", n, None, closed_form_tightest(n))

    for n, core in [(2, "0.2"), (3, "1"), (4, "1"), (5, "1"), (6, "1"), (6, "1.5"), (7, "3"), (12, "2"),
                    (16, "100"), (2, "touch"), (3, "touch"), (6, "touch"), (16, "touch")]:
        for t in ["0.05", "0.3", "0.5", "0.7", "0.9", "0.99"]:
            if core == "touch" and n == 2 and float(t) >= 0.7071:
                continue  # the two strands meet on the axis: no core fits
            write(out, "rope", n, core, rope(n, exact(t), core))
    for n in (3, 4, 5):
        write(out, "core_threshold", n, "1", rope(n, core_threshold(n, 1), "1"))
    lay15 = sin((90 - 15) * pi / 180)
    write(out, "king_wire", 6, "touch", rope(6, lay15, "touch"))

    for n, core in [(3, "1"), (5, "1"), (6, "1.5"), (2, "0.2"), (6, "touch"), (3, "touch")]:
        for name, _, _ in QUANTITIES:
            try:
                row = special_rope(n, core, name)
            except AssertionError:
                out.write("%s,%d,%s%s,\n" % (name, n, core, "," * len(COLUMNS)))
                continue
            write(out, name, n, core, row)


if __name__ == "__main__":
    main()
