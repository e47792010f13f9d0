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
#include <set>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

// Compared with exact equality wherever a path or a pixel is classified, so a shade off by one
// byte counts as another colour.
struct Colour {
  int r, g, b;
  bool operator==(const Colour&) const = default;
};
// The curves' colours as bytes. kBrown's 127 is what the SVG writes as 49.803922%, and 51 is its
// 20%.
constexpr Colour kRed{255, 0, 0}, kBrown{127, 51, 51}, kPurple{127, 0, 255}, kGreen{0, 255, 0};
constexpr Colour kBlack{0, 0, 0}, kWhite{255, 255, 255}, kMarkerGrey{240, 240, 240}, kLegendGrey{128, 128, 128};

// mkdtemp writes the generated letters over the X's in the string's own buffer, so the path comes
// back through dir itself. Removing the folder is left to the caller.
std::string TempDir() {
  std::string dir = "/tmp/figures-chart-XXXXXX";
  if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
  return dir;
}

// Starts inverted, so the first Add sets all four sides. A box that was given no point keeps x1 <
// x0, which GlyphBoxes uses to recognise glyphs without ink.
struct Box {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void Add(double x, double y) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  double Width() const { return x1 - x0; }
  double Height() const { return y1 - y0; }
};

// ------------------------------------------------------------ the SVG read back

// An element of the SVG with what it inherits from its groups (fill, stroke,
// font, ids), its own attributes over them, and its text.
struct SvgElement {
  std::string tag;
  std::map<std::string, std::string> at;
  std::vector<std::string> groups;  // the ids of the groups round it
  std::string text;
  bool In(const std::string& group) const { return std::find(groups.begin(), groups.end(), group) != groups.end(); }
  double Number(const std::string& key) const { return std::stod(at.at(key)); }
};

std::string Unescaped(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t end = s.find(';', i);
    const std::string e = s.substr(i + 1, end - i - 1);
    out += e == "amp" ? "&" : e == "lt" ? "<" : e == "gt" ? ">" : e == "quot" ? "\"" : e == "apos" ? "'" : "?";
    i = end;
  }
  return out;
}

