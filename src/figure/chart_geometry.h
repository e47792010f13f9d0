#pragma once
// The parameter chart's geometry: where its curves, axes, ticks, labels,
// legend and markers lie, in the chart's own units (top left 0, 0, y down),
// for the window's fixed 301 by 300 picture and for the figure of any size.
// Plain code without a drawing library: the window paints it with the
// toolkit (app/chart.cpp), the figure file with cairo (figure/chart_figure.cpp).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/rope_core.h"

namespace torvisk {

struct ChartRgb {
  unsigned char r, g, b;
  bool operator==(const ChartRgb&) const = default;
};
// The curve colours, also those of the value labels on the Parameters page.
inline constexpr ChartRgb kRadiusColor{255, 0, 0};
inline constexpr ChartRgb kPitchColor{127, 51, 51};
inline constexpr ChartRgb kAverageLengthColor{127, 0, 255};
inline constexpr ChartRgb kCurvatureColor{0, 255, 0};
inline constexpr ChartRgb kChartInk{0, 0, 0};
// The window's chart box background, which fills the markers.
inline constexpr ChartRgb kMarkerFill{240, 240, 240};
// The figure's legend frame.
inline constexpr ChartRgb kLegendBorder{128, 128, 128};

enum class ChartQuantity { Radius, Pitch, AverageLength, Curvature };
ChartRgb ChartColorOf(ChartQuantity q);

// The figure's colours: the window's, or a set for print that colour-blind
// readers tell apart and that stays apart in greyscale (luma about 172, 118,
// 55 and 0 of 255 for R, H, Lav and K).
enum class ChartPalette { Window, Print };
ChartRgb ChartColorOf(ChartQuantity q, ChartPalette palette);
// The figure's dash pattern of each curve, on and off lengths in units of
// the figure's scale (the window's chart is 1): R solid (empty), H dashed,
// Lav dotted, K dash-dotted, so that the curves differ without colour.
std::vector<double> ChartDashesOf(ChartQuantity q);

// The quantity of the rope of strandCount strands (and core) at w in [0, 1],
// from the one strand-parameter routine; nothing where it has no finite
// value (the pitch and the length at w = 1, where the radius is
// 1 / (2 sin(pi / n)), 0.5 for two strands, or the core's, and the curvature
// 0; one strand ends straight with R, H and Lav 0 and K 2) or no rope (a
// touching core where two strands meet on the axis). Raises like the model
// for a core it refuses.
std::optional<double> ChartValueAt(ChartQuantity q, int strandCount, double w, const RopeCore& core = {});
// The five marker values at w, in the window's order: R1, -R2, H, K, Lav.
// Raises like the model where w has no helix (w >= 1).
std::vector<double> ChartMarkerValues(double w, int strandCount = 2, const RopeCore& core = {});
// The quantity each of those five markers shows.
inline constexpr ChartQuantity kMarkerQuantities[5] = {ChartQuantity::Radius, ChartQuantity::Radius,
                                                       ChartQuantity::Pitch, ChartQuantity::Curvature,
                                                       ChartQuantity::AverageLength};

struct ChartPoint {
  double x = 0.0;
  double y = 0.0;
};
struct ChartBox {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  double Right() const { return x + width; }
  double Bottom() const { return y + height; }
};

struct ChartFont {
  double size = 11.0;  // chart units
  bool bold = false;
  std::string family;  // the figure's font; empty for the toolkit's (the window)
};

struct ChartText {
  enum class Align { Left, Centre, Right };
  std::string text;
  double x = 0.0, y = 0.0;    // the anchor, on the baseline
  Align align = Align::Left;  // where the anchor lies along the text's advance
  bool upright = false;       // turned a quarter turn anticlockwise, reading upwards
  ChartFont font;
  ChartRgb color = kChartInk;
};

// A curve: polylines (runs) in its colour, broken where it leaves the chart,
// stroked with its dash pattern (on and off lengths in chart units, the
// pattern running on along each run; empty: solid).
struct ChartCurve {
  ChartQuantity quantity = ChartQuantity::Radius;
  ChartRgb color = kChartInk;
  std::vector<double> dashes;
  std::vector<std::vector<ChartPoint>> runs;
};

// A legend's sample of a curve: a short line in the curve's width, colour
// and dashes.
struct ChartSwatch {
  ChartPoint from, to;
  ChartRgb color = kChartInk;
  std::vector<double> dashes;
};

struct ChartLegend {
  std::optional<ChartBox> frame;  // white with a grey border; none in the window
  std::vector<ChartSwatch> swatches;
  std::vector<ChartText> entries;
};

struct ChartGeometry {
  double width = 0.0, height = 0.0;
  // The plot: w from 0 at its left edge to 1 at its right, values from 0 at
  // its bottom to lengthTop (curvatureTop for the curvature) at its top.
  ChartBox plot;
  double lengthTop = 0.0;
  double curvatureTop = 0.0;
  double curveWidth = 1.0;
  std::vector<ChartCurve> curves;  // in drawing order
  std::vector<ChartBox> bars;      // axes, frame and ticks, filled in ink over the curves
  std::vector<ChartText> texts;    // tick labels and axis titles
  ChartLegend legend;
  std::vector<ChartPoint> markers;  // centres, in ChartMarkerValues' order, those inside the plot
  double markerRadius = 3.0;
  double markerLine = 1.0;
  std::vector<ChartText> values;  // the marker values printed near the markers
  std::vector<ChartBox> valueBoxes;  // and where their ink lies, clear of every curve and marker
  double valuePad = 0.0;             // the white the painters put round a value's ink
  // Thin lines from a marker to its value where the value had to go further
  // off than beside it.
  std::vector<std::pair<ChartPoint, ChartPoint>> leaders;
  double leaderWidth = 0.5;

