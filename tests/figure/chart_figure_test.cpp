// The chart as a figure file, judged from what the files hold: the SVG's
// paths and glyphs, the PNG's pixels, the PDF's page and text.
#include "figure/chart_figure.h"

#include "model/strands.h"
#include "test_files.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

struct Colour {
  int r, g, b;
  bool operator==(const Colour&) const = default;
};
constexpr Colour kRed{255, 0, 0}, kBrown{127, 51, 51}, kPurple{127, 0, 255}, kGreen{0, 255, 0};
constexpr Colour kBlack{0, 0, 0}, kWhite{255, 255, 255}, kMarkerGrey{240, 240, 240}, kLegendGrey{128, 128, 128};

std::string TempDir() {
  std::string dir = "/tmp/figures-chart-XXXXXX";
  if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
  return dir;
}

struct Box {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void Add(double x, double y) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  double Width() const { return x1 - x0; }
  double Height() const { return y1 - y0; }
};

struct SvgPath {
  std::string style;
  std::vector<std::pair<double, double>> points;  // every coordinate pair of d
  Box box;
};

std::vector<std::pair<double, double>> PathPoints(std::string d) {
  for (char& c : d)
    if (std::isalpha(static_cast<unsigned char>(c))) c = ' ';
  std::istringstream in(d);
  std::vector<std::pair<double, double>> points;
  double x, y;
  while (in >> x >> y) points.emplace_back(x, y);
  return points;
}

// The drawing's paths (after the glyph definitions), by hand: std::regex
// recurses once a character and a curve's d is long.
std::vector<SvgPath> SvgPaths(const std::string& svg) {
  std::vector<SvgPath> out;
  std::string body = svg;
  const std::size_t defsEnd = body.find("</defs>");
  if (defsEnd != std::string::npos) body = body.substr(defsEnd);
  const std::string open = "<path style=\"", mid = "\" d=\"";
  for (std::size_t at = body.find(open); at != std::string::npos; at = body.find(open, at + 1)) {
    const std::size_t styleEnd = body.find('"', at + open.size());
    if (styleEnd == std::string::npos || body.compare(styleEnd, mid.size(), mid) != 0) continue;
    const std::size_t dEnd = body.find('"', styleEnd + mid.size());
    if (dEnd == std::string::npos) break;
    SvgPath p;
    p.style = body.substr(at + open.size(), styleEnd - at - open.size());
    p.points = PathPoints(body.substr(styleEnd + mid.size(), dEnd - styleEnd - mid.size()));
    for (const auto& [x, y] : p.points) p.box.Add(x, y);
    out.push_back(std::move(p));
  }
  return out;
}

// The box of every glyph the SVG places: its outline's points (control
// points included, so the box holds the ink) moved to where it is used.
std::vector<Box> GlyphBoxes(const std::string& svg) {
  std::map<std::string, Box> glyphs;
  const std::string symbol = "<symbol overflow=\"visible\" id=\"";
  for (std::size_t at = svg.find(symbol); at != std::string::npos; at = svg.find(symbol, at + 1)) {
    const std::size_t idEnd = svg.find('"', at + symbol.size());
    const std::string id = svg.substr(at + symbol.size(), idEnd - at - symbol.size());
    const std::size_t d = svg.find(" d=\"", idEnd), end = svg.find("</symbol>", idEnd);
    Box b;
    if (d < end)
      for (const auto& [x, y] : PathPoints(svg.substr(d + 4, svg.find('"', d + 4) - d - 4))) b.Add(x, y);
    glyphs[id] = b;
  }
  std::vector<Box> out;
  const std::string use = "<use xlink:href=\"#";
  for (std::size_t at = svg.find(use); at != std::string::npos; at = svg.find(use, at + 1)) {
    const std::size_t idEnd = svg.find('"', at + use.size());
    const std::string id = svg.substr(at + use.size(), idEnd - at - use.size());
    double x = 0, y = 0;
    EXPECT_EQ(std::sscanf(svg.c_str() + idEnd, "\" x=\"%lf\" y=\"%lf\"", &x, &y), 2) << svg.substr(at, 80);
    const Box& g = glyphs.at(id);
    if (g.x1 < g.x0) continue;  // a space
    Box b;
    b.Add(g.x0 + x, g.y0 + y);
    b.Add(g.x1 + x, g.y1 + y);
    out.push_back(b);
  }
  return out;
}

