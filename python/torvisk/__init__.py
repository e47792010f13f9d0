"""Close-packed helical ropes: their numbers, centre lines, meshes, pictures and chart.

The same library code as the torvisk commands, with NumPy arrays; see help() of each
function. A value outside its limits raises ValueError naming the function and the
argument; a value of the wrong kind raises TypeError.
"""
from torvisk._torvisk import __version__, centre_lines, chart, mesh, optimum, parameters, render

__all__ = ["__version__", "centre_lines", "chart", "mesh", "optimum", "parameters", "render"]
