#pragma once
// The parameter chart as a figure file: the plot of the four curves with
// axes, ticks, titles, legend and, when a w is given, the five value markers,
// laid out by the chart geometry for the figure's size and drawn with vector
// paths into PDF or PNG (cairo) or SVG (figure/chart_svg.h, with its texts as
// text). Curves come from the model's own functions, sampled finely enough to
// stay smooth when the vector figure is zoomed far in.
#include "base/failure.h"
#include "figure/chart_geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace torvisk {

enum class FigureFormat { Svg, Pdf, Png };

inline constexpr int kMaxFigureSide = 16384;
inline constexpr ValueLimit kFigureSideLimit{1, kMaxFigureSide, false, false, true};
// The family the figure's texts are set in unless it names another.
inline constexpr const char* kDefaultChartFont = "sans-serif";
// The font size a figure may ask for, in points (pixels for PNG).
inline constexpr ValueLimit kChartFontSizeLimit{kMinChartFontSize, kMaxChartFontSize, false, false, false};
// The longest font family name taken.
inline constexpr std::size_t kMaxFontName = 200;

// The figure's title, which its PDF and SVG carry: what it plots, for how
// many strands, and where it is marked.
std::string ChartTitle(const ChartFigure& figure);

// The installed font family that sets the figure's texts: for an empty name
// the one that stands in for sans-serif, else the named family itself when
// it is installed (any case); nothing when it is not, rather than another in
// its place.
std::optional<std::string> InstalledFontFamily(const std::string& family);
// Why a figure cannot be set in family, worded to follow its name and value
// ("is not an installed font family ..."): empty, too long, holding a
// control character, or not installed. Nothing for a family it can be.
std::optional<std::string> FontFamilyFault(const std::string& family);

// The format a file name asks for by its extension (.svg, .pdf, .png, any
// case); empty for any other name.
std::optional<FigureFormat> FigureFormatOf(const std::string& path);

// The whole figure file in memory; a PNG carries dpi as its resolution when
// dpi > 0. Throws Failure (base/failure.h) when the size is outside
// 1..kMaxFigureSide, w is not inside (0, 1), the font size is outside its
// limits, the font is not installed, or drawing fails.
std::vector<unsigned char> DrawChartFigure(const ChartFigure& figure, FigureFormat format, int dpi = 0);
// The same, a PNG drawn bandRows rows at a time (DrawChartFigure's own
// choice, so that a stop is seen within a second at any size), or at once
// for 0; the bands give the same pixels.
std::vector<unsigned char> DrawChartFigureInBands(const ChartFigure& figure, FigureFormat format, int dpi,
                                                  int bandRows);

// Draws the figure in the format of the name's extension and writes it whole
// or not at all, through the program's one file-replacing routine. Throws
// Failure with a one-line message naming the file.
void WriteChartFile(const ChartFigure& figure, const std::string& path, int dpi = 0);

}  // namespace torvisk
