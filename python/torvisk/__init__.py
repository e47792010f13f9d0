"""Close-packed helical ropes: their numbers, centre lines, meshes, pictures and chart.

The same library code as the torvisk commands, with NumPy arrays; see help() of each
function. Bad values raise ValueError with the command line's one-line message.
"""
from torvisk._torvisk import __version__, centre_lines, chart, mesh, optimum, parameters, render

__all__ = ["__version__", "centre_lines", "chart", "mesh", "optimum", "parameters", "render"]
