#pragma once
// The parameter chart in the window: the chart geometry's window picture
// (radius, pitch, average length and curvature over w on a fixed 301 by 300
// picture, value v on row 259 - 40 v for two strands) painted with the
// toolkit.
#include "figure/chart_geometry.h"
#include "io/image_file.h"

namespace torvisk {

// Paints the picture with the toolkit into an offscreen pixmap and reads it
// back, with the curves of a rope of strandCount strands (1..16; two unless
// the strands control says otherwise) and core. Needs an open display.
RgbImage DrawChartPicture(int strandCount = 2, const RopeCore& core = {});

// The figure of the chart (the geometry of `torvisk chart`: the value axis
// of the lengths on the left, the curvature's on the right, titles, legend,
// the markers at figure.w) painted with the toolkit into the current
// drawable, its top left corner at (x, y), at figure.width by height
// pixels. Returns the geometry painted, for reading the pointer back.
ChartGeometry PaintChartFigure(const ChartFigure& figure, int x, int y);

}  // namespace torvisk
