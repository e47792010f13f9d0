"""The package as typed code uses it: every result has the type the stub gives, which
mypy --strict checks (assert_type is nothing at run time, so this file also runs)."""
from typing import Literal, assert_type

import numpy as np
import numpy.typing as npt

import torvisk

row = torvisk.parameters(0.5, derived=True)
assert_type(row, torvisk.Parameters)
assert_type(row["R1"], float)
assert_type(row["points"], int)
arrays = torvisk.parameters(np.linspace(0.1, 0.9, 5), strands=3)
assert_type(arrays["Lav"], npt.NDArray[np.float64])
assert_type(arrays["points"], npt.NDArray[np.int32])
listed = torvisk.parameters([0.2, 0.4])
assert_type(listed["K"], npt.NDArray[np.float64])
best = torvisk.optimum("min_Lav", strands=3)
assert best is not None
assert_type(best["w"], float)
assert_type(torvisk.chart(strands=3, format="pdf"), bytes)
assert_type(torvisk.render(0.5, size=(40, 30)), npt.NDArray[np.uint8])

rope = torvisk.Rope(0.5, strands=3)
assert_type(rope.w, float)
assert_type(rope.strands, int)
assert_type(rope.R1, float)
assert_type(rope.K, float)
assert_type(rope.points, int)
assert_type(rope.derived.torsion, float)
assert_type(rope.fields()["grid_density"], int)
assert_type(rope.replace(w=0.6), torvisk.Rope)
picture = rope.render(size=(40, 30), look="oblique", hide=["tip"])
assert_type(picture, torvisk.Picture)
assert_type(picture.png(), bytes)
chart = rope.chart(format="png", size=(200, 150))
assert_type(chart, torvisk.Chart)
assert_type(chart.format, Literal["svg", "pdf", "png"])
assert_type(rope.gltf(scale=2.0, scene=True), bytes)
assert_type(rope.page(), str)
vertices, faces = rope.mesh(scale=2.0)
assert_type(vertices, npt.NDArray[np.float64])
assert_type(faces, npt.NDArray[np.int32])
assert_type(rope.centre_lines(), npt.NDArray[np.float64])
assert_type(torvisk.Rope.optimum("max_packing", strands=7), torvisk.Rope | None)
ropes: dict[torvisk.Rope, float] = {rope: rope.Lav}
cored = torvisk.Rope(0.5, strands=4, core="touch")
assert_type(cored.core_diameter, float | None)
assert_type(cored.core, float | Literal["touch"] | None)
assert_type(cored.derived.writhe_per_turn, float)
assert_type(torvisk.parameters(0.5, strands=4, core=1.5), torvisk.Parameters)
