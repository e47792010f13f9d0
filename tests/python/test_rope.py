"""The Rope value: a value as Python's values are (equal, hashable, immutable, its repr), its
fields the command line's, and what it gives against the files the commands write."""
import csv
import html
import inspect
import math
import os
import re
import tempfile
from pathlib import Path

import numpy as np
import pytest

from conftest import read_png, run

SOURCE = Path(os.environ.get("TORVISK_SOURCE_DIR", Path(__file__).resolve().parents[2]))


def params_row(w, *options):
    """The command's numbers of one rope, by column name."""
    head, row = run("params", "--derived", *options, w).stdout.split()
    return dict(zip(head.split(","), map(float, row.split(","))))


def test_its_fields_are_the_rope_options_of_the_command_line(torvisk):
    # w first, then each rope option of `params` that takes a value, with its default (the
    # core's: none).
    helps = run("params", "--help").stdout
    options = {}
    for name, rest in re.findall(r"^  --([a-z-]+) [A-Z|a-z]+ (.*)$", helps, re.M):
        default = re.search(r"\(default ([0-9.]+)\)", rest)
        options[name.replace("-", "_")] = (None if not default else float(default.group(1)) if "." in default.group(1)
                                           else int(default.group(1)))
    fields = list(inspect.signature(torvisk.Rope).parameters.values())
    assert fields[0].name == "w" and fields[0].default is inspect.Parameter.empty
    assert {p.name: p.default for p in fields[1:]} == options
    rope = torvisk.Rope(0.5)
    for p in fields[1:]:
        assert getattr(rope, p.name) == p.default and type(getattr(rope, p.name)) is type(p.default)
        # Every field says what it is, with its unit or as a count.
        assert re.search(r"tube diameters|no unit", getattr(torvisk.Rope, p.name).__doc__), p.name


@pytest.mark.parametrize("args,kwargs,shown", [
    ((0.5,), {}, "Rope(w=0.5)"),
    ((0.5, 3), {}, "Rope(w=0.5, strands=3)"),
    ((), {"w": 0.25, "grid_density": 12, "strands": 2}, "Rope(w=0.25, grid_density=12)"),
    ((), {"w": 0.25, "rope_length": 40}, "Rope(w=0.25)"),
    ((np.float32(0.5),), {"rope_length": 55, "strands": np.int64(4)}, "Rope(w=0.5, strands=4, rope_length=55.0)"),
    ((0.5,), {"core": 1}, "Rope(w=0.5, core=1.0)"),
    ((0.5, 16), {"core": "touch"}, "Rope(w=0.5, strands=16, core='touch')"),
])
def test_repr_names_w_and_the_fields_that_differ_from_their_defaults(torvisk, args, kwargs, shown):
    rope = torvisk.Rope(*args, **kwargs)
    assert repr(rope) == shown
    assert eval(shown, {"Rope": torvisk.Rope}) == rope


def test_equal_by_value_hashable_and_immutable(torvisk):
    a = torvisk.Rope(0.5, strands=3)
    b = torvisk.Rope(w=np.float64(0.5), strands=np.int32(3), rope_length=40)
    assert a == b and hash(a) == hash(b) and len({a, b}) == 1
    assert a != torvisk.Rope(0.5) and a != torvisk.Rope(math.nextafter(0.5, 1), strands=3)
    assert a != a.replace(grid_density=41) and a != a.replace(rope_length=40.5)
    assert a != "Rope(w=0.5, strands=3)" and a != (0.5, 3, 40.0, 40)
    for change in [lambda: setattr(a, "w", 0.6), lambda: setattr(a, "R1", 1.0), lambda: delattr(a, "strands"),
                   lambda: setattr(a.derived, "torsion", 0)]:
        with pytest.raises(AttributeError):
            change()
    c = a.replace(strands=4)
    assert (a.strands, c.strands, c.w) == (3, 4, 0.5)
    assert a.fields() == {"w": 0.5, "strands": 3, "rope_length": 40.0, "grid_density": 40, "core": None}
    assert a != a.replace(core="touch") and a.replace(core=0.5) == a.replace(core=np.float32(0.5))


