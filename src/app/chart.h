#pragma once
// The parameter chart: radius, pitch, average length and curvature over w,
// on a fixed 301 by 300 picture. Value v sits on row 259 - 40 v, w on
// column 300 w.
#include "io/image_file.h"

#include <cstdint>

namespace torvisk {

std::int32_t ChartX(double w);
std::int32_t ChartY(double v);

inline constexpr int kChartWidth = 301;
inline constexpr int kChartHeight = 300;
inline constexpr int kChartAxisRow = 259;

// The curve colours, also those of the value labels on the Parameters page.
struct ChartRgb {
  unsigned char r, g, b;
};
inline constexpr ChartRgb kRadiusColor{255, 0, 0};
inline constexpr ChartRgb kPitchColor{127, 51, 51};
inline constexpr ChartRgb kAverageLengthColor{127, 0, 255};
inline constexpr ChartRgb kCurvatureColor{0, 255, 0};

// The row where the picture draws value v, clamped to a band just outside the
// picture so that far-off values never reach the 16-bit X coordinates.
int ChartRowOf(double v);

// Draws the picture with the toolkit into an offscreen pixmap and reads it
// back, with the curves of a rope of strandCount strands (2..8; two unless
// the strands control says otherwise). Needs an open display.
RgbImage DrawChartPicture(int strandCount = 2);

}  // namespace torvisk
