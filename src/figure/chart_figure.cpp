#include "figure/chart_figure.h"

#include "base/constants.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "base/text_error.h"
#include "io/image_file.h"
#include "model/helix.h"
#include "model/strands.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace torvisk {

namespace {

// The window's chart, in its own pixels: 301 by 300, w axis on row 259.
constexpr double kBaseWidth = 301.0;
constexpr double kBaseHeight = 300.0;
constexpr double kAxisRow = 259.0;

struct Rgb {
  double r, g, b;
};
constexpr Rgb FromBytes(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
// The window's curve and label colours.
constexpr Rgb kRadius = FromBytes(255, 0, 0);
constexpr Rgb kPitch = FromBytes(127, 51, 51);
constexpr Rgb kAverageLength = FromBytes(127, 0, 255);
constexpr Rgb kCurvature = FromBytes(0, 255, 0);
// The chart box's background, which fills the window's markers.
constexpr Rgb kMarkerFill = FromBytes(240, 240, 240);

enum class Quantity { Radius, Pitch, AverageLength, Curvature };

// One curve: a quantity of the rope of that many strands.
struct Curve {
  Quantity q;
  int strands;
};

// The quantity at w, or nothing where it has no finite value.
std::optional<double> ValueAt(Curve c, double w) {
  const Quantity q = c.q;
  if (w >= 1.0) {
    // At w = 1 the pitch and the length are infinite; the radius has reached
    // 0.5 (1 / (2 sin(pi / n)) for n strands side by side) and the curvature
    // fallen to 0.
    if (q == Quantity::Radius) return c.strands == 2 ? 0.5 : 0.5 / std::sin(kPi / c.strands);
    if (q == Quantity::Curvature) return 0.0;
    return std::nullopt;
  }
  HelixState s;
  s.w = w;
  s.StrandCount = c.strands;
  ComputeRopeParameters(s);
  double v = 0.0;
  switch (q) {
    case Quantity::Radius: v = s.R1; break;
    case Quantity::Pitch: v = s.H; break;
    case Quantity::AverageLength: v = AverageLength(s.R1, s.R2, s.H); break;
    case Quantity::Curvature: v = Curvature(s.R1, s.H); break;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Base-chart coordinates of a value: the centre of the window's pixel.
double BaseX(double w) { return 300.0 * w + 0.5; }
double BaseY(double v) { return kAxisRow - 40.0 * v + 0.5; }

struct Sample {
  double x = 0.0, y = 0.0;
  bool ok = false;
};

Sample SampleAt(Curve q, double w) {
  const auto v = ValueAt(q, w);
  if (!v) return {BaseX(w), 0.0, false};
  return {BaseX(w), BaseY(*v), true};
}

// Only this band round the chart is drawn; far-off values are cut at its
// edges so that no coordinate grows without bound.
constexpr double kBandTop = -20.0;
constexpr double kBandBottom = kBaseHeight + 20.0;
// Largest distance, in base pixels, of the true curve from a drawn chord:
// 1/200 of a pixel keeps a 10x zoom of the largest figure free of kinks.
constexpr double kTolerance = 0.005;
constexpr int kStartIntervals = 1200;
constexpr int kMaxDepth = 18;

bool OutsideSameSide(const Sample& a, const Sample& b) {
  return (a.y < kBandTop && b.y < kBandTop) || (a.y > kBandBottom && b.y > kBandBottom);
}

void Refine(Curve q, double w0, const Sample& a, double w1, const Sample& b, int depth, std::vector<Sample>& out) {
  if (depth < kMaxDepth && a.ok && b.ok) {
    const double wm = 0.5 * (w0 + w1);
    const Sample m = SampleAt(q, wm);
    const bool offBand = OutsideSameSide(a, b) && m.ok && OutsideSameSide(a, m);
    if (m.ok && !offBand && std::hypot(m.x - 0.5 * (a.x + b.x), m.y - 0.5 * (a.y + b.y)) > kTolerance) {
      Refine(q, w0, a, wm, m, depth + 1, out);
      Refine(q, wm, m, w1, b, depth + 1, out);
      return;
    }
  }
  out.push_back(b);
}

std::vector<Sample> SampleCurve(Curve q) {
  std::vector<Sample> pts;
  Sample prev = SampleAt(q, 0.0);
  pts.push_back(prev);
  for (int i = 1; i <= kStartIntervals; ++i) {
    const double w0 = static_cast<double>(i - 1) / kStartIntervals;
    const double w1 = static_cast<double>(i) / kStartIntervals;
    const Sample next = SampleAt(q, w1);
    Refine(q, w0, prev, w1, next, 0, pts);
    prev = next;
  }
  return pts;
}

struct Scale {
  double sx = 1.0, sy = 1.0;
  double s() const { return std::min(sx, sy); }  // for line widths and type
};

struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

void SetColor(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// A window rectangle (fl_rectf) in base pixels.
void FillRect(cairo_t* cr, const Scale& k, double x, double y, double w, double h) {
  cairo_rectangle(cr, x * k.sx, y * k.sy, w * k.sx, h * k.sy);
  cairo_fill(cr);
}

void StrokeCurve(cairo_t* cr, const Scale& k, Curve q, Rgb color) {
  const std::vector<Sample> pts = SampleCurve(q);
  bool penDown = false;
  double penX = 0.0, penY = 0.0;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const Sample& a = pts[i - 1];
    const Sample& b = pts[i];
    if (!a.ok || !b.ok || OutsideSameSide(a, b)) {
      penDown = false;
      continue;
    }
    // The part of the chord inside the band.
    double t0 = 0.0, t1 = 1.0;
    const double dy = b.y - a.y;
    for (const double edge : {kBandTop, kBandBottom}) {
      if (dy == 0.0) break;
      const double t = (edge - a.y) / dy;
      const bool entering = (edge == kBandTop) == (dy > 0.0);
      if (entering)
        t0 = std::max(t0, t);
      else
        t1 = std::min(t1, t);
    }
    if (t0 >= t1) {
      penDown = false;
      continue;
    }
    const double x0 = a.x + t0 * (b.x - a.x), y0 = a.y + t0 * dy;
    const double x1 = a.x + t1 * (b.x - a.x), y1 = a.y + t1 * dy;
    if (!penDown || x0 != penX || y0 != penY) cairo_move_to(cr, x0 * k.sx, y0 * k.sy);
    cairo_line_to(cr, x1 * k.sx, y1 * k.sy);
    penDown = t1 == 1.0;
    penX = x1;
    penY = y1;
  }
  SetColor(cr, color);
  cairo_set_line_width(cr, k.s());
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

double TextWidth(cairo_t* cr, const char* text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  return e.x_advance;
}

void Text(cairo_t* cr, const Scale& k, const char* text, double baseX, double baseY) {
  cairo_move_to(cr, baseX * k.sx, baseY * k.sy);
  cairo_show_text(cr, text);
}

void SetFont(cairo_t* cr, const Scale& k, bool bold, double size) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size * k.s());
}

void DrawChart(cairo_t* cr, const ChartFigure& fig) {
  const Scale k{fig.width / kBaseWidth, fig.height / kBaseHeight};
  // Every field of the text's rendering fixed, so that a figure depends on
  // its request alone: left to their defaults, the options of the first
  // surface that drew text in the process (vector or image) carry over to
  // the glyphs of later PNGs.
  {
    std::unique_ptr<cairo_font_options_t, void (*)(cairo_font_options_t*)> options(cairo_font_options_create(),
                                                                                  cairo_font_options_destroy);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_subpixel_order(options.get(), CAIRO_SUBPIXEL_ORDER_RGB);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options.get());
  }
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  const int n = fig.strandCount;
  StrokeCurve(cr, k, {Quantity::AverageLength, n}, kAverageLength);
  StrokeCurve(cr, k, {Quantity::Pitch, n}, kPitch);
  StrokeCurve(cr, k, {Quantity::Radius, n}, kRadius);
  StrokeCurve(cr, k, {Quantity::Curvature, n}, kCurvature);

  // Axes over the curves: the curvature runs along the w axis near both ends.
  cairo_set_source_rgb(cr, 0, 0, 0);
  FillRect(cr, k, 0, kAxisRow, kBaseWidth, 1);
  for (int x = 15; x <= 300; x += 15) {
    const int high = x % 60 == 0 ? 2 : 1;
    FillRect(cr, k, x, kAxisRow - high, 1, high);
  }
  FillRect(cr, k, 0, 0, 1, kBaseHeight);
  for (int t = -5; t <= 32; ++t) {
    const double row = kAxisRow - 8 * t;
    if (t == 0 || row < 0 || row >= kBaseHeight) continue;
    FillRect(cr, k, 1, row, t % 5 == 0 ? 2 : 1, 1);
  }

  SetFont(cr, k, false, 11);
  static const char* const wLabels[] = {"0.2", "0.4", "0.6", "0.8"};
  for (int i = 0; i < 4; ++i) {
    const double x = 60.0 * (i + 1);
    Text(cr, k, wLabels[i], x - TextWidth(cr, wLabels[i]) / k.sx / 2, kAxisRow + 14);
  }
  Text(cr, k, "1", 300 - TextWidth(cr, "1") / k.sx - 1, kAxisRow + 14);
  static const char* const vLabels[] = {"1", "2", "3", "4", "5", "6"};
  for (int v = 1; v <= 6; ++v) Text(cr, k, vLabels[v - 1], 5, kAxisRow - 40 * v + 4);
  Text(cr, k, "-1", 4, kBaseHeight - 2);
  SetFont(cr, k, true, 12);
  Text(cr, k, "w", 282, kAxisRow + 28);

  SetFont(cr, k, true, 11);
  struct Entry {
    const char* text;
    Rgb color;
  };
  static const Entry legend[] = {{"- average lenght", kAverageLength},
                                 {"- curvature", kCurvature},
                                 {"- radius", kRadius},
                                 {"- pitch", kPitch}};
  for (int i = 0; i < 4; ++i) {
    SetColor(cr, legend[i].color);
    Text(cr, k, legend[i].text, 148, 12 + 13 * i);
  }

  if (fig.w) {
    cairo_set_line_width(cr, k.s());
    for (const double v : ChartMarkerValues(*fig.w, fig.strandCount)) {
      const ChartFigurePoint c = ChartFigurePointOf(fig, *fig.w, v);
      // Markers far off the figure are left out, as in the window.
      if (!(c.y > -10.0 * k.sy && c.y < fig.height + 10.0 * k.sy)) continue;
      cairo_new_path(cr);
      cairo_arc(cr, c.x, c.y, 3.0 * k.s(), 0.0, 2.0 * kPi);
      SetColor(cr, kMarkerFill);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_stroke(cr);
    }
  }
}

// Also where a PNG's rows come out as they are encoded, a few kilobytes at a
// time: a signal stops a large one here.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  if (StopSignal() != 0) return CAIRO_STATUS_WRITE_ERROR;
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error(text); }

std::string LowerTail(const std::string& path, std::size_t n) {
  if (path.size() < n) return {};
  std::string t = path.substr(path.size() - n);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// Through the program's one writer: whole or not at all, never over a
// device, FIFO or link, its temporary removed on a signal.
void ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::string error;
  if (!ReplaceFileWith(path, bytes, &error)) Fail(error);
}

}  // namespace