// "rgb(49.803922%,20%,20%)" after `key` in a style, as bytes.
std::optional<Colour> StyleColour(const std::string& style, const std::string& key) {
  const std::size_t at = style.find(key + ":rgb(");
  if (at == std::string::npos) return std::nullopt;
  double r, g, b;
  char p1, c1, p2, c2, p3;
  std::istringstream in(style.substr(at + key.size() + 5));
  if (!(in >> r >> p1 >> c1 >> g >> p2 >> c2 >> b >> p3) || p1 != '%' || c1 != ',' || p2 != '%' || c2 != ',')
    return std::nullopt;
  auto byte = [](double v) { return static_cast<int>(std::lround(v * 2.55)); };
  return Colour{byte(r), byte(g), byte(b)};
}

// The four curves by their colours, in the model's quantities.
enum Curve { kRadius, kPitch, kLength, kCurvature };
const std::vector<std::pair<Colour, Curve>> kCurveColours = {
    {kRed, kRadius}, {kBrown, kPitch}, {kPurple, kLength}, {kGreen, kCurvature}};

// The rope the chart shows: the strands' own, or resting on a core of the
// given diameter (d > 0) at radius (1 + d) / 2 with the same slope ratio;
// one strand ends straight (R, H, Lav 0 and K 2 at w = 1).
double Value(Curve curve, double w, int strands, double core = 0) {
  if (w >= 1.0) {
    if (strands == 1) return curve == kCurvature ? 2.0 : 0.0;
    const double ring = strands == 2 ? 0.5 : 0.5 / std::sin(M_PI / strands);
    return curve == kRadius ? (core > 0 ? std::max(ring, 0.5 * (1 + core)) : ring) : 0.0;
  }
  StrandParameters r = ComputeStrandParameters(strands, w);
  if (core > 0 && 0.5 * (1 + core) > r.R1) {
    const double R = 0.5 * (1 + core), h = w / std::sqrt(1 - w * w) * R;
    r = {R, 2 * M_PI * h, std::hypot(2 * M_PI * R, 2 * M_PI * h), R / (R * R + h * h)};
  }
  switch (curve) {
    case kRadius: return r.R1;
    case kPitch: return r.H;
    case kLength: return r.Lav;
    default: return r.K;
  }
}

// The tops of the two value axes by the documented rule, worked by hand
// (see chart_geometry_test.cpp): lengths, then curvature.
std::pair<double, double> Tops(int strands) {
  static const double lengths[] = {10, 14, 17.5, 25, 25, 30, 35};
  static const double curvatures[] = {2.5, 1.75, 1.4, 1.0, 1.0, 0.7, 0.7};
  return {lengths[strands - 2], curvatures[strands - 2]};
}

// A rope the chart is drawn for, with its tops worked by hand.
struct ChartCase {
  int strands;
  double core;  // a diameter, 0 for none
  double lengthTop, curvatureTop;
};
std::vector<ChartCase> ChartCases() {
  std::vector<ChartCase> cases;
  for (int n = 2; n <= 8; ++n) cases.push_back({n, 0, Tops(n).first, Tops(n).second});
  // See chart_geometry_test.cpp: one strand, 12 and 16 strands, a core of
  // 1.5 in 6 strands, and one of 10 in 3 (least Lav 34.69 where it starts to
  // bind, largest K 1 / 5.5 there: twice each rounded up, 70 and 0.4).
  for (const ChartCase& c : {ChartCase{1, 0, 6, 4}, ChartCase{12, 0, 50, 0.5}, ChartCase{16, 0, 70, 0.35},
                             ChartCase{6, 1.5, 25, 1.0}, ChartCase{3, 10, 70, 0.4}})
    cases.push_back(c);
  return cases;
}

struct Figure {
  std::string svg;
  std::vector<SvgPath> paths;
  Box plot;  // the frame's lines, at their middles
  std::map<Curve, std::vector<SvgPath>> curves;
  std::vector<Box> markers;
  std::optional<Box> legend;
  std::vector<std::pair<Box, Colour>> swatches;

