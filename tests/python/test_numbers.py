"""parameters and optimum against the numbers the commands print, exactly."""
import csv
import io
import math

import numpy as np
import pytest

from conftest import run

DERIVED = ["pitch_angle_deg", "torsion", "packing", "rope_diameter", "turns_per_length", "twist_per_turn",
           "writhe_per_turn"]


def params_rows(*args):
    return list(csv.DictReader(io.StringIO(run("params", *args).stdout)))


# w across the range (the flat end below about 0.000564, two strands'
# straight contact from 1/sqrt(2)), each strand count, and the sampling.
CASES = [
    (2, [0.0001, 0.000564, 0.01, 0.5, 0.7071067811865476, 0.75, 0.999999], {}),
    (3, [0.2, 0.5, 0.9], {}),
    (5, [0.05, 0.6], {"rope_length": 123.5, "grid_density": 7}),
    (8, [0.3, 0.95], {"grid_density": 1000}),  # the rope shortened to fit, with a warning
    (1, [0.05, 0.3, 0.37, 0.5, 0.9], {}),  # one strand, both of its bounds
    (16, [0.1, 0.7], {}),
]


@pytest.mark.filterwarnings("ignore:parameters.. rope_length")
@pytest.mark.parametrize("strands,ws,sampling", CASES)
def test_scalars_and_arrays_equal_params_output(torvisk, strands, ws, sampling):
    opts = []
    if "rope_length" in sampling:
        opts += ["--rope-length", sampling["rope_length"]]
    if "grid_density" in sampling:
        opts += ["--grid-density", sampling["grid_density"]]
    rows = params_rows("--strands", strands, "--derived", *opts, *map(repr, ws))
    many = torvisk.parameters(np.array(ws), strands=strands, derived=True, **sampling)
    for i, (w, row) in enumerate(zip(ws, rows)):
        one = torvisk.parameters(w, strands=strands, derived=True, **sampling)
        assert one["strands"] == strands == int(row["strands"])
        assert one["points"] == int(row["points"]) == many["points"][i]
        for key in ["w", "R1", "R2", "H", "Lav", "K", *DERIVED]:
            assert one[key] == float(row[key]), (w, key)
            assert many[key][i] == one[key], (w, key)


# A core strand: the layer's radius where it binds, its diameter and whether
# it binds, and the packing that counts it, as params --core prints them.
@pytest.mark.parametrize("strands,ws,core", [(6, [0.3, 0.9], 1.5), (3, [0.3, 0.6], 1), (6, [0.4, 0.97], "touch")])
def test_core_equals_params_output(torvisk, strands, ws, core):
    rows = params_rows("--strands", strands, "--derived", "--core", core, *map(repr, ws))
    many = torvisk.parameters(np.array(ws), strands=strands, derived=True, core=core)
    for i, (w, row) in enumerate(zip(ws, rows)):
        one = torvisk.parameters(w, strands=strands, derived=True, core=core)
        for key in ["w", "R1", "R2", "H", "Lav", "K", *DERIVED, "core_diameter"]:
            assert one[key] == float(row[key]) == many[key][i], (w, key)
        assert one["core_touches"] == (row["core_touches"] == "1") == bool(many["core_touches"][i])
    assert "core_diameter" not in torvisk.parameters(0.5)


def test_plain_call_has_the_plain_columns(torvisk):
    got = torvisk.parameters(0.5)
    assert set(got) == {"w", "R1", "R2", "H", "Lav", "K", "points", "strands"}
    assert set(torvisk.parameters(np.array([0.5]), derived=True)) == set(got) | set(DERIVED)


def test_arrays_keep_their_shape_and_types(torvisk):
    ws = np.linspace(0.01, 0.99, 12).reshape(3, 4)
    got = torvisk.parameters(ws, strands=4)
    assert got["R1"].shape == (3, 4) and got["R1"].dtype == np.float64
    assert got["points"].dtype == np.int32
    assert got["H"][2, 1] == float(params_rows("--strands", 4, repr(float(ws[2, 1])))[0]["H"])
    # A list is an array.
    assert list(torvisk.parameters([0.2, 0.4])["K"]) == [float(r["K"]) for r in params_rows("0.2", "0.4")]


def test_a_big_array_over_threads_equals_the_command_everywhere(torvisk):
    # Big enough to be cut into slices, one a thread, on two cores or more:
    # every element against the command's row for it, so that no slice's
    # first or last element, wherever the cuts fall, goes unchecked.
    big = np.linspace(0.001, 0.999, 80001)
    got = torvisk.parameters(big, strands=3)
    for start in range(0, big.size, 10000):
        part = big[start : start + 10000]
        rows = params_rows("--strands", 3, *map(repr, part.tolist()))
        assert len(rows) == part.size
        for key in ("R1", "H", "K"):
            want = np.array([float(r[key]) for r in rows])
            wrong = np.flatnonzero(got[key][start : start + part.size] != want)
            assert wrong.size == 0, (key, (start + wrong[:5]).tolist())
        want_points = np.array([int(r["points"]) for r in rows])
        assert np.array_equal(got["points"][start : start + part.size], want_points)