REFUSALS = [
    (lambda t: t.Rope(1.5), ValueError, "Rope(): w=1.5 is not between 0 and 1 (both excluded)"),
    (lambda t: t.Rope(0.5, strands=17), ValueError, "Rope(): strands=17 is not a whole number from 1 to 16"),
    (lambda t: t.Rope(0.8, core="touch"), ValueError,
     "Rope(): core='touch': at w 0.8 the 2 strands meet on the axis: no core fits between them"),
    (lambda t: t.Rope(0.5, strands=1, core=1), ValueError, "Rope(): core=1: one strand has no core"),
    (lambda t: t.Rope(0.5, grid_density=2.5), TypeError, "Rope(): grid_density must be a whole number, not float"),
    (lambda t: t.Rope(), TypeError, "Rope() missing a required argument: 'w'"),
    (lambda t: t.Rope(0.5, colour=1), TypeError, "Rope() got an unexpected keyword argument 'colour'"),
    (lambda t: t.Rope(0.5).replace(w=0), ValueError, "Rope(): w=0 is not between 0 and 1 (both excluded)"),
    (lambda t: t.Rope(0.5).render(strands=3), TypeError, "Rope.render() got an unexpected keyword argument 'strands'"),
    (lambda t: t.Rope(0.5).render((10, 10)), TypeError, None),
    (lambda t: t.Rope(0.5).mesh(scale=0), ValueError, "mesh(): scale=0 is not above 0 and at most 1000000"),
    (lambda t: t.Rope(0.5).gltf(scale=0), ValueError, "gltf(): scale=0 is not above 0 and at most 1000000"),
    (lambda t: t.Rope(0.5).chart(w=0.3), TypeError, "Rope.chart() got an unexpected keyword argument 'w'"),
    (lambda t: t.Rope.optimum("min_K"), ValueError, "optimum(): quantity='min_K' is none of 'min_Lav', 'max_K', "
     "'max_torsion', 'max_packing', 'optimal_helix', 'close_packed_helix'"),
    (lambda t: t.render(0.5, colour="red"), TypeError, "render() got an unexpected keyword argument 'colour'"),
]


@pytest.mark.parametrize("call,kind,message", REFUSALS)
def test_refusals_in_pythons_words(torvisk, call, kind, message):
    with pytest.raises(kind) as caught:
        call(torvisk)
    if message:
        assert str(caught.value) == message


DERIVED = ["pitch_angle_deg", "torsion", "packing", "rope_diameter", "turns_per_length", "twist_per_turn",
           "writhe_per_turn"]


@pytest.mark.parametrize("w,strands,core", [(0.5, 3, None), (0.2, 2, None), (0.9, 8, None), (0.6, 1, None),
                                            (0.5, 4, 1.5), (0.4, 6, "touch")])
def test_its_numbers_are_the_commands(torvisk, w, strands, core):
    rope = torvisk.Rope(w, strands=strands, core=core)
    want = params_row(w, "--strands", strands, *(["--core", core] if core else []))
    for name in ["R1", "R2", "H", "Lav", "K"]:
        assert getattr(rope, name) == want[name] and type(getattr(rope, name)) is float
    assert rope.points == want["points"] and type(rope.points) is int
    for name in DERIVED:
        assert getattr(rope.derived, name) == want[name]
    assert set(rope.derived._asdict()) == set(DERIVED)
    if core:
        assert rope.core_diameter == want["core_diameter"] and rope.core_touches == bool(want["core_touches"])
    else:
        assert rope.core_diameter is None and rope.core_touches is None


def test_optimum_is_the_special_rope(torvisk):
    reference = {(int(r["strands"]), r["quantity"]): r for r in csv.DictReader(
        line for line in open(SOURCE / "tests/model/optimal_ropes.csv") if not line.startswith("#"))}
    for strands in [2, 3, 7]:
        best = torvisk.Rope.optimum("min_Lav", strands=strands)
        assert best == torvisk.Rope(best.w, strands=strands)
        assert abs(best.w - float(reference[strands, "min_Lav"]["w"])) < 1e-15
        assert abs(best.Lav - float(reference[strands, "min_Lav"]["Lav"])) < 1e-12
    assert torvisk.Rope.optimum("max_packing", strands=7) is None  # rises towards w = 1


def test_it_gives_the_commands_files(torvisk, tmp_path):
    rope = torvisk.Rope(0.45, strands=3, grid_density=16, rope_length=30)
    options = ["--w", "0.45", "--strands", "3", "--grid-density", "16", "--rope-length", "30"]
    run("mesh", "--out", tmp_path / "r.glb", *options)
    run("mesh", "--out", tmp_path / "s.glb", "--scale", "2", "--scene", *options)
    run("mesh", "--out", tmp_path / "c.glb", "--clearance", "0.2", *options)
    run("page", "--frozen", "--out", tmp_path / "r.html", *options)
    run("render", "--out", tmp_path / "r.png", "--size", "90x70", "--look", "oblique", *options)
    run("chart", "--out", tmp_path / "c.png", "--size", "200x150", "--w", "0.45", "--strands", "3")
    run("render", "--out", tmp_path / "a.png", "--size", "64x48", "--antialias", "3", "--hide", "props", "--fit",
        "--look", "end", *options)
    assert rope.gltf() == (tmp_path / "r.glb").read_bytes()
    assert rope.gltf(scale=2, scene=True) == (tmp_path / "s.glb").read_bytes()
    assert rope.gltf(clearance=0.2) == (tmp_path / "c.glb").read_bytes()
    assert rope.page() == (tmp_path / "r.html").read_text(encoding="utf-8")
    picture = rope.render(size=(90, 70), look="oblique")
    assert type(picture) is torvisk.Picture and picture.dtype == np.uint8 and picture.shape == (70, 90, 3)
    assert picture.png() == (tmp_path / "r.png").read_bytes()
    assert np.array_equal(picture, read_png(tmp_path / "r.png"))
    smooth = rope.render(size=(64, 48), antialias=3, hide="props", fit=True, look="end")
    assert smooth.png() == (tmp_path / "a.png").read_bytes()
    chart = rope.chart(format="png", size=(200, 150))
    assert type(chart) is torvisk.Chart and chart.format == "png" and chart == (tmp_path / "c.png").read_bytes()
    lines = rope.centre_lines()
    vertices, faces = rope.mesh(scale=2)
    assert np.array_equal(lines, torvisk.centre_lines(0.45, 3, 30, 16))
    assert np.array_equal(vertices, torvisk.mesh(0.45, 3, 30, 16, scale=2)[0]) and faces.dtype == np.int32


