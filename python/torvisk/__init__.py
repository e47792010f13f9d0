"""Close-packed helical ropes: tubes of diameter 1 wound about a common axis, just touching.

Their numbers, centre lines, meshes, pictures, charts, glTF scenes and web pages, computed
by the same library code as the torvisk commands, with NumPy arrays. Lengths are in tube
diameters (every tube has diameter 1), curvature and torsion per tube diameter, angles in
degrees, pictures in pixels.

Rope(w, strands=2, ...) is a rope as one value, which a notebook shows in 3D; the functions
parameters, optimum, centre_lines, mesh, render and chart take the rope's fields as
arguments. See help() of each. A value outside its limits raises ValueError naming the
function and the argument; a value of the wrong kind raises TypeError.
"""
# The arrays are NumPy's: without NumPy the module does not import at all
# (rather than failing at its first call).
import numpy as _numpy  # noqa: F401

from torvisk import _torvisk
from torvisk._functions import centre_lines, chart, mesh, optimum, parameters, render
from torvisk._rope import Chart, Derived, Picture, Rope, _rope_of
from torvisk._types import Optimum, ParameterArrays, Parameters, RopeFields

__version__: str = _torvisk.__version__

__all__ = ["Chart", "Derived", "Optimum", "ParameterArrays", "Parameters", "Picture", "Rope", "RopeFields",
           "__version__", "centre_lines", "chart", "mesh", "optimum", "parameters", "render"]

# Pickles name everything as torvisk.<name>, whichever file defines it.
for _public in (Chart, Derived, Optimum, ParameterArrays, Parameters, Picture, Rope, RopeFields, _rope_of):
    _public.__module__ = __name__
del _public