  double X(double w) const { return plot.x0 + w * plot.Width(); }
  double Y(double v, double top) const { return plot.y1 - v / top * plot.Height(); }
};

Figure ReadSvgFigure(const ChartFigure& fig) {
  const auto bytes = DrawChartFigure(fig, FigureFormat::Svg);
  Figure f;
  f.svg.assign(bytes.begin(), bytes.end());
  f.paths = SvgPaths(f.svg);
  Box wide, tall;  // the frame's bars: the only black ones across most of the page
  for (const SvgPath& p : f.paths) {
    const auto fill = StyleColour(p.style, "fill"), stroke = StyleColour(p.style, "stroke");
    if (fill == kBlack && p.box.Width() > 0.5 * fig.width) wide.Add(0, p.box.y0), wide.Add(0, p.box.y1);
    if (fill == kBlack && p.box.Height() > 0.5 * fig.height) tall.Add(p.box.x0, 0), tall.Add(p.box.x1, 0);
    if (p.style.find("fill:none") != std::string::npos && stroke) {
      for (const auto& [c, curve] : kCurveColours)
        if (*stroke == c) f.curves[curve].push_back(p);
    }
    if (fill == kMarkerGrey) f.markers.push_back(p.box);
    if (stroke == kLegendGrey) f.legend = p.box;
    if (fill && p.style.find("stroke:none") != std::string::npos)
      for (const auto& [c, curve] : kCurveColours)
        if (*fill == c) f.swatches.emplace_back(p.box, c);
  }
  // Bars are as thick as the frame's line: their middles are the plot's edges.
  const double line = 0.75 * std::min(fig.width / 301.0, fig.height / 300.0);
  f.plot.Add(tall.x0 + 0.5 * line, wide.y0 + 0.5 * line);
  f.plot.Add(tall.x1 - 0.5 * line, wide.y1 - 0.5 * line);
  return f;
}