def test_a_rope_too_long_for_its_density_is_shortened_as_the_command_shortens_it(torvisk):
    done = run("params", "--rope-length", 100000, "--grid-density", 1000, 0.5)
    with pytest.warns(UserWarning):
        got = torvisk.parameters(0.5, rope_length=100000, grid_density=1000)
    assert got["points"] == int(next(csv.DictReader(io.StringIO(done.stdout)))["points"])


@pytest.mark.parametrize("strands", [2, 3, 6, 8])
def test_optimum_equals_the_command(torvisk, strands):
    rows = {r["quantity"]: r for r in csv.DictReader(io.StringIO(run("optimum", "--strands", strands).stdout))}
    for quantity in ["min_Lav", "max_K", "max_torsion", "max_packing"]:
        got = torvisk.optimum(quantity, strands=strands)
        if quantity not in rows:
            assert got is None
            continue
        row = rows[quantity]
        assert got["strands"] == strands and got["quantity"] == quantity
        for key in ["w", "R1", "H", "Lav", "K", "torsion", "packing", "pitch_angle_deg"]:
            assert got[key] == float(row[key]), (quantity, key)
    # Six strands and more pack ever closer towards w = 1.
    assert (torvisk.optimum("max_packing", strands=strands) is None) == (strands >= 6)


# One strand: none of the four, its two helices instead; and a core's optima.
@pytest.mark.parametrize("strands,core,quantities", [
    (1, None, ["optimal_helix", "close_packed_helix"]),
    (3, 1, ["min_Lav", "max_K", "max_torsion", "max_packing"]),
    (6, "touch", ["min_Lav", "max_K", "max_torsion"]),
])
def test_helices_and_cored_optima_equal_the_command(torvisk, strands, core, quantities):
    args = ["optimum", "--strands", strands] + ([] if core is None else ["--core", core])
    rows = {r["quantity"]: r for r in csv.DictReader(io.StringIO(run(*args).stdout))}
    assert sorted(rows) == sorted(quantities)
    for quantity in quantities:
        got = torvisk.optimum(quantity, strands=strands, core=core)
        for key in ["w", "R1", "H", "Lav", "K", "torsion", "packing", "pitch_angle_deg"]:
            assert got[key] == float(rows[quantity][key]), (quantity, key)
    if strands == 1:
        for quantity in ["min_Lav", "max_K", "max_torsion", "max_packing"]:
            assert torvisk.optimum(quantity, strands=1) is None


# Array-likes of w: each gives the numbers the command prints for its elements.
ARRAY_LIKES = [
    ("tuple", lambda ws: tuple(ws)),
    ("float32", lambda ws: np.array(ws, dtype=np.float32)),
    ("fractions", lambda ws: [__import__("fractions").Fraction(w).limit_denominator(1000) for w in ws]),
    ("memoryview", lambda ws: memoryview(np.array(ws))),
    ("__array__", lambda ws: type("Column", (), {"__array__": lambda self, dtype=None: np.array(ws)})()),
]


@pytest.mark.parametrize("name,make", ARRAY_LIKES, ids=[a[0] for a in ARRAY_LIKES])
def test_any_array_like_of_floats_is_an_array_of_w(torvisk, name, make):
    given = make([0.25, 0.5, 0.75])
    want = [float(w) for w in np.asarray(given, dtype=np.float64)]
    rows = params_rows(*map(repr, want))
    got = torvisk.parameters(given)
    assert got["R1"].shape == (3,)
    assert [got["R1"][i] for i in range(3)] == [float(r["R1"]) for r in rows]


def test_a_pandas_series_gives_series_with_its_index(torvisk):
    import pandas
    ws = pandas.Series([0.3, 0.6, 0.45], index=["b", "a", "c"], name="shape")
    got = torvisk.parameters(ws, strands=3, derived=True)
    rows = params_rows("--strands", 3, "--derived", *map(repr, ws))
    for key in ["R1", "H", "Lav", "K", "points", *DERIVED]:
        assert isinstance(got[key], pandas.Series) and list(got[key].index) == ["b", "a", "c"], key
        assert got[key].name == key
        assert list(got[key]) == [type(got[key].iloc[0])(r[key]) for r in rows], key
    assert got["strands"] == 3
    # A frame's column, and a missing value named by its position.
    frame = pandas.DataFrame({"w": [0.2, None, 0.4]}, index=[10, 20, 30], dtype="Float64")
    with pytest.raises(ValueError, match=r"^parameters\(\): w\[1\]=nan is not between 0 and 1"):
        torvisk.parameters(frame["w"])
    assert list(torvisk.parameters(frame["w"].fillna(0.3))["K"].index) == [10, 20, 30]


def test_a_bad_element_of_a_million_is_named_by_its_position_and_value(torvisk):
    ws = np.full(1_000_000, 0.5)
    ws[765432] = 1.0
    with pytest.raises(ValueError) as caught:
        torvisk.parameters(ws)
    assert str(caught.value) == "parameters(): w[765432]=1.0 is not between 0 and 1 (both excluded)"
