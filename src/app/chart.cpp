#include "app/chart.h"

#include "model/helix.h"
#include "model/strands.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cmath>
#include <optional>
#include <vector>

namespace torvisk {

namespace {
// Values past these would not fit the 32-bit result; nothing that far off
// the chart is ever drawn anyway.
std::int32_t TruncToPixel(double p) {
  if (!(p > -2.0e9)) return -2000000000;
  if (p > 2.0e9) return 2000000000;
  return static_cast<std::int32_t>(p);
}

struct CurvePoint {
  std::optional<double> radius, pitch, averageLength, curvature;
};

CurvePoint ValuesAtColumn(int column, int strandCount) {
  CurvePoint p;
  if (column >= 300) {
    // w = 1: the pitch and the length run off to infinity, the radius is 0.5
    // (1 / (2 sin(pi / n)) for n strands side by side) and the curvature has
    // fallen back to 0.
    p.radius = strandCount == 2 ? 0.5 : 0.5 / std::sin(kPi / strandCount);
    p.curvature = 0.0;
    return p;
  }
  // Two strands give exactly the two-strand parameter step's values.
  const StrandParameters r = ComputeStrandParameters(strandCount, column / 300.0);
  p.radius = r.R1;
  p.pitch = r.H;
  p.averageLength = r.Lav;
  p.curvature = r.K;
  return p;
}

void SetColor(ChartRgb c) { fl_color(fl_rgb_color(c.r, c.g, c.b)); }

void DrawCurve(const std::vector<CurvePoint>& pts, std::optional<double> CurvePoint::*field, ChartRgb color) {
  SetColor(color);
  for (int c = 1; c < static_cast<int>(pts.size()); ++c) {
    const auto& a = pts[c - 1].*field;
    const auto& b = pts[c].*field;
    if (!a || !b) continue;
    const int ya = ChartRowOf(*a), yb = ChartRowOf(*b);
    if ((ya < 0 && yb < 0) || (ya >= kChartHeight && yb >= kChartHeight)) continue;
    fl_line(c - 1, ya, c, yb);
  }
}
}  // namespace

std::int32_t ChartX(double w) { return TruncToPixel(300.0 * w + 0.5); }

std::int32_t ChartY(double v) { return TruncToPixel((6.5 - v) * 0.13333333333333333 * 300.0 + 0.5); }

int ChartRowOf(double v) {
  const double row = std::round(kChartAxisRow - 40.0 * v);
  if (!(row > -20.0)) return -20;
  if (row > kChartHeight + 20.0) return kChartHeight + 20;
  return static_cast<int>(row);
}

RgbImage DrawChartPicture(int strandCount) {
  fl_open_display();
  // The offscreen drawing needs the toolkit's GC, which it otherwise makes
  // only when the first window is drawn.
  if (!fl_gc) fl_gc = XCreateGC(fl_display, RootWindow(fl_display, fl_screen), 0, nullptr);

  std::vector<CurvePoint> pts;
  pts.reserve(kChartWidth);
  for (int c = 0; c < kChartWidth; ++c) pts.push_back(ValuesAtColumn(c, strandCount));

  RgbImage image;
  image.width = kChartWidth;
  image.height = kChartHeight;
  image.rgb.assign(static_cast<size_t>(kChartWidth) * kChartHeight * 3, 255);

  Fl_Offscreen pixmap = fl_create_offscreen(kChartWidth, kChartHeight);
  fl_begin_offscreen(pixmap);
  fl_color(FL_WHITE);
  fl_rectf(0, 0, kChartWidth, kChartHeight);
  fl_line_style(FL_SOLID, 1);

  DrawCurve(pts, &CurvePoint::averageLength, kAverageLengthColor);
  DrawCurve(pts, &CurvePoint::pitch, kPitchColor);
  DrawCurve(pts, &CurvePoint::radius, kRadiusColor);
  DrawCurve(pts, &CurvePoint::curvature, kCurvatureColor);

  // Axes over the curves: the curvature runs along the w axis near both ends.
  fl_color(FL_BLACK);
  fl_rectf(0, kChartAxisRow, kChartWidth, 1);
  for (int x = 15; x <= 300; x += 15) {
    const int high = x % 60 == 0 ? 2 : 1;
    fl_rectf(x, kChartAxisRow - high, 1, high);
  }
  fl_rectf(0, 0, 1, kChartHeight);
  for (int k = -5; k <= 32; ++k) {
    const int row = kChartAxisRow - 8 * k;
    if (k == 0 || row < 0 || row >= kChartHeight) continue;
    fl_rectf(1, row, k % 5 == 0 ? 2 : 1, 1);
  }

  fl_font(FL_HELVETICA, 11);
  static const char* const wLabels[] = {"0.2", "0.4", "0.6", "0.8"};
  for (int i = 0; i < 4; ++i) {
    const int x = 60 * (i + 1);
    fl_draw(wLabels[i], x - static_cast<int>(fl_width(wLabels[i]) / 2), kChartAxisRow + 14);
  }
  fl_draw("1", 300 - static_cast<int>(fl_width("1")) - 1, kChartAxisRow + 14);
  static const char* const vLabels[] = {"1", "2", "3", "4", "5", "6"};
  for (int v = 1; v <= 6; ++v) fl_draw(vLabels[v - 1], 5, kChartAxisRow - 40 * v + 4);
  fl_draw("-1", 4, kChartHeight - 2);
  fl_font(FL_HELVETICA_BOLD, 12);
  fl_draw("w", 282, kChartAxisRow + 28);

  // The legend, each entry in its curve's colour.
  fl_font(FL_HELVETICA_BOLD, 11);
  struct Entry {
    const char* text;
    ChartRgb color;
  };
  static const Entry legend[] = {{"- average lenght", kAverageLengthColor},
                                 {"- curvature", kCurvatureColor},
                                 {"- radius", kRadiusColor},
                                 {"- pitch", kPitchColor}};
  for (int i = 0; i < 4; ++i) {
    SetColor(legend[i].color);
    fl_draw(legend[i].text, 148, 12 + 13 * i);
  }

  fl_read_image(image.rgb.data(), 0, 0, kChartWidth, kChartHeight);
  fl_end_offscreen();
  fl_delete_offscreen(pixmap);
  return image;
}

}  // namespace torvisk
