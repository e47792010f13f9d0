#include "figure/chart_figure.h"

#include "model/helix.h"
#include "model/strands.h"
#include "test_files.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <cstdlib>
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

std::string TempDir() {
  std::string dir = "/tmp/figures-chart-XXXXXX";
  if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
  return dir;
}

struct SvgPath {
  std::string style;
  std::vector<std::pair<double, double>> points;  // every coordinate pair of d
};

std::vector<SvgPath> SvgPaths(const std::string& svg) {
  std::vector<SvgPath> out;
  // Glyphs live in <defs> as symbols; only the drawing's paths count.
  std::string body = svg;
  const std::size_t defsEnd = body.find("</defs>");
  if (defsEnd != std::string::npos) body = body.substr(defsEnd);
  // By hand: std::regex recurses once a character and a curve's d is long.
  const std::string open = "<path style=\"", mid = "\" d=\"";
  for (std::size_t at = body.find(open); at != std::string::npos; at = body.find(open, at + 1)) {
    const std::size_t styleEnd = body.find('"', at + open.size());
    if (styleEnd == std::string::npos || body.compare(styleEnd, mid.size(), mid) != 0) continue;
    const std::size_t dEnd = body.find('"', styleEnd + mid.size());
    if (dEnd == std::string::npos) break;
    SvgPath p;
    p.style = body.substr(at + open.size(), styleEnd - at - open.size());
    std::string d = body.substr(styleEnd + mid.size(), dEnd - styleEnd - mid.size());
    for (char& c : d)
      if (std::isalpha(static_cast<unsigned char>(c))) c = ' ';
    std::istringstream in(d);
    double x, y;
    while (in >> x >> y) p.points.emplace_back(x, y);
    out.push_back(std::move(p));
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

double Value(int curve, double w, int strands = 2) {
  if (w >= 1.0) return curve == 0 ? (strands == 2 ? 0.5 : 0.5 / std::sin(M_PI / strands)) : 0.0;
  if (strands != 2) {
    const StrandParameters r = ComputeStrandParameters(strands, w);
    switch (curve) {
      case 0: return r.R1;
      case 1: return r.H;
      case 2: return r.Lav;
      default: return r.K;
    }
  }
  HelixState s;
  s.w = w;
  ComputeHelixParameters(s);
  switch (curve) {
    case 0: return s.R1;
    case 1: return s.H;
    case 2: return AverageLength(s.R1, s.R2, s.H);
    default: return Curvature(s.R1, s.H);
  }
}

TEST(ChartFigureSvg, FourCurvesFromTheModelSmoothAndScaled) {
 // Ropes of two strands and of more, whose parameters come from their own step.
 for (const int strands : {2, 3}) {
  SCOPED_TRACE(strands);
  ChartFigure fig;
  fig.width = 602;  // twice as wide as high-scaled: the axes scale apart
  fig.height = 450;
  fig.strandCount = strands;
  const auto bytes = DrawChartFigure(fig, FigureFormat::Svg);
  const std::string svg(bytes.begin(), bytes.end());
  ASSERT_NE(svg.find("width=\"602pt\" height=\"450pt\""), std::string::npos) << svg.substr(0, 300);
  const std::vector<std::pair<Colour, int>> curves = {{kRed, 0}, {kBrown, 1}, {kPurple, 2}, {kGreen, 3}};
  const double sx = 602 / 301.0, sy = 450 / 300.0;
  int found = 0;
  for (const SvgPath& p : SvgPaths(svg)) {
    if (p.style.find("fill:none") == std::string::npos) continue;
    const auto stroke = StyleColour(p.style, "stroke");
    ASSERT_TRUE(stroke);
    int curve = -1;
    for (const auto& [c, i] : curves)
      if (*stroke == c) curve = i;
    ASSERT_GE(curve, 0) << p.style;
    ++found;
    SCOPED_TRACE(curve);
    // More strands put most of the length curve above the chart: fewer points.
    ASSERT_GT(p.points.size(), strands == 2 ? 300u : 100u);
    double maxGap = 0.0;
    for (std::size_t i = 0; i < p.points.size(); ++i) {
      const auto [x, y] = p.points[i];
      const double w = (x / sx - 0.5) / 300.0;
      const double row = y / sy;
      if (row < 0 || row > 300 || w <= 0.001) continue;
      // The file keeps 1/256 of a unit: allow for that in w and in the row.
      const double dw = 1.0 / 256 / sx / 300.0;
      double lo = 1e300, hi = -1e300;
      for (const double ww : {w - dw, w, std::min(w + dw, 1.0)}) {
        const double r = 259.5 - 40.0 * Value(curve, ww, strands);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
      }
      EXPECT_GE(row, lo - 0.01) << "w " << w;
      EXPECT_LE(row, hi + 0.01) << "w " << w;
      if (i > 0) {
        // Chords short enough that the true curve stays within 1/50 of a
        // window pixel of each, so a 10x zoom shows no corners.
        const auto [px, py] = p.points[i - 1];
        const double wm = 0.5 * ((px / sx - 0.5) / 300.0 + w);
        if (wm > 0.001 && wm < 1.0 && py / sy > 0 && py / sy < 300) {
          const double trueRow = 259.5 - 40.0 * Value(curve, wm, strands);
          maxGap = std::max(maxGap, std::abs(trueRow - 0.5 * (py + y) / sy));
        }
      }
    }
    EXPECT_LT(maxGap, 0.02);
  }
  EXPECT_EQ(found, 4);
 }
}

TEST(ChartFigureSvg, MarkersAndLimitsOfRopesOfMoreStrands) {
  // The window's five markers: R1, -R2 (= R1 for more strands), H, K, Lav.
  const StrandParameters r = ComputeStrandParameters(5, 0.4);
  EXPECT_EQ(ChartMarkerValues(0.4, 5), (std::vector<double>{r.R1, r.R1, r.H, r.K, r.Lav}));
  for (const int strands : {0, 1, 9}) {
    ChartFigure fig;
    fig.strandCount = strands;
    EXPECT_THROW(DrawChartFigure(fig, FigureFormat::Svg), std::runtime_error) << strands;
  }
}

TEST(ChartFigureSvg, MarkersSitOnTheCurvesAtW) {
  for (const double w : {0.5, 0.3, 0.707107}) {
    SCOPED_TRACE(w);
    ChartFigure fig;
    fig.width = 903;
    fig.height = 600;
    fig.w = w;
    const auto bytes = DrawChartFigure(fig, FigureFormat::Svg);
    std::vector<std::pair<double, double>> centres;
    for (const SvgPath& p : SvgPaths(std::string(bytes.begin(), bytes.end()))) {
      const auto fill = StyleColour(p.style, "fill");
      if (!fill || !(*fill == Colour{240, 240, 240})) continue;
      double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
      for (const auto& [x, y] : p.points) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
      EXPECT_NEAR(x1 - x0, 12.0, 0.02);  // six window pixels across, scaled by 2
      centres.emplace_back(0.5 * (x0 + x1), 0.5 * (y0 + y1));
    }
    std::vector<std::pair<double, double>> expected;
    for (const double v : ChartMarkerValues(w)) {
      const ChartFigurePoint c = ChartFigurePointOf(fig, w, v);
      if (c.y > -20 && c.y < 620) expected.emplace_back(c.x, c.y);
    }
    ASSERT_EQ(centres.size(), expected.size());
    for (std::size_t i = 0; i < centres.size(); ++i) {
      EXPECT_NEAR(centres[i].first, 3.0 * (300.0 * w + 0.5), 0.01);
      EXPECT_NEAR(centres[i].first, expected[i].first, 0.01);
      EXPECT_NEAR(centres[i].second, expected[i].second, 0.01);
    }
  }
  // The radius marker at w = 0.5, by hand: R1 = 0.6504..., row 259.5 - 40 R1, scaled by 2.
  HelixState s;
  s.w = 0.5;
  ComputeHelixParameters(s);
  ChartFigure fig;
  fig.width = 602;
  fig.height = 600;
  const ChartFigurePoint c = ChartFigurePointOf(fig, 0.5, s.R1);
  EXPECT_DOUBLE_EQ(c.x, 301.0);
  EXPECT_DOUBLE_EQ(c.y, 2.0 * (259.5 - 40.0 * s.R1));

  ChartFigure bare;
  const auto bytes = DrawChartFigure(bare, FigureFormat::Svg);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("fill:rgb(94.117647%"), std::string::npos);
}

TEST(ChartFigurePdf, HeaderPageSizeAndRealText) {
  ChartFigure fig;
  fig.width = 420;
  fig.height = 297;
  fig.w = 0.6;
  const auto bytes = DrawChartFigure(fig, FigureFormat::Pdf);
  const std::string pdf(bytes.begin(), bytes.end());
  EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 420 297 ]"), std::string::npos);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  // Text kept as text in an embedded font, with its map back to characters.
  EXPECT_NE(pdf.find("/Font"), std::string::npos);
  EXPECT_NE(pdf.find("/ToUnicode"), std::string::npos);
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

// How much of colour c a pixel shows over white: 1 for c itself, 0 for white,
// negative when it is some other colour.
double Coverage(Colour p, Colour c) {
  double best = -1.0;
  const int pc[3] = {p.r, p.g, p.b}, cc[3] = {c.r, c.g, c.b};
  double t = -1.0;
  for (int i = 0; i < 3; ++i)
    if (cc[i] < 200) t = std::max(t, (255.0 - pc[i]) / (255.0 - cc[i]));
  // Every channel must agree with the same mix of white and c.
  for (int i = 0; i < 3; ++i)
    if (std::abs(255.0 - t * (255.0 - cc[i]) - pc[i]) > 12.0) return best;
  return t;
}

TEST(ChartFigurePng, CurveColoursAtKnownPixels) {
  const std::string dir = TempDir();
  for (const int scale : {1, 3}) {
    SCOPED_TRACE(scale);
    ChartFigure fig;
    fig.width = 301 * scale;
    fig.height = 300 * scale;
    const std::string path = dir + "/chart" + std::to_string(scale) + ".PNG";
    WriteChartFile(fig, path);
    const Png png = ReadPng(path);
    ASSERT_EQ(png.width, fig.width);
    ASSERT_EQ(png.height, fig.height);
    // On the flat stretches each curve covers its pixel row fully.
    struct Spot {
      double w;
      int curve;
      Colour colour;
    };
    for (const Spot& s : {Spot{0.85, 0, kRed}, Spot{0.3, 1, kBrown}, Spot{0.634, 2, kPurple},
                          Spot{0.555, 3, kGreen}, Spot{0.2, 3, kGreen}}) {
      SCOPED_TRACE(s.w);
      const ChartFigurePoint c = ChartFigurePointOf(fig, s.w, Value(s.curve, s.w));
      const int x = static_cast<int>(c.x), y = static_cast<int>(c.y);
      const double here = Coverage(png.at(x, y), s.colour);
      // The line is `scale` pixels thick about y: its centre pixel is covered
      // at least half, and the curve shows nowhere a few pixels off.
      EXPECT_GT(here, 0.45) << png.at(x, y).r << "," << png.at(x, y).g << "," << png.at(x, y).b;
      EXPECT_LT(Coverage(png.at(x, y - 4 * scale), s.colour), 0.05);
      EXPECT_LT(Coverage(png.at(x, y + 4 * scale), s.colour), 0.05);
    }
    EXPECT_EQ(png.at(100 * scale, 259 * scale), (Colour{0, 0, 0}));  // the w axis
    EXPECT_EQ(png.at(0, 150 * scale), (Colour{0, 0, 0}));            // the value axis
    EXPECT_EQ(png.at(90 * scale, 120 * scale), (Colour{255, 255, 255}));
  }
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