// A small reader of the SVG's elements, by hand (std::regex recurses once a
// character, and a curve's d is long).
std::vector<SvgElement> ReadSvg(const std::string& svg) {
  std::vector<SvgElement> out;
  std::vector<std::map<std::string, std::string>> inherited{{}};
  std::vector<std::string> ids;
  std::size_t at = 0;
  while ((at = svg.find('<', at)) != std::string::npos) {
    if (svg.compare(at, 2, "<?") == 0) {
      at = svg.find("?>", at);
      continue;
    }
    if (svg.compare(at, 2, "</") == 0) {
      if (svg.compare(at, 4, "</g>") == 0) inherited.pop_back(), ids.pop_back();
      at += 2;
      continue;
    }
    SvgElement e;
    std::size_t i = at + 1;
    while (i < svg.size() && !std::isspace(static_cast<unsigned char>(svg[i])) && svg[i] != '>' && svg[i] != '/')
      e.tag += svg[i++];
    std::map<std::string, std::string> own;
    for (;;) {
      while (std::isspace(static_cast<unsigned char>(svg[i]))) ++i;
      if (svg[i] == '/' || svg[i] == '>') break;
      const std::size_t eq = svg.find('=', i);
      const std::size_t q1 = eq + 1, q2 = svg.find(svg[q1], q1 + 1);
      own[svg.substr(i, eq - i)] = Unescaped(svg.substr(q1 + 1, q2 - q1 - 1));
      i = q2 + 1;
    }
    const bool closed = svg[i] == '/';
    at = svg.find('>', i) + 1;
    e.at = inherited.back();
    for (const auto& [k, v] : own) e.at[k] = v;
    e.groups = ids;
    if (e.tag == "g") {
      inherited.push_back(e.at);
      ids.push_back(own.count("id") ? own["id"] : "");
      continue;
    }
    if (!closed && (e.tag == "text" || e.tag == "title")) {
      const std::size_t end = svg.find("</" + e.tag + ">", at);
      e.text = Unescaped(svg.substr(at, end - at));
      at = end;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Blanks out the command letters and reads the remaining numbers two by two: "M 1 2 L 3 4 Z" gives
// (1,2) and (3,4). This relies on absolute commands that take x y pairs, such as M, L and C. An H
// or V, with its single number, would shift the pairing of all that follows, and an exponent's e
// would split a number in two.
std::vector<std::pair<double, double>> PathPoints(std::string d) {
  for (char& c : d)
    if (std::isalpha(static_cast<unsigned char>(c))) c = ' ';
  std::istringstream in(d);
  std::vector<std::pair<double, double>> points;
  double x, y;
  while (in >> x >> y) points.emplace_back(x, y);
  return points;
}

// "rgb(127,51,51)" as bytes.
std::optional<Colour> ColourOf(const SvgElement& e, const std::string& key) {
  const auto it = e.at.find(key);
  Colour c;
  if (it == e.at.end() || std::sscanf(it->second.c_str(), "rgb(%d,%d,%d)", &c.r, &c.g, &c.b) != 3)
    return std::nullopt;
  return c;
}

// The four curves by their colours, in the model's quantities.
enum Curve { kRadius, kPitch, kLength, kCurvature };
const std::vector<std::pair<Colour, Curve>> kCurveColours = {
    {kRed, kRadius}, {kBrown, kPitch}, {kPurple, kLength}, {kGreen, kCurvature}};
// The print palette: amber, rose, navy and black, far apart in grey.
const std::vector<std::pair<Colour, Curve>> kPrintColours = {
    {{221, 170, 51}, kRadius}, {{187, 85, 102}, kPitch}, {{0, 68, 136}, kLength}, {kBlack, kCurvature}};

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
  // Indexed by strands - 2, so only 2 to 8 strands are valid. Five strands, for example, give
  // index 3: a top of 25 for the lengths and 1.0 for the curvature.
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

struct SvgCurve {
  std::vector<std::pair<double, double>> points;
  std::string dashes;  // "" for solid
  double width = 0;
};

struct Swatch {
  Box box;
  Colour colour;
  std::string dashes;
};

struct SvgText {
  std::string text;
  double x, y, size;
  std::string group;
};

struct Figure {
  std::string svg;
  std::vector<SvgElement> elements;
  Box plot;  // the frame's lines, at their middles
  std::map<Curve, std::vector<SvgCurve>> curves;
  std::vector<Box> markers;
  std::optional<Box> legend;
  std::vector<Swatch> swatches;
  std::vector<Box> valueBoxes;  // the white under each value
  std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> leaders;
  std::vector<SvgText> texts;

  double X(double w) const { return plot.x0 + w * plot.Width(); }
  // Page y grows downwards, so value 0 lies on plot.y1 and the axis top on plot.y0. With the plot
  // from y 20 to 420 and a top of 10, the value 5 lands at 420 - 0.5 * 400 = 220.
  double Y(double v, double top) const { return plot.y1 - v / top * plot.Height(); }
};

Figure ReadSvgFigure(const ChartFigure& fig) {
  const auto bytes = DrawChartFigure(fig, FigureFormat::Svg);
  Figure f;
  f.svg.assign(bytes.begin(), bytes.end());
  f.elements = ReadSvg(f.svg);
  const auto& colours = fig.palette == ChartPalette::Print ? kPrintColours : kCurveColours;
  Box wide, tall;  // the frame's bars: the only black ones across most of the page
  for (const SvgElement& e : f.elements) {
    const auto fill = ColourOf(e, "fill"), stroke = ColourOf(e, "stroke");
    const std::string dashes = e.at.count("stroke-dasharray") ? e.at.at("stroke-dasharray") : "";
    if (e.tag == "rect") {
      Box b;
      b.Add(e.Number("x"), e.Number("y"));
      b.Add(e.Number("x") + e.Number("width"), e.Number("y") + e.Number("height"));
      if (fill == kBlack && !stroke && b.Width() > 0.5 * fig.width) wide.Add(0, b.y0), wide.Add(0, b.y1);
      if (fill == kBlack && !stroke && b.Height() > 0.5 * fig.height) tall.Add(b.x0, 0), tall.Add(b.x1, 0);
      if (stroke == kLegendGrey) f.legend = b;
      if (fill == kWhite && e.In("values")) f.valueBoxes.push_back(b);
    }
    if (e.tag == "path" && e.at.count("fill") && e.at.at("fill") == "none" && stroke)
      for (const auto& [c, curve] : colours)
        if (*stroke == c) f.curves[curve].push_back({PathPoints(e.at.at("d")), dashes, e.Number("stroke-width")});
    if (e.tag == "circle" && fill == kMarkerGrey) {
      Box b;
      const double r = e.Number("r");
      b.Add(e.Number("cx") - r, e.Number("cy") - r);
      b.Add(e.Number("cx") + r, e.Number("cy") + r);
      f.markers.push_back(b);
    }
    if (e.tag == "line" && e.In("legend") && stroke) {
      Box b;
      b.Add(e.Number("x1"), e.Number("y1"));
      b.Add(e.Number("x2"), e.Number("y2"));
      f.swatches.push_back({b, *stroke, dashes});
    }
    if (e.tag == "line" && e.In("values"))
      f.leaders.push_back({{e.Number("x1"), e.Number("y1")}, {e.Number("x2"), e.Number("y2")}});
    if (e.tag == "text")
      f.texts.push_back({e.text, e.Number("x"), e.Number("y"), e.Number("font-size"), e.groups.back()});
  }
  // Bars are as thick as the frame's line: their middles are the plot's edges.
  const double line = 0.75 * std::min(fig.width / 301.0, fig.height / 300.0);
  f.plot.Add(tall.x0 + 0.5 * line, wide.y0 + 0.5 * line);
  f.plot.Add(tall.x1 - 0.5 * line, wide.y1 - 0.5 * line);
  return f;
}

// Liang-Barsky, written out for the test: does the segment reach the box?
bool SegmentMeetsBox(std::pair<double, double> a, std::pair<double, double> b, const Box& box) {
  // t0 and t1 bound the part of the segment, from 0 at a to 1 at b, that is still within the box;
  // each axis can only narrow it. From (0,0) to (10,0) against x 4 to 6 and y -1 to 1, x leaves
  // 0.4 to 0.6, y leaves that alone, and the answer is true.
  double t0 = 0, t1 = 1;
  const double d[2] = {b.first - a.first, b.second - a.second};
  const double lo[2] = {box.x0 - a.first, box.y0 - a.second}, hi[2] = {box.x1 - a.first, box.y1 - a.second};
  for (int i = 0; i < 2; ++i) {
    // Parallel to this pair of sides: dividing would fail, and the segment is either between them
    // along its whole length or not at all.
    if (d[i] == 0) {
      if (lo[i] > 0 || hi[i] < 0) return false;
      continue;
    }
    double ta = lo[i] / d[i], tb = hi[i] / d[i];
    // When the segment runs towards smaller coordinates it meets the high side first, so entry and
    // exit change places.
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta), t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

// Touching edges count as meeting, so the legend test demands a real gap. An empty, inverted box
// meets nothing.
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

// Another program's output. It runs without the sanitizer build's preload,
// which would judge that program rather than ours.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(("env -u LD_PRELOAD " + command).c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// "rgb(49.803922%,20%,20%)" after `key` in a style, as bytes.
std::optional<Colour> StyleColour(const std::string& style, const std::string& key) {
  const std::size_t at = style.find(key + ":rgb(");
  if (at == std::string::npos) return std::nullopt;
  double r, g, b;
  if (std::sscanf(style.c_str() + at + key.size() + 5, "%lf%%,%lf%%,%lf%%", &r, &g, &b) != 3) return std::nullopt;
  auto byte = [](double v) { return static_cast<int>(std::lround(v * 2.55)); };
  return Colour{byte(r), byte(g), byte(b)};
}

// Whether a curve's stroke (half its width either side) reaches the box.
bool CurveMeetsBox(const SvgCurve& c, const Box& b) {
  Box wider = b;
  wider.Add(b.x0 - 0.5 * c.width, b.y0 - 0.5 * c.width);
  wider.Add(b.x1 + 0.5 * c.width, b.y1 + 0.5 * c.width);
  for (std::size_t i = 1; i < c.points.size(); ++i)
    if (SegmentMeetsBox(c.points[i - 1], c.points[i], wider)) return true;
  return false;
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
      for (const Swatch& sw : f.swatches) EXPECT_TRUE(BoxesMeet(sw.box, *f.legend));
      for (const auto& [curve, paths] : f.curves)
        for (const SvgCurve& c : paths) ASSERT_FALSE(CurveMeetsBox(c, *f.legend)) << "curve " << curve;
      EXPECT_GE(f.markers.size(), 3u);
      for (const Box& m : f.markers) EXPECT_FALSE(BoxesMeet(m, *f.legend));
      for (const Box& v : f.valueBoxes) EXPECT_FALSE(BoxesMeet(v, *f.legend));
    }
}

// The white under each printed value hides no curve and no marker, and no
// value another; each value's text starts in its box, inside the plot.
TEST(ChartFigureSvg, ValuesHideNoCurveMarkerOrValue) {
  struct Case {
    int strands, width, height;
    double w;
  };
  std::vector<Case> cases;
  for (int strands = 2; strands <= 8; ++strands)
    for (const double w : {0.05, 0.2, 0.5, 0.65, 0.9}) cases.push_back({strands, 420, 320, w});
  for (const double w : {0.3, 0.5, 0.7}) cases.push_back({2, 252, 216, w}), cases.push_back({5, 1200, 900, w});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.strands) + " strands, " + std::to_string(c.width) + "x" +
                 std::to_string(c.height) + ", w " + std::to_string(c.w));
    ChartFigure fig;
    fig.width = c.width;
    fig.height = c.height;
    fig.strandCount = c.strands;
    fig.w = c.w;
    fig.showValues = true;
    const Figure f = ReadSvgFigure(fig);
    ASSERT_EQ(f.valueBoxes.size(), 4u);
    std::vector<SvgText> values;
    for (const SvgText& t : f.texts)
      if (t.group == "values") values.push_back(t);
    ASSERT_EQ(values.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      const Box& b = f.valueBoxes[i];
      SCOPED_TRACE(values[i].text);
      for (const auto& [curve, paths] : f.curves)
        for (const SvgCurve& p : paths) EXPECT_FALSE(CurveMeetsBox(p, b)) << "curve " << curve;
      for (const Box& m : f.markers) EXPECT_FALSE(BoxesMeet(m, b));
      for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(BoxesMeet(f.valueBoxes[j], b)) << values[j].text;
      EXPECT_GT(values[i].x, b.x0);
      EXPECT_LT(values[i].x, b.x0 + 0.5 * b.Width());
      EXPECT_GT(values[i].y, b.y0);
      EXPECT_LT(values[i].y, b.y1);
      EXPECT_GE(b.x0, f.plot.x0);
      EXPECT_LE(b.x1, f.plot.x1);
      EXPECT_GE(b.y0, f.plot.y0);
      EXPECT_LE(b.y1, f.plot.y1);
    }
    // A value further off than beside its marker is joined to it, from the
    // marker's rim (or the plot's top, for one above the plot).
    const double rim = 4.5 * std::min(c.width / 301.0, c.height / 300.0);
    for (const auto& [a, b] : f.leaders) {
      EXPECT_LE(std::abs(a.first - f.X(c.w)), rim);
      bool reachesABox = false;
      for (const Box& v : f.valueBoxes)
        reachesABox = reachesABox || (b.first >= v.x0 - 0.01 && b.first <= v.x1 + 0.01 && b.second >= v.y0 - 0.01 &&
                                      b.second <= v.y1 + 0.01);
      EXPECT_TRUE(reachesABox);
    }
  }
}

