"""Every argument the module refuses, in the module's own words: the function and the
argument named, never a command or an option of the command line."""
import math
import re

import numpy as np
import pytest

NOT_OPEN = "is not between 0 and 1 (both excluded)"
STRANDS = "is not a whole number from 1 to 16"
ROPE = "is not between 0.01 and 100000"
GRID = "is not a whole number from 3 to 1000"

# function, arguments, exception, message: written out by hand from the limits.
CASES = [
    ("parameters", {"w": 1.5}, ValueError, f"parameters(): w=1.5 {NOT_OPEN}"),
    ("parameters", {"w": 0.0}, ValueError, f"parameters(): w=0.0 {NOT_OPEN}"),
    ("parameters", {"w": -0.25}, ValueError, f"parameters(): w=-0.25 {NOT_OPEN}"),
    ("parameters", {"w": math.nan}, ValueError, f"parameters(): w=nan {NOT_OPEN}"),
    ("parameters", {"w": math.inf}, ValueError, f"parameters(): w=inf {NOT_OPEN}"),
    ("parameters", {"w": np.array([0.5, 1.5])}, ValueError, f"parameters(): w[1]=1.5 {NOT_OPEN}"),
    ("parameters", {"w": 0.5, "strands": 0}, ValueError, f"parameters(): strands=0 {STRANDS}"),
    ("parameters", {"w": 0.5, "strands": 17}, ValueError, f"parameters(): strands=17 {STRANDS}"),
    ("parameters", {"w": 0.5, "rope_length": 0.001}, ValueError, f"parameters(): rope_length=0.001 {ROPE}"),
    ("parameters", {"w": 0.5, "grid_density": 1001}, ValueError, f"parameters(): grid_density=1001 {GRID}"),
    ("parameters", {"w": "0.5"}, TypeError, "parameters(): w must be a number or an array of numbers, not str"),
    ("parameters", {"w": ["0.5"]}, TypeError,
     "parameters(): w must be a number or an array of numbers, not an array of str"),
    ("parameters", {"w": [0.5j]}, TypeError,
     "parameters(): w must be a number or an array of numbers, not an array of complex128"),
    ("parameters", {"w": [[0.5], [0.2, 0.3]]}, TypeError,
     "parameters(): w must be a number or an array of numbers, not list"),
    ("parameters", {"w": np.full((3, 5), 0.5) + (np.arange(15).reshape(3, 5) == 12)}, ValueError,
     f"parameters(): w[2, 2]=1.5 {NOT_OPEN}"),
    ("parameters", {"w": np.array(1.5)}, ValueError, f"parameters(): w=1.5 {NOT_OPEN}"),
    ("parameters", {"w": 0.5, "strands": 2.5}, TypeError, "parameters(): strands must be a whole number, not float"),
    ("parameters", {"w": 0.5, "grid_density": True}, TypeError,
     "parameters(): grid_density must be a whole number, not bool"),
    ("optimum", {"quantity": "min_K"}, ValueError,
     "optimum(): quantity='min_K' is none of 'min_Lav', 'max_K', 'max_torsion', 'max_packing', 'optimal_helix', "
     "'close_packed_helix'"),
    ("optimum", {"quantity": "optimal_helix", "strands": 3}, ValueError,
     "optimum(): quantity='optimal_helix' is a helix of one strand, not of strands=3"),
    ("optimum", {"quantity": "min_Lav", "strands": 1, "core": 1}, ValueError, "optimum(): core=1: one strand has no core"),
    ("parameters", {"w": 0.5, "core": 0}, ValueError, "parameters(): core=0 is not above 0 and at most 100"),
    ("parameters", {"w": 0.5, "core": 100.5}, ValueError, "parameters(): core=100.5 is not above 0 and at most 100"),
    ("parameters", {"w": 0.5, "core": "thick"}, ValueError,
     "parameters(): core='thick' is neither a diameter above 0 and at most 100 nor 'touch'"),
    ("parameters", {"w": 0.5, "core": [1]}, TypeError, "parameters(): core must be a number, 'touch' or None, not list"),
    ("parameters", {"w": 0.8, "core": "touch"}, ValueError,
     "parameters(): core='touch': at w 0.8 the 2 strands meet on the axis: no core fits between them"),
    ("parameters", {"w": [0.3, 0.8], "core": "touch"}, ValueError,
     "parameters(): core='touch': at w 0.8 the 2 strands meet on the axis: no core fits between them"),
    ("centre_lines", {"w": 0.5, "strands": 1, "core": 2}, ValueError, "centre_lines(): core=2: one strand has no core"),
    ("mesh", {"w": 0.5, "core": -1}, ValueError, "mesh(): core=-1 is not above 0 and at most 100"),
    ("render", {"w": 0.9, "core": "touch"}, ValueError,
     "render(): core='touch': at w 0.9 the 2 strands meet on the axis: no core fits between them"),
    ("chart", {"strands": 1, "core": "touch"}, ValueError, "chart(): core='touch': one strand has no core"),
    ("optimum", {"quantity": "min_Lav", "strands": 0}, ValueError, f"optimum(): strands=0 {STRANDS}"),
    ("centre_lines", {"w": 1.0}, ValueError, f"centre_lines(): w=1.0 {NOT_OPEN}"),
    ("centre_lines", {"w": 0.5, "strands": 17}, ValueError, f"centre_lines(): strands=17 {STRANDS}"),
    ("centre_lines", {"w": 0.5, "grid_density": 2}, ValueError, f"centre_lines(): grid_density=2 {GRID}"),
    ("centre_lines", {"w": 0.5, "rope_length": 1e6}, ValueError, f"centre_lines(): rope_length=1000000.0 {ROPE}"),
    ("mesh", {"w": 1.0}, ValueError, f"mesh(): w=1.0 {NOT_OPEN}"),
    ("mesh", {"w": 0.5, "strands": 17}, ValueError, f"mesh(): strands=17 {STRANDS}"),
    ("mesh", {"w": 0.5, "grid_density": 2}, ValueError, f"mesh(): grid_density=2 {GRID}"),
    ("mesh", {"w": 0.5, "rope_length": 1e6}, ValueError, f"mesh(): rope_length=1000000.0 {ROPE}"),
    ("mesh", {"w": 0.5, "scale": 0.0}, ValueError, "mesh(): scale=0.0 is not above 0 and at most 1000000"),
    ("mesh", {"w": 0.5, "scale": 2e6}, ValueError, "mesh(): scale=2000000.0 is not above 0 and at most 1000000"),
    ("mesh", {"w": 0.5, "scale": 1e-45, "grid_density": 5, "rope_length": 5}, ValueError,
     "mesh(): scale=1e-45 collapses the mesh: its triangles lose their area in single-precision numbers"),
    ("render", {"w": 1.5}, ValueError, f"render(): w=1.5 {NOT_OPEN}"),
    ("render", {}, ValueError, "render(): w is missing (give w, or a view file that holds it)"),
    ("render", {"w": 0.5, "size": (0, 10)}, ValueError,
     "render(): size=(0, 10) is not (width, height) with sides from 1 to 8192"),
    ("render", {"w": 0.5, "size": (10, 8193)}, ValueError,
     "render(): size=(10, 8193) is not (width, height) with sides from 1 to 8192"),
    ("render", {"w": 0.5, "size": (10.5, 20)}, TypeError, "render(): size=(10.5, 20) is not a pair of whole numbers"),
    ("render", {"w": 0.5, "size": (10, 20, 30)}, TypeError,
     "render(): size=(10, 20, 30) is not a pair of whole numbers"),
    ("render", {"w": 0.5, "quality": 1}, TypeError, "render(): quality must be True or False, not int"),
    ("render", {"w": 0.5, "grid": "yes"}, TypeError, "render(): grid must be True or False, not str"),
    ("render", {"w": 0.5, "strands": 0}, ValueError, f"render(): strands=0 {STRANDS}"),
    ("render", {"w": 0.5, "rope_length": 0}, ValueError, f"render(): rope_length=0 {ROPE}"),
    ("render", {"w": 0.5, "grid_density": 1001}, ValueError, f"render(): grid_density=1001 {GRID}"),
    ("render", {"w": 0.5, "hide": ["tip", "nose"]}, ValueError,
     "render(): hide=['tip', 'nose'] names 'nose', none of 'helix2', 'tip', 'line', 'core', 'box', 'handles', 'props'"),
    ("render", {"w": 0.5, "hide": "tip,,line"}, ValueError,
     "render(): hide='tip,,line' names '', none of 'helix2', 'tip', 'line', 'core', 'box', 'handles', 'props'"),
    ("render", {"w": 0.5, "antialias": 1}, ValueError, "render(): antialias=1 is not a whole number from 2 to 8"),
    ("render", {"w": 0.5, "antialias": 9}, ValueError, "render(): antialias=9 is not a whole number from 2 to 8"),
    ("render", {"w": 0.5, "antialias": 2.0}, TypeError, "render(): antialias must be a whole number, not float"),
    ("render", {"w": 0.5, "antialias": 4, "quality": True}, ValueError,
     "render(): antialias=4 cannot go with quality=True (or a view's quality = 1): choose one way of smoothing the "
     "edges"),
    ("render", {"w": 0.5, "background": "black"}, ValueError,
     "render(): background='black' is neither 'white' nor 'transparent'"),
    ("render", {"w": 0.5, "look": "top"}, ValueError,
     "render(): look='top' is none of 'start', 'side', 'end', 'oblique'"),
    ("render", {"w": 0.5, "fit": "yes"}, TypeError, "render(): fit must be True or False, not str"),
    ("render", {"w": 0.5, "turns": [(1, 2, 3)]}, TypeError, "render(): turns[0]=(1, 2, 3) is not a pair of whole numbers"),
    ("render", {"w": 0.5, "turns": [(0, 1), (0, 1000001)]}, ValueError,
     "render(): turns[1]=(0, 1000001) is not (dx, dy) in whole pixels from -1000000 to 1000000"),
    ("render", {"w": 0.5, "view": "/nonexistent/a.view"}, ValueError,
     'render(): view: "/nonexistent/a.view": cannot open: No such file or directory'),
    ("render", {"w": 0.5, "view": 3}, TypeError, "render(): view must be a str, bytes or os.PathLike, not int"),
    ("render", {"w": 0.5, "view": "a\0b.view"}, ValueError,
     "render(): view='a\\x00b.view' holds a NUL character, which no file name can hold"),
    ("chart", {"size": (0, 10)}, ValueError, "chart(): size=(0, 10) is not (width, height) with sides from 1 to 16384"),
    ("chart", {"strands": 17}, ValueError, f"chart(): strands=17 {STRANDS}"),
    ("chart", {"w": 1.0}, ValueError, f"chart(): w=1.0 {NOT_OPEN}"),
    ("chart", {"format": "jpg"}, ValueError, "chart(): format='jpg' is none of 'svg', 'pdf', 'png'"),
    ("chart", {"values": True}, ValueError, "chart(): values=True needs w: the values are the markers'"),
    ("chart", {"dpi": 300}, ValueError, "chart(): dpi needs format='png': SVG and PDF sizes are in points"),
    ("chart", {"format": "png", "dpi": 0}, ValueError, "chart(): dpi=0 is not a whole number from 1 to 100000"),
    ("chart", {"palette": "grey"}, ValueError, "chart(): palette='grey' is neither 'window' nor 'print'"),
    ("chart", {"palette": None}, TypeError, "chart(): palette must be a str, not NoneType"),
    ("chart", {"font": "No Such Family"}, ValueError,
     "chart(): font='No Such Family' is not an installed font family (fc-list : family lists them)"),
    ("chart", {"font": "DejaVu\nSans"}, ValueError, "chart(): font='DejaVu\\nSans' holds a control character"),
    ("chart", {"font": ""}, ValueError, "chart(): font='' is empty: name an installed font family"),
    ("chart", {"font": 12}, TypeError, "chart(): font must be a str, not int"),
    ("chart", {"font_size": 0.5}, ValueError, "chart(): font_size=0.5 is not between 1 and 100"),
    ("chart", {"font_size": "8"}, TypeError, "chart(): font_size must be a number, not str"),
    ("mesh", {"w": 0.5, "clearance": 0.5}, ValueError, "mesh(): clearance=0.5 is not from 0 up to 0.5 (excluded)"),
    ("mesh", {"w": 0.5, "clearance": -0.01}, ValueError,
     "mesh(): clearance=-0.01 is not from 0 up to 0.5 (excluded)"),
    ("mesh", {"w": 0.5, "grid_density": 10, "clearance": 0.001}, RuntimeError,
     "mesh(): with clearance=0.001 the strands' facets may still meet (a larger clearance or grid_density keeps "
     "them apart)"),
]