@pytest.mark.parametrize("fields,options", [
    ({"w": 0.5, "strands": 4, "core": 0.75, "grid_density": 12}, ["--strands", "4", "--core", "0.75"]),
    ({"w": 0.3, "strands": 1, "grid_density": 12}, ["--strands", "1"]),
])
def test_a_cored_rope_and_one_strand_give_the_commands_files(torvisk, tmp_path, fields, options):
    rope = torvisk.Rope(**fields)
    options = ["--w", str(fields["w"]), "--grid-density", "12", *options]
    run("mesh", "--out", tmp_path / "r.glb", *options)
    run("page", "--frozen", "--out", tmp_path / "r.html", *options)
    run("render", "--out", tmp_path / "r.png", "--size", "60x50", *options)
    assert rope.gltf() == (tmp_path / "r.glb").read_bytes()
    assert rope.page() == (tmp_path / "r.html").read_text(encoding="utf-8")
    assert rope.render(size=(60, 50)).png() == (tmp_path / "r.png").read_bytes()


def test_a_picture_works_as_an_array_and_shows_as_png(torvisk):
    picture = torvisk.Rope(0.5).render(size=(40, 30), background="transparent")
    assert picture.shape == (30, 40, 4)
    assert type(picture.mean()) is np.float64 and type(picture.max()) is np.uint8
    assert picture._repr_png_()[:8] == b"\x89PNG\r\n\x1a\n"
    assert np.array_equal(picture[..., 3] > 0, np.asarray(picture)[..., 3] > 0)
    assert (picture / 255)._repr_png_() is None  # no longer pixels
    with pytest.raises(ValueError):
        picture[..., 0].png()


# Each public function and method, and the units its docstring must name.
UNITS = {
    "parameters": ["tube diameters", "per tube diameter", "degrees"],
    "optimum": ["tube diameters", "per tube diameter", "degrees"],
    "centre_lines": ["tube diameters"],
    "mesh": ["tube diameters"],
    "render": ["pixels", "tube diameters"],
    "chart": ["points", "pixels", "dots per inch", "tube diameters"],
    "Rope": ["tube diameters", "per tube diameter", "degrees"],
    "Rope.centre_lines": ["tube diameters"],
    "Rope.mesh": ["tube diameters"],
    "Rope.render": ["pixels"],
    "Rope.chart": ["points", "pixels", "dots per inch"],
    "Rope.gltf": ["metres"],
    "Rope.page": ["tube diameters"],
    "Rope.optimum": ["tube diameters", "per tube diameter"],
    "Rope.derived": ["degrees", "per tube diameter", "tube diameters"],
    "Rope.R1": ["tube diameters"], "Rope.R2": ["tube diameters"], "Rope.H": ["tube diameters"],
    "Rope.Lav": ["tube diameters"], "Rope.K": ["per tube diameter"], "Rope.points": ["no unit"],
    "Derived": ["degrees", "per tube diameter", "tube diameters"],
    "Picture": ["pixels"],
    "Picture.png": ["PNG"],
    "Chart": ["points", "pixels"],
}


def test_every_docstring_names_its_units(torvisk):
    for name, units in UNITS.items():
        value = torvisk
        for part in name.split("."):
            value = getattr(value, part)
        doc = " ".join(value.__doc__.split())
        for unit in units:
            assert unit in doc, (name, unit)


def test_a_notebook_gets_the_whole_page_in_a_sandboxed_frame_or_the_picture(torvisk):
    rope = torvisk.Rope(0.6, strands=4)
    frame = rope._repr_html_()
    srcdoc = re.fullmatch(r'<iframe class="torvisk-rope" title="[^"]*" sandbox="allow-scripts" style="[^"]*" '
                          r'srcdoc="([^"]*)"></iframe>', frame).group(1)
    assert html.unescape(srcdoc) == rope.page()
    assert read_png_bytes(rope._repr_png_()).shape == (360, 480, 3)
    # A page past what a notebook server passes on shows as the picture.
    big = torvisk.Rope(0.5, rope_length=200)
    assert len(big.page()) > 2_500_000 and big._repr_html_() is None


def read_png_bytes(data):
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(data)
        f.flush()
        return read_png(f.name)