// Each curve its own dash pattern, the same in the legend, in the SVG and,
// read back from the PDF by another program, in the PDF.
TEST(ChartFigureSvg, EachCurveItsOwnDashes) {
  for (const ChartPalette palette : {ChartPalette::Window, ChartPalette::Print}) {
    ChartFigure fig;
    fig.width = 600;
    fig.height = 450;
    fig.palette = palette;
    const Figure f = ReadSvgFigure(fig);
    ASSERT_EQ(f.curves.size(), 4u);
    std::set<std::string> patterns;
    for (const auto& [curve, paths] : f.curves) patterns.insert(paths.at(0).dashes);
    EXPECT_EQ(patterns.size(), 4u);
    EXPECT_EQ(f.curves.at(kRadius).at(0).dashes, "");  // the radius solid
    const auto& colours = palette == ChartPalette::Print ? kPrintColours : kCurveColours;
    ASSERT_EQ(f.swatches.size(), 4u);
    for (const Swatch& sw : f.swatches)
      for (const auto& [colour, curve] : colours)
        if (sw.colour == colour) {
          EXPECT_EQ(sw.dashes, f.curves.at(curve).at(0).dashes) << curve;
        }
  }
  const std::string dir = TempDir();
  ChartFigure fig;
  fig.width = 600;
  fig.height = 450;
  WriteChartFile(fig, dir + "/c.pdf");
  const std::string svg = Output("pdftocairo -svg " + dir + "/c.pdf -");
  std::set<std::string> pdfPatterns;
  for (const SvgElement& e : ReadSvg(svg)) {
    const std::string style = e.at.count("style") ? e.at.at("style") : "";
    const auto stroke = StyleColour(style, "stroke");
    // The curves, not the legend's short samples of them.
    if (e.tag != "path" || !stroke || PathPoints(e.at.at("d")).size() < 20) continue;
    const std::size_t d = style.find("stroke-dasharray:");
    const std::string dashes = d == std::string::npos ? "" : style.substr(d, style.find(';', d) - d);
    for (const auto& [colour, curve] : kCurveColours)
      if (*stroke == colour) pdfPatterns.insert(dashes);
  }
  EXPECT_EQ(pdfPatterns.size(), 4u) << svg.substr(0, 2000);
  std::system(("rm -rf " + dir).c_str());
}