// Liang-Barsky, written out for the test: does the segment reach the box?
bool SegmentMeetsBox(std::pair<double, double> a, std::pair<double, double> b, const Box& box) {
  double t0 = 0, t1 = 1;
  const double d[2] = {b.first - a.first, b.second - a.second};
  const double lo[2] = {box.x0 - a.first, box.y0 - a.second}, hi[2] = {box.x1 - a.first, box.y1 - a.second};
  for (int i = 0; i < 2; ++i) {
    if (d[i] == 0) {
      if (lo[i] > 0 || hi[i] < 0) return false;
      continue;
    }
    double ta = lo[i] / d[i], tb = hi[i] / d[i];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta), t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

bool BoxesMeet(const Box& a, const Box& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

TEST(ChartFigureSvg, EveryCurveShowsOverHalfTheWAxisAtItsValuesForEveryRope) {
  for (const ChartCase& c : ChartCases()) {
    const int strands = c.strands;
    SCOPED_TRACE(std::to_string(strands) + " strands, core " + std::to_string(c.core));
    ChartFigure fig;
    fig.width = 600;
    fig.height = 450;
    fig.strandCount = strands;
    if (c.core > 0) fig.core = {RopeCore::Kind::Diameter, c.core};
    const Figure f = ReadSvgFigure(fig);
    ASSERT_NE(f.svg.find("width=\"600pt\" height=\"450pt\""), std::string::npos) << f.svg.substr(0, 300);
    ASSERT_GT(f.plot.Width(), 0.6 * fig.width);
    ASSERT_GT(f.plot.Height(), 0.6 * fig.height);
    ASSERT_EQ(f.curves.size(), 4u);
    const double lengthTop = c.lengthTop, curvatureTop = c.curvatureTop;
    for (const auto& [curve, paths] : f.curves) {
      SCOPED_TRACE(curve);
      ASSERT_EQ(paths.size(), 1u);
      const auto& pts = paths[0].points;
      const double top = curve == kCurvature ? curvatureTop : lengthTop;
      // The columns the curve is drawn over, as a union of its chords' spans.
      std::vector<std::pair<double, double>> spans;
      for (std::size_t i = 1; i < pts.size(); ++i)
        spans.emplace_back(std::min(pts[i - 1].first, pts[i].first), std::max(pts[i - 1].first, pts[i].first));
      std::sort(spans.begin(), spans.end());
      double covered = 0, reach = -1e300;
      for (const auto& [a, b] : spans) {
        covered += std::max(0.0, b - std::max(a, reach));
        reach = std::max(reach, b);
      }
      EXPECT_GE(covered, 0.5 * f.plot.Width());
      for (const auto& [x, y] : pts) {
        // Inside the plot, and on the model's curve on the documented axis:
        // the file keeps 1/256 of a unit, so allow for that in w and y.
        EXPECT_GE(x, f.plot.x0 - 0.01);
        EXPECT_LE(x, f.plot.x1 + 0.01);
        EXPECT_GE(y, f.plot.y0 - 0.01);
        EXPECT_LE(y, f.plot.y1 + 0.01);
        const double w = (x - f.plot.x0) / f.plot.Width();
        if (y < f.plot.y0 + 0.01 || w <= 0.001 || w >= 0.999) continue;  // cut at the top, or the flat ends
        const double dw = 0.01 / f.plot.Width();
        double lo = 1e300, hi = -1e300;
        for (const double ww : {w - dw, w, w + dw}) {
          const double r = f.Y(Value(curve, ww, strands, c.core), top);
          lo = std::min(lo, r), hi = std::max(hi, r);
        }
        EXPECT_GE(y, lo - 0.02) << "w " << w;
        EXPECT_LE(y, hi + 0.02) << "w " << w;
      }
    }
  }
}

TEST(ChartFigureSvg, LegendCoversNoCurveAndNoMarker) {
  for (int strands = 2; strands <= 8; ++strands)
    for (const double w : {0.15, 0.5, 0.8}) {
      SCOPED_TRACE(std::to_string(strands) + " strands, w " + std::to_string(w));
      ChartFigure fig;
      fig.width = 420;
      fig.height = 320;
      fig.strandCount = strands;
      fig.w = w;
      fig.showValues = true;
      const Figure f = ReadSvgFigure(fig);
      ASSERT_TRUE(f.legend);
      ASSERT_EQ(f.swatches.size(), 4u);
      for (const auto& [box, colour] : f.swatches) EXPECT_TRUE(BoxesMeet(box, *f.legend));
      for (const auto& [curve, paths] : f.curves)
        for (const SvgPath& p : paths)
          for (std::size_t i = 1; i < p.points.size(); ++i)
            ASSERT_FALSE(SegmentMeetsBox(p.points[i - 1], p.points[i], *f.legend))
                << "curve " << curve << " at " << p.points[i].first << "," << p.points[i].second;
      EXPECT_GE(f.markers.size(), 3u);
      for (const Box& m : f.markers) EXPECT_FALSE(BoxesMeet(m, *f.legend));
    }
}

TEST(ChartFigureSvg, EveryGlyphInsideThePage) {
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{301, 300}, Size{200, 500}, Size{900, 250}, Size{60, 60}, Size{1200, 1200}})
    for (const int strands : {2, 8}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + ", " + std::to_string(strands));
      ChartFigure fig;
      fig.width = size.width;
      fig.height = size.height;
      fig.strandCount = strands;
      fig.w = 0.03;  // the radius and the length above the plot: their values at its top
      fig.showValues = true;
      const auto bytes = DrawChartFigure(fig, FigureFormat::Svg);
      const std::vector<Box> glyphs = GlyphBoxes(std::string(bytes.begin(), bytes.end()));
      // Ticks (six w labels, at least four a value axis), three titles,
      // four legend entries and four values.
      EXPECT_GT(glyphs.size(), 120u);
      for (const Box& g : glyphs) {
        EXPECT_GE(g.x0, 0.0);
        EXPECT_GE(g.y0, 0.0);
        EXPECT_LE(g.x1, size.width);
        EXPECT_LE(g.y1, size.height);
      }
    }
}