@pytest.mark.parametrize("function,kwargs,kind,message", CASES, ids=[f"{c[0]}-{i}" for i, c in enumerate(CASES)])
def test_refusals_name_the_function_and_the_argument(torvisk, function, kwargs, kind, message):
    with pytest.raises(kind) as caught:
        getattr(torvisk, function)(**kwargs)
    assert type(caught.value) is kind
    assert str(caught.value) == message
    assert "--" not in message and "torvisk" not in message


def test_every_argument_of_every_function_has_a_refusal(torvisk):
    """Each argument that takes a value with limits or names appears in the table."""
    refused = {(f, arg) for f, kwargs, _, message in CASES for arg in kwargs if re.search(rf"\b{arg}\b", message)}
    for function, args in {
        "parameters": ["w", "strands", "rope_length", "grid_density", "core"],
        "optimum": ["quantity", "strands", "core"],
        "centre_lines": ["w", "strands", "rope_length", "grid_density", "core"],
        "mesh": ["w", "strands", "rope_length", "grid_density", "scale", "clearance", "core"],
        "render": ["w", "size", "quality", "grid", "hide", "strands", "rope_length", "grid_density", "turns",
                   "view", "background", "fit", "look", "core", "antialias"],
        "chart": ["strands", "w", "format", "size", "values", "dpi", "palette", "font", "font_size", "core"],
    }.items():
        for arg in args:
            assert (function, arg) in refused, (function, arg)


def test_a_rope_too_long_warns_in_the_functions_words(torvisk):
    with pytest.warns(UserWarning) as caught:
        torvisk.centre_lines(0.5, rope_length=100000, grid_density=1000)
    # 200001 points a strand at most, less a margin of 5: (200000 - 5) * pi / 1000 * 2.
    assert str(caught[0].message) == (
        "centre_lines(): rope_length=100000 is too long for grid_density=1000 (at most 200001 points a "
        f"strand and 2000000 points times density); using {2 * ((2000000 // 1000 - 5) * math.pi / 1000)!r}"
    )
