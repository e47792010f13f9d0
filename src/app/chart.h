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

}  // namespace torvisk