TEST(ChartFigureSvg, MarkersSitOnTheCurvesAtW) {
  // w = 0.8 by hand: R = 0.5, Lav = pi / sqrt(1 - w^2) = 5.23599, H = w Lav =
  // 4.18879, K = R / (R^2 + (H / 2 pi)^2) = 0.5 / (0.25 + 0.444444) = 0.72.
  ChartFigure fig;
  fig.width = 903;
  fig.height = 600;
  fig.w = 0.8;
  const Figure f = ReadSvgFigure(fig);
  std::vector<std::pair<double, double>> centres;
  for (const Box& m : f.markers) {
    EXPECT_NEAR(m.Width(), 6.0 * 2, 0.02);  // six units across at twice the window's size
    centres.emplace_back(0.5 * (m.x0 + m.x1), 0.5 * (m.y0 + m.y1));
  }
  const double expected[][2] = {{0.5, 10}, {0.5, 10}, {4.18879, 10}, {0.72, 2.5}, {5.23599, 10}};
  ASSERT_EQ(centres.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(centres[i].first, f.X(0.8), 0.01);
    EXPECT_NEAR(centres[i].second, f.Y(expected[i][0], expected[i][1]), 0.02);
  }
  ChartFigure bare;
  const auto bytes = DrawChartFigure(bare, FigureFormat::Svg);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("fill:rgb(94.117647%"), std::string::npos);
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(ChartFigurePdf, PageSizeAxisTitlesLegendAndValuesAsText) {
  const std::string dir = TempDir();
  ChartFigure fig;
  fig.width = 252;  // 3.5 inches, a column of a two-column page
  fig.height = 216;
  fig.w = 0.8;
  fig.showValues = true;
  const std::string pdf = dir + "/chart.pdf";
  WriteChartFile(fig, pdf);
  std::string info;
  for (const char c : Output("pdfinfo " + pdf))
    if (!(c == ' ' && !info.empty() && info.back() == ' ')) info += c;
  EXPECT_NE(info.find("Page size: 252 x 216 pts"), std::string::npos) << info;
  // Words of one line of text, whichever way it runs, joined by single spaces.
  std::string text;
  for (const char c : Output("pdftotext -raw " + pdf + " -")) text += c == '\n' ? ' ' : c;
  for (const char* want : {"w = H / Lav", "R, H, Lav (tube diameters)", "K (per tube diameter)", "radius R",
                           "pitch H", "length per turn Lav", "curvature K (right axis)", "R = 0.5", "H = 4.189",
                           "Lav = 5.236", "K = 0.72"})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
  std::system(("rm -rf " + dir).c_str());
}

struct Png {
  int width = 0, height = 0;
  std::vector<Colour> px;
  Colour at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
};

Png ReadPng(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  Png png;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    png.width = cairo_image_surface_get_width(s);
    png.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) {
        std::uint32_t v;
        std::memcpy(&v, data + y * stride + 4 * x, 4);
        png.px.push_back({static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                          static_cast<int>(v & 255)});
      }
  }
  cairo_surface_destroy(s);
  return png;
}

TEST(ChartFigurePng, CurveColoursOverHalfThePlotAndNothingAtTheEdges) {
  const std::string dir = TempDir();
  for (const int strands : {2, 5, 8}) {
    SCOPED_TRACE(strands);
    ChartFigure fig;
    fig.width = 602;
    fig.height = 600;
    fig.strandCount = strands;
    fig.w = 0.04;
    fig.showValues = true;
    const std::string path = dir + "/chart" + std::to_string(strands) + ".PNG";
    WriteChartFile(fig, path);
    const Png png = ReadPng(path);
    ASSERT_EQ(png.width, fig.width);
    ASSERT_EQ(png.height, fig.height);
    // The frame: the columns that are dark over most of the picture.
    int left = png.width, right = -1;
    for (int x = 0; x < png.width; ++x) {
      int black = 0;
      for (int y = 0; y < png.height; ++y) black += png.at(x, y).r + png.at(x, y).g + png.at(x, y).b < 200;
      if (black > png.height / 2) left = std::min(left, x), right = std::max(right, x);
    }
    ASSERT_GT(right - left, png.width / 2);
    // Each curve's own colour, as the line's middle shows it, over at least
    // half of the plot's columns.
    for (const auto& [colour, curve] : kCurveColours) {
      int columns = 0;
      for (int x = left + 1; x < right; ++x)
        for (int y = 0; y < png.height; ++y)
          if (png.at(x, y) == colour) {
            ++columns;
            break;
          }
      EXPECT_GE(columns, (right - left) / 2) << curve;
    }
    // Labels and titles stop short of the picture's edges.
    for (int x = 0; x < png.width; ++x) {
      EXPECT_EQ(png.at(x, 0), kWhite) << x;
      EXPECT_EQ(png.at(x, png.height - 1), kWhite) << x;
    }
    for (int y = 0; y < png.height; ++y) {
      EXPECT_EQ(png.at(0, y), kWhite) << y;
      EXPECT_EQ(png.at(png.width - 1, y), kWhite) << y;
    }
  }
  std::system(("rm -rf " + dir).c_str());
}