// Every word the PDF shows, read back by another program, lies inside the
// page at every size, with the values at the plot's top.
TEST(ChartFigurePdf, EveryWordInsideThePage) {
  struct Size {
    int width, height;
  };
  const std::string dir = TempDir();
  for (const Size size : {Size{301, 300}, Size{200, 500}, Size{900, 250}, Size{60, 60}, Size{1200, 1200}})
    for (const int strands : {2, 8}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + ", " + std::to_string(strands));
      ChartFigure fig;
      fig.width = size.width;
      fig.height = size.height;
      fig.strandCount = strands;
      fig.w = 0.03;  // the radius and the length above the plot: their values at its top
      fig.showValues = true;
      WriteChartFile(fig, dir + "/c.pdf");
      const std::string words = Output("pdftotext -bbox " + dir + "/c.pdf -");
      int count = 0;
      for (std::size_t at = words.find("<word "); at != std::string::npos; at = words.find("<word ", at + 1)) {
        double x0, y0, x1, y1;
        ASSERT_EQ(std::sscanf(words.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0,
                              &y0, &x1, &y1),
                  4);
        ++count;
        EXPECT_GE(x0, 0.0);
        EXPECT_GE(y0, 0.0);
        EXPECT_LE(x1, size.width);
        EXPECT_LE(y1, size.height);
      }
      // Ticks (six w labels, at least four a value axis), three titles,
      // four legend entries and four values.
      EXPECT_GT(count, 40);
    }
  std::system(("rm -rf " + dir).c_str());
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
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("<circle"), std::string::npos);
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
  EXPECT_NE(info.find("Title: R, H, Lav and K against w, 2 strands, marked at w = 0.8\n"), std::string::npos) << info;
  std::system(("rm -rf " + dir).c_str());
}

