#pragma once
// The parameter chart as a figure file: the plot of the four curves with
// axes, ticks, titles, legend and, when a w is given, the five value markers,
// laid out by the chart geometry for the figure's size and drawn with vector
// paths into SVG, PDF or PNG. Curves come from the model's own functions,
// sampled finely enough to stay smooth when the vector figure is zoomed far in.
#include "base/failure.h"
#include "figure/chart_geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace torvisk {

enum class FigureFormat { Svg, Pdf, Png };

inline constexpr int kMaxFigureSide = 16384;
inline constexpr ValueLimit kFigureSideLimit{1, kMaxFigureSide, false, false, true};

// The format a file name asks for by its extension (.svg, .pdf, .png, any
// case); empty for any other name.
std::optional<FigureFormat> FigureFormatOf(const std::string& path);

// The whole figure file in memory; a PNG carries dpi as its resolution when
// dpi > 0. Throws Failure (base/failure.h) when the size is outside
// 1..kMaxFigureSide, w is not inside (0, 1), or drawing fails.
std::vector<unsigned char> DrawChartFigure(const ChartFigure& figure, FigureFormat format, int dpi = 0);

// Draws the figure in the format of the name's extension and writes it whole
// or not at all, through the program's one file-replacing routine. Throws
// Failure with a one-line message naming the file.
void WriteChartFile(const ChartFigure& figure, const std::string& path, int dpi = 0);

}  // namespace torvisk