// The PNG's pHYs chunk, read back by hand: 600 dpi is 23622 pixels a metre.
TEST(ChartFigurePng, ResolutionWhenAskedFor) {
  ChartFigure fig;
  const auto plain = DrawChartFigure(fig, FigureFormat::Png);
  const auto at600 = DrawChartFigure(fig, FigureFormat::Png, 600);
  const std::string a(plain.begin(), plain.end()), b(at600.begin(), at600.end());
  EXPECT_EQ(a.find("pHYs"), std::string::npos);
  ASSERT_EQ(b.find("pHYs"), 37u);  // right after the header chunk
  const unsigned char* p = at600.data() + 41;
  EXPECT_EQ((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3], 23622);
  EXPECT_EQ((p[4] << 24) | (p[5] << 16) | (p[6] << 8) | p[7], 23622);
  EXPECT_EQ(p[8], 1);
  EXPECT_EQ(b.size(), a.size() + 21);
  // Still a PNG the library reads, at the same size.
  const std::string dir = TempDir();
  { std::ofstream(dir + "/r.png", std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size())); }
  EXPECT_EQ(ReadPng(dir + "/r.png").width, 301);
  std::system(("rm -rf " + dir).c_str());
}

TEST(ChartFigureFile, WrittenWholeOrNotAtAll) {
  const std::string dir = TempDir();
  ChartFigure fig;
  // An existing file is replaced, and nothing else is left in the folder.
  const std::string svg = dir + "/chart.svg";
  { std::ofstream(svg) << "old"; }
  WriteChartFile(fig, svg);
  EXPECT_EQ(ReadWholeFile(svg).rfind("<?xml", 0), 0u);
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"chart.svg"}));

  struct Bad {
    const char* name;
    ChartFigure fig;
    const char* message;
  };
  ChartFigure zero;
  zero.width = 0;
  ChartFigure huge;
  huge.height = kMaxFigureSide + 1;
  ChartFigure atOne;
  atOne.w = 1.0;
  ChartFigure nan;
  nan.w = std::nan("");
  for (const Bad& b : {Bad{"chart.bmp", fig, "must end in .svg, .pdf or .png"}, Bad{"zero.png", zero, "outside"},
                       Bad{"huge.pdf", huge, "outside"}, Bad{"one.svg", atOne, "between 0 and 1"},
                       Bad{"nan.svg", nan, "between 0 and 1"}, Bad{"no/such/folder.pdf", fig, "does not exist"}}) {
    SCOPED_TRACE(b.name);
    try {
      WriteChartFile(b.fig, dir + "/" + b.name);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(b.name), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"chart.svg"}));
  EXPECT_EQ(ReadWholeFile(svg).rfind("<?xml", 0), 0u);
  std::system(("rm -rf " + dir).c_str());
}

TEST(ChartFigureFile, FormatFromTheName) {
  const std::vector<std::pair<std::string, std::optional<FigureFormat>>> cases = {
      {"a.svg", FigureFormat::Svg}, {"dir/b.PDF", FigureFormat::Pdf}, {"c.Png", FigureFormat::Png},
      {".svg", std::nullopt},       {"dir/.pdf", std::nullopt},        {"a.svgz", std::nullopt},
      {"png", std::nullopt},        {"a.bmp", std::nullopt},           {"", std::nullopt}};
  for (const auto& [name, format] : cases) EXPECT_EQ(FigureFormatOf(name), format) << name;
}

}  // namespace