// The font asked for is the one embedded, and the texts take the size asked
// for: a tick label's box, as another program reads it, doubles with it.
TEST(ChartFigurePdf, FontAndSizeAsAskedFor) {
  const std::string dir = TempDir();
  const auto tickHeight = [&](const std::string& font, double size) {
    ChartFigure fig;
    fig.width = 602;
    fig.height = 450;
    fig.font = font;
    fig.fontSize = size;
    WriteChartFile(fig, dir + "/c.pdf");
    const std::string fonts = Output("pdffonts " + dir + "/c.pdf");
    const std::string words = Output("pdftotext -bbox " + dir + "/c.pdf -");
    const std::size_t at = words.find(">0.6</word>");
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (at != std::string::npos)
      std::sscanf(words.c_str() + words.rfind("<word ", at),
                  "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1);
    return std::make_pair(fonts, y1 - y0);
  };
  const auto [defaultFonts, defaultHeight] = tickHeight("", 0);
  EXPECT_NE(defaultFonts.find("DejaVuSans"), std::string::npos) << defaultFonts;
  // 10 points at 301x300, growing with the figure: 15 at 602x450.
  EXPECT_NEAR(tickHeight("", 15).second, defaultHeight, 0.01);
  EXPECT_GT(std::abs(tickHeight("", 14).second - defaultHeight), 0.5);
  const auto [small, smallHeight] = tickHeight("Nimbus Roman", 8);
  const auto [large, largeHeight] = tickHeight("nimbus roman", 16);
  for (const std::string& fonts : {small, large}) {
    EXPECT_NE(fonts.find("NimbusRoman"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("DejaVu"), std::string::npos) << fonts;
  }
  ASSERT_GT(smallHeight, 0);
  EXPECT_NEAR(largeHeight / smallHeight, 2.0, 0.02);
  std::system(("rm -rf " + dir).c_str());
}

// The SVG's texts are text: every title, tick label, legend entry and value
// as a text element in the font asked for, in a document an XML reader takes.
TEST(ChartFigureSvg, TextsAreTextElements) {
  ChartFigure fig;
  fig.width = 600;
  fig.height = 450;
  fig.w = 0.8;
  fig.showValues = true;
  fig.font = "Nimbus Sans";
  const Figure f = ReadSvgFigure(fig);
  std::multiset<std::string> texts;
  for (const SvgText& t : f.texts) texts.insert(t.text);
  for (const char* want : {"w = H / Lav", "R, H, Lav (tube diameters)", "K (per tube diameter)", "radius R", "pitch H",
                           "length per turn Lav", "curvature K (right axis)", "R = 0.5", "H = 4.189", "Lav = 5.236",
                           "K = 0.72", "0.2", "0.4", "0.6", "0.8", "10", "2.5", "1.5"})
    EXPECT_EQ(texts.count(want), 1u) << want;
  // 0 on each of the three axes, 1 on the w and the curvature axes, 2 on the
  // lengths' and the curvature's.
  EXPECT_EQ(texts.count("0"), 3u);
  EXPECT_EQ(texts.count("1"), 2u);
  EXPECT_EQ(texts.count("2"), 2u);
  for (const SvgElement& e : f.elements)
    if (e.tag == "text") {
      EXPECT_EQ(e.at.at("font-family"), "'Nimbus Sans', sans-serif");
      EXPECT_GT(e.Number("x"), 0.0);
      EXPECT_LT(e.Number("x"), 600.0);
      EXPECT_GT(e.Number("y"), 0.0);
      EXPECT_LT(e.Number("y"), 450.0);
    }
  EXPECT_NE(f.svg.find("<title>R, H, Lav and K against w, 2 strands, marked at w = 0.8</title>"), std::string::npos);
  EXPECT_EQ(f.svg.find("<symbol"), std::string::npos) << "no glyph outlines";
  const std::string dir = TempDir();
  {
    std::ofstream(dir + "/c.svg") << f.svg;
  }
  EXPECT_EQ(std::system(("env -u LD_PRELOAD xmllint --noout " + dir + "/c.svg").c_str()), 0);
  std::system(("rm -rf " + dir).c_str());
}

// Pixels row by row from the top; at() does no range check, so x and y must lie within the
// picture.
struct Png {
  int width = 0, height = 0;
  std::vector<Colour> px;
  Colour at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
};

// A file that cannot be read gives a picture of size 0 by 0, which the callers' size checks catch.
// Cairo returns a surface object even then, so it is destroyed on both paths.
Png ReadPng(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  Png png;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    png.width = cairo_image_surface_get_width(s);
    png.height = cairo_image_surface_get_height(s);
    // Rows may be padded, so they are stepped by the stride and not by 4 * width.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) {
        // Cairo keeps a pixel as one 32-bit number in the machine's byte order. Copying it whole
        // and shifting gives red, green and blue on any machine; the top byte is skipped.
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
    // half of the plot's columns (within the few of its dashes' gaps).
    for (const auto& [colour, curve] : kCurveColours) {
      std::vector<bool> shown(static_cast<std::size_t>(png.width), false);
      for (int x = left + 1; x < right; ++x)
        for (int y = 0; y < png.height; ++y)
          if (png.at(x, y) == colour) {
            shown[static_cast<std::size_t>(x)] = true;
            break;
          }
      int columns = 0;
      for (int x = left + 1; x < right; ++x) {
        bool near = false;
        for (int d = -8; d <= 8 && !near; ++d) near = x + d >= 0 && x + d < png.width && shown[x + d];
        columns += near;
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

// The print palette read in greyscale, as another program converts it: the
// four curves' greys lie apart by a margin, each dark enough to show on
// white. The window's colours, by contrast, run together.
TEST(ChartFigurePng, PrintPaletteKeepsTheCurvesApartInGrey) {
  const std::string dir = TempDir();
  const auto greys = [&](ChartPalette palette) {
    ChartFigure fig;
    fig.width = 602;
    fig.height = 600;
    fig.palette = palette;
    WriteChartFile(fig, dir + "/c.png");
    const std::string convert =
        "env -u LD_PRELOAD convert " + dir + "/c.png -colorspace Gray -type TrueColor " + dir + "/g.png";
    EXPECT_EQ(std::system(convert.c_str()), 0);
    const Png colour = ReadPng(dir + "/c.png"), grey = ReadPng(dir + "/g.png");
    EXPECT_EQ(grey.width, colour.width);
    std::map<Curve, double> level;
    for (const auto& [c, curve] : palette == ChartPalette::Print ? kPrintColours : kCurveColours) {
      std::vector<int> seen;
      for (int y = 0; y < colour.height; ++y)
        for (int x = 0; x < colour.width; ++x)
          if (colour.at(x, y) == c) seen.push_back(grey.at(x, y).g);
      EXPECT_GT(seen.size(), 200u) << curve;
      if (seen.empty()) continue;
      std::nth_element(seen.begin(), seen.begin() + seen.size() / 2, seen.end());
      level[curve] = seen[seen.size() / 2];
    }
    return level;
  };
  const auto print = greys(ChartPalette::Print);
  ASSERT_EQ(print.size(), 4u);
  for (const auto& [a, ga] : print) {
    EXPECT_LE(ga, 200.0) << a;
    for (const auto& [b, gb] : print)
      if (a < b) {
        EXPECT_GE(std::abs(ga - gb), 40.0) << a << " and " << b;
      }
  }
  const auto window = greys(ChartPalette::Window);
  double closest = 255;
  for (const auto& [a, ga] : window)
    for (const auto& [b, gb] : window)
      if (a < b) closest = std::min(closest, std::abs(ga - gb));
  EXPECT_LT(closest, 20.0);
  std::system(("rm -rf " + dir).c_str());
}

// The PNG's pHYs chunk, read back by hand: 600 dpi is 23622 pixels a metre.
TEST(ChartFigurePng, DrawnInBandsItIsThePictureDrawnAtOnce) {
  const struct {
    int width, height, strands;
    std::optional<double> w;
    bool values;
  } cases[] = {{301, 300, 2, std::nullopt, false}, {640, 999, 3, 0.61, true}, {1200, 517, 5, 0.43, true},
               {97, 1601, 8, 0.2, true}, {2000, 1300, 4, 0.37, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(c.strands));
    ChartFigure fig;
    fig.width = c.width;
    fig.height = c.height;
    fig.strandCount = c.strands;
    fig.w = c.w;
    fig.showValues = c.values;
    const auto whole = DrawChartFigureInBands(fig, FigureFormat::Png, 0, 0);
    EXPECT_TRUE(DrawChartFigure(fig, FigureFormat::Png) == whole);
    for (const int rows : {1, 37, 100})
      EXPECT_TRUE(DrawChartFigureInBands(fig, FigureFormat::Png, 0, rows) == whole) << rows << " rows a band";
  }
}

// The PNG's pHYs chunk, read back by hand: 600 dpi is 23622 pixels a metre.
TEST(ChartFigurePng, ResolutionWhenAskedFor) {
  ChartFigure fig;
  const auto plain = DrawChartFigure(fig, FigureFormat::Png);
  const auto at600 = DrawChartFigure(fig, FigureFormat::Png, 600);
  const std::string a(plain.begin(), plain.end()), b(at600.begin(), at600.end());
  EXPECT_EQ(a.find("pHYs"), std::string::npos);
  // The signature takes 8 bytes and the header chunk 25 (length 4, type 4, data 13, checksum 4),
  // and the new chunk's length takes 4 more: 8 + 25 + 4 = 37.
  ASSERT_EQ(b.find("pHYs"), 37u);  // right after the header chunk
  // The chunk's data begins after the four letters of its type, 37 + 4 = 41: two big-endian
  // numbers for x and y, then a byte for the unit, where 1 means the metre.
  const unsigned char* p = at600.data() + 41;
  EXPECT_EQ((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3], 23622);
  EXPECT_EQ((p[4] << 24) | (p[5] << 16) | (p[6] << 8) | p[7], 23622);
  EXPECT_EQ(p[8], 1);
  // 9 bytes of data plus 12 for length, type and checksum make 21, so the resolution adds one
  // chunk and alters no other size.
  EXPECT_EQ(b.size(), a.size() + 21);
  // Still a PNG the library reads, at the same size.
  const std::string dir = TempDir();
  { std::ofstream(dir + "/r.png", std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size())); }
  // The stream above lives in a block of its own, which closes the file before it is read here.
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
  ChartFigure missingFont;
  missingFont.font = "No Such Family";
  ChartFigure tinyFont;
  tinyFont.fontSize = 0.5;
  for (const Bad& b : {Bad{"chart.bmp", fig, "must end in .svg, .pdf or .png"}, Bad{"zero.png", zero, "outside"},
                       Bad{"huge.pdf", huge, "outside"}, Bad{"one.svg", atOne, "between 0 and 1"},
                       Bad{"nan.svg", nan, "between 0 and 1"}, Bad{"font.svg", missingFont, "not installed"},
                       Bad{"size.pdf", tinyFont, "font size"}, Bad{"no/such/folder.pdf", fig, "does not exist"}}) {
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
  // Upper and lower case are equal and a folder in front does not matter. A name that is nothing
  // but an extension has no format, and the ending must match whole, so .svgz is not taken for
  // .svg.
  const std::vector<std::pair<std::string, std::optional<FigureFormat>>> cases = {
      {"a.svg", FigureFormat::Svg}, {"dir/b.PDF", FigureFormat::Pdf}, {"c.Png", FigureFormat::Png},
      {".svg", std::nullopt},       {"dir/.pdf", std::nullopt},        {"a.svgz", std::nullopt},
      {"png", std::nullopt},        {"a.bmp", std::nullopt},           {"", std::nullopt}};
  for (const auto& [name, format] : cases) EXPECT_EQ(FigureFormatOf(name), format) << name;
}

}  // namespace
