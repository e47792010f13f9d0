#pragma once
// The parameter chart as a figure file: the window's chart (axes, ticks,
// labels, the four curves in their colours, the legend and, when a w is
// given, the five value markers) drawn with vector paths, at any size, into
// SVG, PDF or PNG. The layout is the window's 301 by 300 chart scaled to the
// figure's size; curves are drawn from the model's own functions, sampled
// finely enough to stay smooth when the vector figure is zoomed far in.
#include <optional>
#include <string>
#include <vector>

namespace torvisk {

enum class FigureFormat { Svg, Pdf, Png };

struct ChartFigure {
  // Pixels for PNG, points (1/72 inch) for SVG and PDF.
  int width = 301;
  int height = 300;
  // The markers' column; none drawn when empty. Must be in (0, 1).
  std::optional<double> w;
  // The rope's strands, 2..8: the curves and markers are those of its
  // parameter step, as in the window.
  int strandCount = 2;
};

inline constexpr int kMaxFigureSide = 16384;

// The format a file name asks for by its extension (.svg, .pdf, .png, any
// case); empty for any other name.
std::optional<FigureFormat> FigureFormatOf(const std::string& path);

// The whole figure file in memory. Throws std::runtime_error when the size is
// outside 1..kMaxFigureSide, w is not inside (0, 1), or drawing fails.
std::vector<unsigned char> DrawChartFigure(const ChartFigure& figure, FigureFormat format);

// Draws the figure in the format of the name's extension and writes it whole
// or not at all, through the program's one file-replacing routine. Throws
// std::runtime_error with a one-line message naming the file.
void WriteChartFile(const ChartFigure& figure, const std::string& path);

// Where the figure draws things, in the figure's own units (top left 0, 0),
// for callers that annotate the figure and for tests.
struct ChartFigurePoint {
  double x = 0.0;
  double y = 0.0;
};
// The point of value v at shape ratio w: the same place on the curves as the
// window's column 300 w and row 259 - 40 v (at the pixel's centre), scaled.
ChartFigurePoint ChartFigurePointOf(const ChartFigure& figure, double w, double v);
// The five marker values at w, in the window's order: R1, -R2, H, K, Lav,
// for a rope of strandCount strands. Throws like the model when w has no helix.
std::vector<double> ChartMarkerValues(double w, int strandCount = 2);

}  // namespace torvisk