std::optional<FigureFormat> FigureFormatOf(const std::string& path) {
  const std::string tail = LowerTail(path, 4);
  // A bare ".svg" is a hidden file's name, not an extension.
  if (path.size() <= 4 || path[path.size() - 5] == '/') return std::nullopt;
  if (tail == ".svg") return FigureFormat::Svg;
  if (tail == ".pdf") return FigureFormat::Pdf;
  if (tail == ".png") return FigureFormat::Png;
  return std::nullopt;
}

ChartFigurePoint ChartFigurePointOf(const ChartFigure& figure, double w, double v) {
  return {BaseX(w) * figure.width / kBaseWidth, BaseY(v) * figure.height / kBaseHeight};
}

std::vector<double> ChartMarkerValues(double w, int strandCount) {
  HelixState s;
  s.w = w;
  s.StrandCount = strandCount;
  ComputeRopeParameters(s);
  return {s.R1, -s.R2, s.H, Curvature(s.R1, s.H), AverageLength(s.R1, s.R2, s.H)};
}

std::vector<unsigned char> DrawChartFigure(const ChartFigure& figure, FigureFormat format) {
  if (figure.width < 1 || figure.width > kMaxFigureSide || figure.height < 1 || figure.height > kMaxFigureSide)
    Fail("The chart's size " + std::to_string(figure.width) + "x" + std::to_string(figure.height) +
         " is outside 1 to " + std::to_string(kMaxFigureSide));
  if (figure.w && !(*figure.w > 0.0 && *figure.w < 1.0)) Fail("The chart's w must lie between 0 and 1");
  if (figure.strandCount < kMinStrandCount || figure.strandCount > kMaxStrandCount)
    Fail("The chart's strand count must be " + std::to_string(kMinStrandCount) + " to " +
         std::to_string(kMaxStrandCount));

  std::vector<unsigned char> out;
  std::unique_ptr<cairo_surface_t, CairoDeleter> surface;
  switch (format) {
    case FigureFormat::Svg:
      surface.reset(cairo_svg_surface_create_for_stream(AppendBytes, &out, figure.width, figure.height));
      break;
    case FigureFormat::Pdf:
      surface.reset(cairo_pdf_surface_create_for_stream(AppendBytes, &out, figure.width, figure.height));
      break;
    case FigureFormat::Png:
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, figure.width, figure.height));
      break;
  }
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    Fail(std::string("Cannot draw the chart: ") + cairo_status_to_string(cairo_surface_status(surface.get())));
  {
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    try {
      DrawChart(cr.get(), figure);
    } catch (const TextError& e) {
      Fail(std::string("Cannot draw the chart: ") + e.what());
    }
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
      Fail(std::string("Cannot draw the chart: ") + cairo_status_to_string(cairo_status(cr.get())));
  }
  ThrowIfStopRequested();
  if (format == FigureFormat::Png) {
    if (cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &out) != CAIRO_STATUS_SUCCESS)
      Fail("Cannot encode the chart as PNG");
  }
  // Vector surfaces write their last bytes when finished.
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    Fail(std::string("Cannot draw the chart: ") + cairo_status_to_string(cairo_surface_status(surface.get())));
  return out;
}

void WriteChartFile(const ChartFigure& figure, const std::string& path) {
  const auto format = FigureFormatOf(path);
  if (!format) Fail("Cannot save " + Quoted(path) + ": the name must end in .svg, .pdf or .png");
  std::vector<unsigned char> bytes;
  try {
    bytes = DrawChartFigure(figure, *format);
  } catch (const std::runtime_error& e) {
    Fail("Cannot save " + Quoted(path) + ": " + e.what());
  }
  ReplaceFile(path, bytes);
}

}  // namespace torvisk
