#!/usr/bin/python3
"""The rope drawn by VTK, as a yardstick for torvisk's own timings.

The two strands' centre lines are sampled from the numbers `torvisk params`
prints (R1, R2, H and the point count of each w), exactly as torvisk samples
them; each is swept by vtkTubeFilter (radius 0.5, one side a grid step) and
drawn offscreen with the same orthographic view as torvisk's start-up view
(world rectangle (-3, -24) to (3, 9), model y to the right, z down), or
written as a closed binary STL.

    vtk_rope.py picture --params P.csv --size WxH --out F.png [--samples N]
                        (with --samples, prints the samples the driver gave)
    vtk_rope.py series  --params P.csv --size WxH --dir D
    vtk_rope.py mesh    --params P.csv --out F.stl

P.csv holds the output of `torvisk params --rope-length L --grid-density G W...`;
`picture` and `mesh` take its first row, `series` writes one PNG a row
(rope0.png, rope1.png, ...) with one render window. The rope length and the
grid density are given again (--rope-length, --grid-density) because the CSV
does not carry them. VTK's offscreen rendering here goes through GLX: it
needs a display (DISPLAY set, an Xvfb will do).
"""
import argparse
import csv
import math
import os
import sys

# Only the modules used: importing all of VTK takes longer than a picture.
import vtkmodules.vtkRenderingOpenGL2  # noqa: F401  (the OpenGL back end)
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkPolyData, vtkPolyLine
from vtkmodules.vtkCommonMath import vtkMatrix4x4
from vtkmodules.vtkFiltersCore import vtkAppendPolyData, vtkTriangleFilter, vtkTubeFilter
from vtkmodules.vtkIOGeometry import vtkSTLWriter
from vtkmodules.vtkIOImage import vtkPNGWriter
from vtkmodules.vtkRenderingCore import (vtkActor, vtkPolyDataMapper, vtkRenderWindow, vtkRenderer,
                                         vtkWindowToImageFilter)

WORLD = (-3.0, 3.0, -24.0, 9.0)  # xmin, xmax, ymin, ymax of the view


def point_count(strand_length, density):
    half = math.trunc(0.5 * strand_length * (1.0 / math.pi) * density)
    return 2 * int(half) + 3


def strands(row, rope_length, density):
    """The two centre lines, as torvisk samples them for two strands."""
    r1, r2, h = float(row["R1"]), float(row["R2"]), float(row["H"])
    l1 = math.sqrt(4 * math.pi * math.pi * r1 * r1 + h * h)
    l2 = math.sqrt(4 * math.pi * math.pi * r2 * r2 + h * h)
    turns = rope_length / (l1 + l2)
    lines = []
    for r, length in ((r1, l1), (r2, l2)):
        n = point_count(length * turns, density)
        dt = 2 * math.pi * turns / (n - 1)
        dz = h * turns / (n - 1)
        lines.append([(r * math.sin(i * dt), r * math.cos(i * dt), i * dz) for i in range(n)])
    return lines


def tube(points, sides, capping):
    pts = vtkPoints()
    pts.SetNumberOfPoints(len(points))
    for i, p in enumerate(points):
        pts.SetPoint(i, p)
    line = vtkPolyLine()
    line.GetPointIds().SetNumberOfIds(len(points))
    for i in range(len(points)):
        line.GetPointIds().SetId(i, i)
    cells = vtkCellArray()
    cells.InsertNextCell(line)
    poly = vtkPolyData()
    poly.SetPoints(pts)
    poly.SetLines(cells)
    f = vtkTubeFilter()
    f.SetInputData(poly)
    f.SetRadius(0.5)
    f.SetNumberOfSides(sides)
    f.SetCapping(1 if capping else 0)
    return f