  // Where value v of quantity q at w lies.
  ChartPoint PointOf(double w, double v, ChartQuantity q) const;
};

// ---------------------------------------------------------------- the window

inline constexpr int kChartWidth = 301;
inline constexpr int kChartHeight = 300;
inline constexpr int kChartAxisRow = 259;

// The mappings from values to the window chart's pixels: trunc(300 w + 0.5)
// and trunc((6.5 - v) * 40 + 0.5), clamped to 32 bits.
std::int32_t ChartX(double w);
std::int32_t ChartY(double v);
// The row where the picture draws value v (259 - 40 v rounded), clamped to a
// band just outside the picture so that far-off values never reach the
// 16-bit X coordinates.
int ChartRowOf(double v);

// Value units per labelled tick of the window's value axis, chosen from the
// curves: 1 for two strands without a core (labels 1 to 6, 6.5 at the top);
// else the least of 1, 2, 2.5, 3, 4, 5, 6 and 8 times a power of ten that
// lifts the top (6.5 steps) to one and a half times the rope's smallest
// length per turn (one strand: its length per turn at the optimal helix,
// since it falls to 0 beyond), so the whole picture scales with the rope and
// its curves stay in view.
double WindowChartValueStep(int strandCount, const RopeCore& core = {});
// A marker's centre in the window's chart: (ChartX(w), ChartY(v / step)).
std::pair<int, int> WindowChartMarker(double w, double v, int strandCount, const RopeCore& core = {});
// The window's chart picture for a rope of strandCount strands (1..16) and
// core: the curves sampled at every column and rounded to rows, the axes,
// ticks and labels at fixed pixels, the legend at the top right, no markers
// (the window draws those itself over the picture).
ChartGeometry WindowChartGeometry(int strandCount, const RopeCore& core = {});

// ---------------------------------------------------------------- the figure

struct ChartFigure {
  // Pixels for PNG, points (1/72 inch) for SVG and PDF.
  int width = 301;
  int height = 300;
  // The markers' column; none drawn when empty. Must be in (0, 1).
  std::optional<double> w;
  // The rope's strands, 1..16, and its core: the curves and markers are
  // those of its parameter step, as in the window.
  int strandCount = 2;
  RopeCore core;
  // Print each marker's value near it.
  bool showValues = false;
  ChartPalette palette = ChartPalette::Window;
  // The font family of every text; empty for the default sans-serif.
  std::string font;
  // The tick labels' and axis titles' size in points (pixels for PNG), the
  // legend's 0.95 and the values' 0.9 of it; 0 for 10 at 301x300, growing
  // with the figure.
  double fontSize = 0.0;
};

inline constexpr double kMinChartFontSize = 1.0;
inline constexpr double kMaxChartFontSize = 100.0;

// The figure's value axes for a rope of strandCount strands and core: lengths
// (R, H, Lav, in tube diameters) from 0 to twice the rope's smallest length
// per turn (one strand: at the optimal helix, as in the window), and the
// curvature (per tube diameter) on an axis of its own from 0 to twice its
// largest value, each rounded up to a labelled tick: the step
// is the least of 1, 2, 2.5 and 5 times a power of ten that needs at most
// seven steps. Above that height the radius (near w = 0), the pitch (near
// w = 1) and the length per turn (at both ends) leave the plot at its top.
struct ChartRanges {
  double lengthTop = 0.0, lengthStep = 0.0;
  double curvatureTop = 0.0, curvatureStep = 0.0;
};
ChartRanges FigureChartRanges(int strandCount, const RopeCore& core = {});

// How large a text is in a font, in chart units: its advance, and its ink
// above and below the baseline.
struct ChartTextSize {
  double advance = 0.0;
  double ascent = 0.0;
  double descent = 0.0;
};
using ChartTextMeasure = std::function<ChartTextSize(const std::string& text, const ChartFont& font)>;

// The figure in units of its size: the plot framed with outward ticks, tick
// labels and axis titles inside the page, the curvature's axis on the right,
// the curves clipped to the plot, the legend where it is clearest of every
// curve, marker and value (or above the plot when no place inside is clear),
// and the markers and values at figure.w, each value at the nearest place
// where it meets no curve, marker or other value (with a leader line where
// that is not beside its marker). Text sizes come from measure, so the
// painter's own fonts decide the margins.
ChartGeometry FigureChartGeometry(const ChartFigure& figure, const ChartTextMeasure& measure);

}  // namespace torvisk