class Scene:
    """One offscreen window; set_rope replaces the tubes, save draws and writes."""

    def __init__(self, width, height, samples):
        self.renderer = vtkRenderer()
        self.renderer.SetBackground(1, 1, 1)
        self.window = vtkRenderWindow()
        self.window.SetOffScreenRendering(1)
        self.window.SetMultiSamples(samples)
        self.window.SetSize(width, height)
        self.window.AddRenderer(self.renderer)
        self.actors = []
        camera = self.renderer.GetActiveCamera()
        # Eye x = model y, eye y = -model z, looking along model x.
        camera.SetPosition(-100.0, 0.0, 0.0)
        camera.SetFocalPoint(0.0, 0.0, 0.0)
        camera.SetViewUp(0.0, 0.0, -1.0)
        camera.SetParallelProjection(1)
        # The world rectangle stretched over the window as torvisk's
        # glOrtho stretches it: no aspect ratio is kept, so the projection
        # is given outright.
        xmin, xmax, ymin, ymax = WORLD
        near, far = 1.0, 200.0
        m = vtkMatrix4x4()
        m.Zero()
        m.SetElement(0, 0, 2.0 / (xmax - xmin))
        m.SetElement(0, 3, -(xmax + xmin) / (xmax - xmin))
        m.SetElement(1, 1, 2.0 / (ymax - ymin))
        m.SetElement(1, 3, -(ymax + ymin) / (ymax - ymin))
        m.SetElement(2, 2, -2.0 / (far - near))
        m.SetElement(2, 3, -(far + near) / (far - near))
        m.SetElement(3, 3, 1.0)
        camera.SetExplicitProjectionTransformMatrix(m)
        camera.SetUseExplicitProjectionTransformMatrix(1)
        self.grab = None

    def set_rope(self, lines, sides):
        for a in self.actors:
            self.renderer.RemoveActor(a)
        self.actors = []
        self.filters = []  # the pipeline's filters live as long as their actors
        for k, points in enumerate(lines):
            mapper = vtkPolyDataMapper()
            f = tube(points, sides, False)
            self.filters.append(f)
            mapper.SetInputConnection(f.GetOutputPort())
            actor = vtkActor()
            actor.SetMapper(mapper)
            actor.GetProperty().SetColor((0.9, 0.3, 0.2) if k == 0 else (0.2, 0.4, 0.9))
            self.renderer.AddActor(actor)
            self.actors.append(actor)

    def save(self, path):
        self.window.Render()
        grab = vtkWindowToImageFilter()
        grab.SetInput(self.window)
        # The frame just drawn, not one drawn again with a camera of its own.
        grab.ShouldRerenderOff()
        grab.ReadFrontBufferOff()
        grab.Update()
        writer = vtkPNGWriter()
        writer.SetFileName(path)
        writer.SetInputConnection(grab.GetOutputPort())
        writer.Write()


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def size_of(text):
    w, h = text.lower().split("x")
    return int(w), int(h)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("job", choices=["picture", "series", "mesh"])
    p.add_argument("--params", required=True)
    p.add_argument("--rope-length", type=float, default=40.0)
    p.add_argument("--grid-density", type=int, default=40)
    p.add_argument("--size", default="1600x1000")
    p.add_argument("--samples", type=int, default=0)
    p.add_argument("--out")
    p.add_argument("--dir")
    a = p.parse_args()
    rows = read_rows(a.params)
    if a.job == "mesh":
        append = vtkAppendPolyData()
        keep = []
        for points in strands(rows[0], a.rope_length, a.grid_density):
            t = tube(points, a.grid_density, True)
            tri = vtkTriangleFilter()
            keep += [t, tri]
            tri.SetInputConnection(t.GetOutputPort())
            append.AddInputConnection(tri.GetOutputPort())
        writer = vtkSTLWriter()
        writer.SetFileTypeToBinary()
        writer.SetFileName(a.out)
        writer.SetInputConnection(append.GetOutputPort())
        writer.Write()
        return 0
    width, height = size_of(a.size)
    scene = Scene(width, height, a.samples)
    if a.job == "picture":
        scene.set_rope(strands(rows[0], a.rope_length, a.grid_density), a.grid_density)
        scene.save(a.out)
        if a.samples:
            # The driver may give fewer samples than asked (the offscreen
            # rasteriser gives at most 4).
            got = scene.window.GetRenderFramebuffer().GetMultiSamples()
            print("multisampling: %d samples asked, %d given" % (a.samples, got))
        return 0
    for j, row in enumerate(rows):
        scene.set_rope(strands(row, a.rope_length, a.grid_density), a.grid_density)
        scene.save(os.path.join(a.dir, "rope%d.png" % j))
    return 0


if __name__ == "__main__":
    sys.exit(main())
