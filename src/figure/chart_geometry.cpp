#include "figure/chart_geometry.h"

#include "base/constants.h"
#include "base/number_text.h"
#include "model/rope_numbers.h"
#include "model/strands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

namespace torvisk {

ChartRgb ChartColorOf(ChartQuantity q) {
  switch (q) {
    case ChartQuantity::Radius: return kRadiusColor;
    case ChartQuantity::Pitch: return kPitchColor;
    case ChartQuantity::AverageLength: return kAverageLengthColor;
    case ChartQuantity::Curvature: return kCurvatureColor;
  }
  return kChartInk;
}

ChartRgb ChartColorOf(ChartQuantity q, ChartPalette palette) {
  if (palette == ChartPalette::Window) return ChartColorOf(q);
  switch (q) {
    case ChartQuantity::Radius: return {221, 170, 51};
    case ChartQuantity::Pitch: return {187, 85, 102};
    case ChartQuantity::AverageLength: return {0, 68, 136};
    case ChartQuantity::Curvature: return {0, 0, 0};
  }
  return kChartInk;
}

std::vector<double> ChartDashesOf(ChartQuantity q) {
  switch (q) {
    case ChartQuantity::Radius: return {};
    case ChartQuantity::Pitch: return {6.0, 3.0};
    case ChartQuantity::AverageLength: return {1.5, 2.0};
    case ChartQuantity::Curvature: return {7.0, 2.5, 1.5, 2.5};
  }
  return {};
}

namespace {

// The strands of the chart's rope at w in (0, 1), or nothing where that rope
// does not exist (a touching core where two strands meet on the axis). A
// touching core leaves the strands as they are.
std::optional<StrandParameters> ChartRope(int strandCount, const RopeCore& core, double w) {
  if (core.kind == RopeCore::Kind::Touch) {
    CheckRopeCore(strandCount, core);
    const StrandParameters p = ComputeStrandParameters(strandCount, w);
    if (!(2.0 * p.R1 - 1.0 > 0.0)) return std::nullopt;
    return p;
  }
  return ComputeCoredParameters(strandCount, w, core).p;
}

}  // namespace

std::optional<double> ChartValueAt(ChartQuantity q, int strandCount, double w, const RopeCore& core) {
  if (w >= 1.0) {
    if (HasCore(core)) CheckRopeCore(strandCount, core);
    // One strand straightens on its curvature bound: R, H and Lav fall to 0
    // with K = 2 to the end.
    if (strandCount == 1) return q == ChartQuantity::Curvature ? 2.0 : 0.0;
    // The strands lie side by side round a regular n-gon of side 1 (or on a
    // wider core): the pitch and the length per turn are infinite, the
    // curvature has fallen to 0.
    const double ring = strandCount == 2 ? 0.5 : 0.5 / std::sin(kPi / strandCount);
    if (core.kind == RopeCore::Kind::Touch && strandCount == 2) return std::nullopt;
    if (q == ChartQuantity::Radius)
      return core.kind == RopeCore::Kind::Diameter ? std::max(ring, 0.5 * (1.0 + core.diameter)) : ring;
    if (q == ChartQuantity::Curvature) return 0.0;
    return std::nullopt;
  }
  const std::optional<StrandParameters> rope = ChartRope(strandCount, core, w);
  if (!rope) return std::nullopt;
  const StrandParameters& p = *rope;
  double v = 0.0;
  switch (q) {
    case ChartQuantity::Radius: v = p.R1; break;
    case ChartQuantity::Pitch: v = p.H; break;
    case ChartQuantity::AverageLength: v = p.Lav; break;
    case ChartQuantity::Curvature: v = p.K; break;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::vector<double> ChartMarkerValues(double w, int strandCount, const RopeCore& core) {
  const StrandParameters p = ComputeCoredParameters(strandCount, w, core).p;
  // Every strand has the radius R1, so -R2 is R1 itself.
  return {p.R1, p.R1, p.H, p.K, p.Lav};
}

// Rows grow downwards, so 0 lies on the plot's bottom and the top value on its upper edge. In the
// window's chart with a step of 1, w = 0.5 and v = 1 give x = 150.5 and y = 259.5 - 260 / 6.5 =
// 219.5. The tops must be set and nonzero before this is called.
ChartPoint ChartGeometry::PointOf(double w, double v, ChartQuantity q) const {
  const double top = q == ChartQuantity::Curvature ? curvatureTop : lengthTop;
  return {plot.x + w * plot.width, plot.Bottom() - v / top * plot.height};
}

namespace {

// The order the curves are drawn in, later ones over earlier ones.
constexpr std::array<ChartQuantity, 4> kDrawOrder = {ChartQuantity::AverageLength, ChartQuantity::Pitch,
                                                     ChartQuantity::Radius, ChartQuantity::Curvature};

std::string TickText(double v) { return FormatDigits(v, 6); }

// Values past these would not fit the 32-bit result; nothing that far off
// the chart is ever drawn anyway.
std::int32_t TruncToPixel(double p) {
  // The negated test also catches NaN, whose conversion to an integer would be undefined.
  if (!(p > -2.0e9)) return -2000000000;
  if (p > 2.0e9) return 2000000000;
  return static_cast<std::int32_t>(p);
}

// The smallest length per turn and the largest curvature over w in (0, 1):
// a scan in thousandths, then a golden-section search about the best.
struct CurveExtremes {
  double smallestLength = 0.0;
  double largestCurvature = 0.0;
};

// Returns the least value found, not its place, and expects a single dip between lo and hi. On 0
// to 1 the probes stand at 0.382 and 0.618; the part beyond the worse probe is dropped, and the
// better one lands where a probe of the shorter interval belongs, so each step costs one call of
// f. Forty steps shrink the interval by a factor of about 4e-9.
double GoldenSearch(double lo, double hi, const std::function<double(double)>& f) {
  constexpr double kInverseRatio = 0.6180339887498949;
  double a = lo, b = hi;
  double c = b - kInverseRatio * (b - a), d = a + kInverseRatio * (b - a);
  double fc = f(c), fd = f(d);
  for (int i = 0; i < 40; ++i) {
    if (fc < fd) {
      // The old c has to move into d before c is computed anew; the branch below mirrors this.
      b = d, d = c, fd = fc;
      c = b - kInverseRatio * (b - a);
      fc = f(c);
    } else {
      a = c, c = d, fc = fd;
      d = a + kInverseRatio * (b - a);
      fd = f(d);
    }
  }
  return std::min(fc, fd);
}

CurveExtremes ExtremesOf(int strandCount, const RopeCore& core) {
  // One strand's Lav falls to 0 as it straightens on its curvature bound
  // (K = 2 all along): its scale is the rope where that bound is reached,
  // the optimal helix, down to which Lav falls where the next turn binds.
  if (strandCount == 1) return {SingleStrandHelix(SpecialHelix::Optimal).p.Lav, 2.0};
  // Where the rope does not exist (a touching core beside strands that meet
  // on the axis) it counts as long and straight.
  const auto at = [&](double w) {
    const std::optional<StrandParameters> p = ChartRope(strandCount, core, w);
    return p ? *p : StrandParameters{0.0, 0.0, std::numeric_limits<double>::infinity(), 0.0};
  };
  double bestL = std::numeric_limits<double>::infinity(), bestK = 0.0;
  int atL = 1, atK = 1;
  for (int i = 1; i < 1000; ++i) {
    const StrandParameters p = at(i / 1000.0);
    if (p.Lav < bestL) bestL = p.Lav, atL = i;
    if (p.K > bestK) bestK = p.K, atK = i;
  }
  const auto lengthAt = [&](double w) { return at(w).Lav; };
  const auto minusCurvatureAt = [&](double w) { return -at(w).K; };
  CurveExtremes e;
  e.smallestLength = std::min(bestL, GoldenSearch((atL - 1) / 1000.0, (atL + 1) / 1000.0, lengthAt));
  e.largestCurvature = std::max(bestK, -GoldenSearch((atK - 1) / 1000.0, (atK + 1) / 1000.0, minusCurvatureAt));
  return e;
}

// The least of 1, 2, 2.5 and 5 times a power of ten whose multiples reach
// height in at most seven steps.
double TickStep(double height) {
  // Candidates are tried in rising order, so the first that fits is the least. A height of 16
  // needs 16 steps of 1 or 8 of 2, but 7 of 2.5, so 2.5 is returned.
  for (int e = -6; e <= 12; ++e)
    for (const double m : {1.0, 2.0, 2.5, 5.0}) {
      const double step = m * std::pow(10.0, e);
      // The small allowance keeps a height of exactly seven steps from counting as eight through
      // rounding.
      if (std::ceil(height / step - 1e-9) <= 7.0) return step;
    }
  // Reached when the height is too large for the candidates or is not a finite number.
  return 1e13;
}

// Gives an axis top that is a whole number of steps: a height of 16 with a step of 2.5 becomes
// 17.5. It uses the same allowance as TickStep, so the two agree on the number of steps.
double RoundUpTo(double height, double step) { return std::ceil(height / step - 1e-9) * step; }

}  // namespace

// ---------------------------------------------------------------- the window

std::int32_t ChartX(double w) { return TruncToPixel(300.0 * w + 0.5); }

// Here v is counted in value steps, each 0.1333 * 300 = 40 pixels high, with 6.5 at the top: v = 1
// gives 5.5 * 40 + 0.5, cut to 220. The added half turns the truncation into rounding for
// positions on the chart.
std::int32_t ChartY(double v) { return TruncToPixel((6.5 - v) * 0.13333333333333333 * 300.0 + 0.5); }

// Rows are held within 20 of the chart, so the cast is defined for huge values and the caller can
// still tell which side a point is off. NaN goes to -20, like a value far above.
int ChartRowOf(double v) {
  const double row = std::round(kChartAxisRow - 40.0 * v);
  if (!(row > -20.0)) return -20;
  if (row > kChartHeight + 20.0) return kChartHeight + 20;
  return static_cast<int>(row);
}

double WindowChartValueStep(int strandCount, const RopeCore& core) {
  if (strandCount == 2 && !HasCore(core)) return 1.0;
  if (strandCount < kMinStrandCount || strandCount > kMaxStrandCount) ComputeStrandParameters(strandCount, 0.5);
  if (HasCore(core)) CheckRopeCore(strandCount, core);
  // Found once for each rope: every apply of the window asks.
  static std::mutex lock;
  static std::map<std::tuple<int, int, double>, double> steps;
  const std::tuple<int, int, double> key{strandCount, static_cast<int>(core.kind), core.diameter};
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (const auto found = steps.find(key); found != steps.end()) return found->second;
  }
  const double wanted = 1.5 * ExtremesOf(strandCount, core).smallestLength;
  double step = 0.0;
  for (double scale = 1.0; step == 0.0; scale *= 10.0)
    for (const double m : {1.0, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0})
      if (6.5 * m * scale >= wanted) {
        step = m * scale;
        break;
      }
  const std::lock_guard<std::mutex> hold(lock);
  steps.emplace(key, step);
  return step;
}

std::pair<int, int> WindowChartMarker(double w, double v, int strandCount, const RopeCore& core) {
  const double step = WindowChartValueStep(strandCount, core);
  return {ChartX(w), ChartY(step == 1.0 ? v : v / step)};
}

ChartGeometry WindowChartGeometry(int strandCount, const RopeCore& core) {
  ChartGeometry g;
  g.width = kChartWidth;
  g.height = kChartHeight;
  const double step = WindowChartValueStep(strandCount, core);
  // Pixel centres: w on column 300 w, value v on row 259 - 40 v / step.
  g.plot = {0.5, -0.5, 300.0, 260.0};
  g.lengthTop = g.curvatureTop = 6.5 * step;

  for (const ChartQuantity q : kDrawOrder) {
    ChartCurve curve;
    curve.quantity = q;
    curve.color = ChartColorOf(q);
    std::vector<ChartPoint> run;
    std::optional<double> prev = ChartValueAt(q, strandCount, 0.0, core);
    for (int c = 1; c < kChartWidth; ++c) {
      const std::optional<double> next = ChartValueAt(q, strandCount, c / 300.0, core);
      bool drawn = false;
      if (prev && next) {
        const int ya = ChartRowOf(*prev / step), yb = ChartRowOf(*next / step);
        drawn = !((ya < 0 && yb < 0) || (ya >= kChartHeight && yb >= kChartHeight));
        if (drawn) {
          if (run.empty()) run.push_back({c - 1.0, static_cast<double>(ya)});
          run.push_back({static_cast<double>(c), static_cast<double>(yb)});
        }
      }
      if (!drawn && !run.empty()) curve.runs.push_back(std::move(run)), run.clear();
      prev = next;
    }
    if (!run.empty()) curve.runs.push_back(std::move(run));
    g.curves.push_back(std::move(curve));
  }

  // The w axis with ticks every 0.05 (two pixels high every 0.2), the value
  // axis with ticks every fifth of a step (two pixels long every step).
  g.bars.push_back({0, kChartAxisRow, kChartWidth, 1});
  for (int x = 15; x <= 300; x += 15) {
    const int high = x % 60 == 0 ? 2 : 1;
    g.bars.push_back({static_cast<double>(x), static_cast<double>(kChartAxisRow - high), 1, static_cast<double>(high)});
  }
  g.bars.push_back({0, 0, 1, kChartHeight});
  for (int k = -5; k <= 32; ++k) {
    const int row = kChartAxisRow - 8 * k;
    if (k == 0 || row < 0 || row >= kChartHeight) continue;
    g.bars.push_back({1, static_cast<double>(row), k % 5 == 0 ? 2.0 : 1.0, 1});
  }

  const ChartFont label{11, false, {}};
  static const char* const wLabels[] = {"0.2", "0.4", "0.6", "0.8"};
  for (int i = 0; i < 4; ++i)
    g.texts.push_back({wLabels[i], 60.0 * (i + 1), kChartAxisRow + 14.0, ChartText::Align::Centre, false, label});
  g.texts.push_back({"1", 299, kChartAxisRow + 14.0, ChartText::Align::Right, false, label});
  for (int v = 1; v <= 6; ++v)
    g.texts.push_back({TickText(v * step), 5, kChartAxisRow - 40.0 * v + 4, ChartText::Align::Left, false, label});
  g.texts.push_back({TickText(-step), 4, kChartHeight - 2.0, ChartText::Align::Left, false, label});
  g.texts.push_back({"w", 282, kChartAxisRow + 28.0, ChartText::Align::Left, false, {12, true, {}}});

  struct Entry {
    const char* text;
    ChartRgb color;
  };
  static const Entry legend[] = {{"- average lenght", kAverageLengthColor},
                                 {"- curvature", kCurvatureColor},
                                 {"- radius", kRadiusColor},
                                 {"- pitch", kPitchColor}};
  for (int i = 0; i < 4; ++i)
    g.legend.entries.push_back(
        {legend[i].text, 148, 12.0 + 13 * i, ChartText::Align::Left, false, {11, true, {}}, legend[i].color});
  return g;
}

// ---------------------------------------------------------------- the figure

ChartRanges FigureChartRanges(int strandCount, const RopeCore& core) {
  const CurveExtremes e = ExtremesOf(strandCount, core);
  ChartRanges r;
  r.lengthStep = TickStep(2.0 * e.smallestLength);
  r.lengthTop = RoundUpTo(2.0 * e.smallestLength, r.lengthStep);
  r.curvatureStep = TickStep(2.0 * e.largestCurvature);
  r.curvatureTop = RoundUpTo(2.0 * e.largestCurvature, r.curvatureStep);
  return r;
}

namespace {

struct Sample {
  double x = 0.0, y = 0.0;
  // When false, y is only the place of value 0 and must not be drawn.
  bool ok = false;
};

// Samples a curve in chart units, finely enough that the true curve stays
// within tolerance of every chord, and cuts it to the plot.
class CurveSampler {
 public:
  CurveSampler(const ChartGeometry& g, ChartQuantity q, int strandCount, const RopeCore& core, double tolerance)
      : g_(g), q_(q), n_(strandCount), core_(core), tolerance_(tolerance) {}

  // Samples from w = 0 to 1 and refines each interval in turn. Refine appends only the right end
  // of each piece it accepts, so the points stay in order of w without repeats. Each w is computed
  // from i rather than summed up, so the last is exactly 1 and takes the limit values.
  std::vector<std::vector<ChartPoint>> Runs() {
    std::vector<Sample> pts;
    Sample prev = At(0.0);
    pts.push_back(prev);
    for (int i = 1; i <= kStartIntervals; ++i) {
      const double w0 = static_cast<double>(i - 1) / kStartIntervals;
      const double w1 = static_cast<double>(i) / kStartIntervals;
      const Sample next = At(w1);
      Refine(w0, prev, w1, next, 0, pts);
      prev = next;
    }
    return Clip(pts);
  }

 private:
  // The even start keeps the midpoint test from overlooking a bend that a wide chord would hide.
  static constexpr int kStartIntervals = 1200;
  // Bounds the halving where a curve rises without limit.
  static constexpr int kMaxDepth = 18;

  Sample At(double w) const {
    const auto v = ChartValueAt(q_, n_, w, core_);
    const ChartPoint p = g_.PointOf(w, v ? *v : 0.0, q_);
    return {p.x, p.y, v.has_value()};
  }

  // Far above or below the plot, where no refinement shows.
  bool OutsideSameSide(const Sample& a, const Sample& b) const {
    // The band reaches one plot height beyond each edge, so the curve is still followed closely
    // where it is about to enter the plot.
    const double top = g_.plot.y - g_.plot.height, bottom = g_.plot.Bottom() + g_.plot.height;
    return (a.y < top && b.y < top) || (a.y > bottom && b.y > bottom);
  }

  void Refine(double w0, const Sample& a, double w1, const Sample& b, int depth, std::vector<Sample>& out) const {
    if (depth < kMaxDepth && a.ok && b.ok) {
      const double wm = 0.5 * (w0 + w1);
      const Sample m = At(wm);
      // The midpoint has to be off on the same side as well; otherwise the curve may dip into the
      // plot between two distant ends and still needs refining.
      const bool offBand = OutsideSameSide(a, b) && m.ok && OutsideSameSide(a, m);
      // Measures to the chord's middle, which is never nearer than the chord itself, so the test
      // can only err towards more points.
      if (m.ok && !offBand && std::hypot(m.x - 0.5 * (a.x + b.x), m.y - 0.5 * (a.y + b.y)) > tolerance_) {
        Refine(w0, a, wm, m, depth + 1, out);
        Refine(wm, m, w1, b, depth + 1, out);
        return;
      }
    }
    // Reached when the chord is close enough, the depth is used up or a value is missing. A sample
    // without a value is stored too, so that Clip sees the gap.
    out.push_back(b);
  }

  // The chords' parts inside the plot's height, joined into runs.
  std::vector<std::vector<ChartPoint>> Clip(const std::vector<Sample>& pts) const {
    std::vector<std::vector<ChartPoint>> runs;
    std::vector<ChartPoint> run;
    const double top = g_.plot.y, bottom = g_.plot.Bottom();
    const auto endRun = [&] {
      // A lone point draws no line, and callers may count on at least two points in each run.
      if (run.size() >= 2) runs.push_back(run);
      run.clear();
    };
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const Sample& a = pts[i - 1];
      const Sample& b = pts[i];
      if (!a.ok || !b.ok) {
        endRun();
        continue;
      }
      // The kept part of the chord runs from t0 to t1, as fractions of the way from a to b.
      double t0 = 0.0, t1 = 1.0;
      const double dy = b.y - a.y;
      if (dy == 0.0) {
        // A level chord has no crossing to divide by; outside the plot its range is made empty so
        // that the test below drops it.
        if (a.y < top || a.y > bottom) t0 = 1.0, t1 = 0.0;
      } else {
        for (const double edge : {top, bottom}) {
          const double t = (edge - a.y) / dy;
          // Rows grow downwards, so a chord with dy > 0 enters through the top edge and leaves
          // through the bottom; one going up does the opposite. From y = 10 to 30 with the top at
          // 20, t0 becomes 0.5 and the lower half is kept.
          const bool entering = (edge == top) == (dy > 0.0);
          if (entering)
            t0 = std::max(t0, t);
          else
            t1 = std::min(t1, t);
        }
      }
      if (t0 >= t1) {
        endRun();
        continue;
      }
      // Clamped because rounding in the product could leave a cut point a hair outside the plot.
      const ChartPoint p0{a.x + t0 * (b.x - a.x), std::clamp(a.y + t0 * dy, top, bottom)};
      const ChartPoint p1{a.x + t1 * (b.x - a.x), std::clamp(a.y + t1 * dy, top, bottom)};
      // A chord that does not begin exactly where the last one ended opens a new run.
      if (run.empty() || run.back().x != p0.x || run.back().y != p0.y) {
        endRun();
        run.push_back(p0);
      }
      run.push_back(p1);
      // The chord was cut at its far end, so the curve leaves the plot here.
      if (t1 < 1.0) endRun();
    }
    endRun();
    return runs;
  }

  const ChartGeometry& g_;
  ChartQuantity q_;
  int n_;
  RopeCore core_;
  double tolerance_;
};

// At most one side's difference is positive on each axis, and a point inside has none, giving 0.
// For a box from 10 to 20, x = 25 gives dx = 5.
double PointToBox(double x, double y, const ChartBox& b) {
  const double dx = std::max({b.x - x, 0.0, x - b.Right()});
  const double dy = std::max({b.y - y, 0.0, y - b.Bottom()});
  return std::hypot(dx, dy);
}

double PointToSegment(double px, double py, const ChartPoint& a, const ChartPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // The fraction along the segment where the point projects, limited to its ends next. A segment
  // of no length counts as the point a.
  double t = len2 > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

bool SegmentCrossesBox(const ChartPoint& a, const ChartPoint& b, const ChartBox& box) {
  // Liang-Barsky: the part of the segment inside the box, if any.
  double t0 = 0.0, t1 = 1.0;
  const double d[2] = {b.x - a.x, b.y - a.y};
  const double lo[2] = {box.x - a.x, box.y - a.y};
  const double hi[2] = {box.Right() - a.x, box.Bottom() - a.y};
  for (int i = 0; i < 2; ++i) {
    // Parallel to these two sides: it must already lie between them, and dividing by zero is
    // avoided.
    if (d[i] == 0.0) {
      if (lo[i] > 0.0 || hi[i] < 0.0) return false;
      continue;
    }
    double ta = lo[i] / d[i], tb = hi[i] / d[i];
    // A segment running backwards meets the far side first, so the crossings are put in order.
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

double SegmentToBox(const ChartPoint& a, const ChartPoint& b, const ChartBox& box) {
  if (SegmentCrossesBox(a, b, box)) return 0.0;
  // For a segment and a box that do not meet, the shortest distance always involves an end of the
  // segment or a corner of the box, so these are the only pairs tried.
  double d = std::min(PointToBox(a.x, a.y, box), PointToBox(b.x, b.y, box));
  for (const double x : {box.x, box.Right()})
    for (const double y : {box.y, box.Bottom()}) d = std::min(d, PointToSegment(x, y, a, b));
  return d;
}

std::vector<double> ScaledDashes(ChartQuantity q, double s) {
  std::vector<double> d = ChartDashesOf(q);
  for (double& v : d) v *= s;
  return d;
}

// Gives 0 for boxes that touch or overlap; it does not tell how deep the overlap is.
double BoxToBox(const ChartBox& a, const ChartBox& b) {
  const double dx = std::max({b.x - a.Right(), 0.0, a.x - b.Right()});
  const double dy = std::max({b.y - a.Bottom(), 0.0, a.y - b.Bottom()});
  return std::hypot(dx, dy);
}

// The defaults are the measures at s = 1; StyleFor scales them for the figure.
struct FigureStyle {
  double s = 1.0;  // the figure's size against the window's chart
  ChartFont tick, title, legend, value;
  double gap = 3.0, majorTick = 4.0, minorTick = 2.0, frameLine = 0.75;
};

FigureStyle StyleFor(const ChartFigure& f) {
  FigureStyle st;
  st.s = std::min(f.width / 301.0, f.height / 300.0);
  const double s = st.s;
  const double size = f.fontSize > 0.0 ? f.fontSize : 10.0 * s;
  st.tick = {size, false, f.font};
  st.title = {size, false, f.font};
  st.legend = {0.95 * size, false, f.font};
  st.value = {0.9 * size, false, f.font};
  st.gap = 3.0 * s;
  st.majorTick = 4.0 * s;
  st.minorTick = 2.0 * s;
  st.frameLine = 0.75 * s;
  return st;
}

// The curves' segments filed by the cells of a grid over the chart, so that
// a box asks only the segments near it.
class SegmentIndex {
 public:
  explicit SegmentIndex(const ChartGeometry& g) {
    x0_ = 0.0, y0_ = 0.0;
    cell_ = std::max({g.width, g.height, 1.0}) / 64.0;
    cols_ = static_cast<int>(g.width / cell_) + 1;
    rows_ = static_cast<int>(g.height / cell_) + 1;
    cells_.resize(static_cast<std::size_t>(cols_) * rows_);
    for (const ChartCurve& c : g.curves)
      for (const auto& run : c.runs)
        for (std::size_t k = 1; k < run.size(); ++k) {
          const ChartPoint &a = run[k - 1], &b = run[k];
          const auto index = static_cast<std::uint32_t>(segments_.size());
          segments_.push_back({a, b});
          const auto [c0, r0] = cellOf(std::min(a.x, b.x), std::min(a.y, b.y));
          const auto [c1, r1] = cellOf(std::max(a.x, b.x), std::max(a.y, b.y));
          for (int r = r0; r <= r1; ++r)
            for (int q = c0; q <= c1; ++q) cells_[static_cast<std::size_t>(r) * cols_ + q].push_back(index);
        }
  }

  // Whether a segment comes nearer to box than within.
  bool Meets(const ChartBox& box, double within) const {
    const auto [c0, r0] = cellOf(box.x - within, box.y - within);
    const auto [c1, r1] = cellOf(box.Right() + within, box.Bottom() + within);
    for (int r = r0; r <= r1; ++r)
      for (int q = c0; q <= c1; ++q)
        for (const std::uint32_t k : cells_[static_cast<std::size_t>(r) * cols_ + q])
          if (SegmentToBox(segments_[k].first, segments_[k].second, box) < within) return true;
    return false;
  }

 private:
  std::pair<int, int> cellOf(double x, double y) const {
    const auto clampTo = [](double v, int n) {
      if (!(v > 0.0)) return 0;
      return std::min(static_cast<int>(v), n - 1);
    };
    return {clampTo((x - x0_) / cell_, cols_), clampTo((y - y0_) / cell_, rows_)};
  }

  double x0_, y0_, cell_;
  int cols_, rows_;
  std::vector<std::pair<ChartPoint, ChartPoint>> segments_;
  std::vector<std::vector<std::uint32_t>> cells_;
};

struct WantedValue {
  std::string text;
  ChartPoint anchor;  // the marker, or where its column meets the plot's top
  bool marker = true;  // drawn at anchor
  ChartTextSize size;
};

// Each value at the nearest place inside the plot where its ink, with the
// white round it and a margin, meets no curve, no marker and no value placed
// before it: preferably just right of its marker, level with it. A value
// that goes further off than beside its marker gets a leader line. Where no
// place is clear (a plot too small for its texts), the value goes beside its
// marker as it can.
void PlaceValues(ChartGeometry& g, const FigureStyle& st, const std::vector<WantedValue>& wanted) {
  const ChartBox& p = g.plot;
  const double gap = st.gap;
  g.valuePad = 0.15 * g.markerRadius;
  g.leaderWidth = 0.5 * g.markerLine;
  const double markerReach = g.markerRadius + 0.5 * g.markerLine;
  const SegmentIndex curves(g);
  const double step = std::max(0.5 * gap, std::max(p.width, p.height) / 300.0);
  for (const WantedValue& v : wanted) {
    const double width = v.size.advance, height = v.size.ascent + v.size.descent;
    const ChartPoint& a = v.anchor;
    const double beside = markerReach + gap;
    struct Candidate {
      double key;
      ChartBox box;
    };
    std::vector<Candidate> candidates;
    const double loX = p.x + gap, hiX = p.Right() - gap - width;
    const double loY = p.y + gap, hiY = p.Bottom() - gap - height;
    const auto consider = [&](double x, double y) {
      if (x < loX - 1e-9 || x > hiX + 1e-9 || y < loY - 1e-9 || y > hiY + 1e-9) return;
      const ChartBox box{x, y, width, height};
      const double level = std::abs(y + 0.5 * height - a.y);
      const bool left = x + 0.5 * width < a.x;
      candidates.push_back({PointToBox(a.x, a.y, box) + 0.25 * level + (left ? gap : 0.0), box});
    };
    consider(a.x + beside, a.y - 0.5 * height);
    consider(a.x - beside - width, a.y - 0.5 * height);
    if (hiX >= loX && hiY >= loY)
      for (double y = loY; y <= hiY + 1e-9; y += step)
        for (double x = loX; x <= hiX + 1e-9; x += step) consider(x, y);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& l, const Candidate& r) { return l.key < r.key; });

    const auto clearOf = [&](const ChartBox& box, double margin) {
      if (curves.Meets(box, 0.5 * g.curveWidth + g.valuePad + margin)) return false;
      for (const ChartPoint& m : g.markers)
        if (PointToBox(m.x, m.y, box) < markerReach + g.valuePad + margin) return false;
      for (const ChartBox& b : g.valueBoxes)
        if (BoxToBox(box, b) < 2.0 * g.valuePad + margin) return false;
      return true;
    };
    std::optional<ChartBox> placed;
    for (const double margin : {0.5 * gap, 0.0}) {
      for (const Candidate& c : candidates)
        if (clearOf(c.box, margin)) {
          placed = c.box;
          break;
        }
      if (placed) break;
    }
    if (!placed) {
      // Beside the marker, on the side where it fits, inside the plot's height.
      const double right = a.x + beside;
      const double x = right + width <= p.Right() - gap ? right : a.x - beside - width;
      const double y = std::clamp(a.y - 0.5 * height, p.y + gap, std::max(p.y + gap, p.Bottom() - gap - height));
      placed = ChartBox{x, y, width, height};
    }
    const ChartBox& b = *placed;
    g.valueBoxes.push_back(b);
    g.values.push_back({v.text, b.x, b.y + v.size.ascent, ChartText::Align::Left, false, st.value});
    const double nearX = std::clamp(a.x, b.x - g.valuePad, b.Right() + g.valuePad);
    const double nearY = std::clamp(a.y, b.y - g.valuePad, b.Bottom() + g.valuePad);
    const double far = std::hypot(nearX - a.x, nearY - a.y);
    if (far > beside + gap) {
      const double from = v.marker ? markerReach : 0.0;  // from the marker's rim, or the plot's top
      g.leaders.push_back({{a.x + (nearX - a.x) * from / far, a.y + (nearY - a.y) * from / far}, {nearX, nearY}});
    }
  }
}

const char* NameOf(ChartQuantity q) {
  switch (q) {
    case ChartQuantity::Radius: return "R";
    case ChartQuantity::Pitch: return "H";
    case ChartQuantity::AverageLength: return "Lav";
    case ChartQuantity::Curvature: return "K";
  }
  return "";
}

constexpr const char* kWTitle = "w = H / Lav";
constexpr const char* kLengthTitle = "R, H, Lav (tube diameters)";
constexpr const char* kCurvatureTitle = "K (per tube diameter)";

// Everything but the legend, for a plot whose top margin leaves topExtra
// units free above it for a legend.
ChartGeometry FigureWithoutLegend(const ChartFigure& f, const FigureStyle& st, const ChartRanges& r,
                                  const ChartTextMeasure& measure, double topExtra) {
  ChartGeometry g;
  g.width = f.width;
  g.height = f.height;
  g.lengthTop = r.lengthTop;
  g.curvatureTop = r.curvatureTop;
  g.curveWidth = 1.25 * st.s;
  g.markerRadius = 3.0 * st.s;
  g.markerLine = 1.0 * st.s;

  struct Tick {
    double value;
    std::string text;
    ChartTextSize size;
  };
  const auto ticksOf = [&](double top, double step) {
    std::vector<Tick> ticks;
    const int count = static_cast<int>(std::lround(top / step));
    for (int k = 0; k <= count; ++k) {
      const std::string t = TickText(k * step);
      ticks.push_back({k * step, t, measure(t, st.tick)});
    }
    return ticks;
  };
  const std::vector<Tick> wTicks = ticksOf(1.0, 0.2);
  const std::vector<Tick> lTicks = ticksOf(r.lengthTop, r.lengthStep);
  const std::vector<Tick> kTicks = ticksOf(r.curvatureTop, r.curvatureStep);
  double wAscent = 0, wDescent = 0, lWidth = 0, kWidth = 0, vAscent = 0;
  for (const Tick& t : wTicks) wAscent = std::max(wAscent, t.size.ascent), wDescent = std::max(wDescent, t.size.descent);
  for (const Tick& t : lTicks) lWidth = std::max(lWidth, t.size.advance), vAscent = std::max(vAscent, t.size.ascent);
  for (const Tick& t : kTicks) kWidth = std::max(kWidth, t.size.advance), vAscent = std::max(vAscent, t.size.ascent);
  const ChartTextSize wTitle = measure(kWTitle, st.title);
  const ChartTextSize lTitle = measure(kLengthTitle, st.title);
  const ChartTextSize kTitle = measure(kCurvatureTitle, st.title);

  // Margins wide enough for the ticks, their labels (half a label past each
  // end of an axis) and the titles, so that nothing is cut at the page's edge.
  const double gap = st.gap;
  const double left = gap + lTitle.ascent + lTitle.descent + gap + lWidth + gap + st.majorTick;
  const double right = st.majorTick + gap + kWidth + gap + kTitle.ascent + kTitle.descent + gap;
  const double bottom = st.majorTick + gap + wAscent + wDescent + gap + wTitle.ascent + wTitle.descent + gap;
  const double top = std::max(2.0 * gap, 0.5 * vAscent + gap) + topExtra;
  g.plot = {left, top, std::max(f.width - left - right, 1.0), std::max(f.height - top - bottom, 1.0)};
  const ChartBox& p = g.plot;

  const double tolerance = 0.005 * st.s;
  for (const ChartQuantity q : kDrawOrder) {
    ChartCurve curve;
    curve.quantity = q;
    curve.color = ChartColorOf(q, f.palette);
    curve.dashes = ScaledDashes(q, st.s);
    curve.runs = CurveSampler(g, q, f.strandCount, f.core, tolerance).Runs();
    g.curves.push_back(std::move(curve));
  }

  // The frame, then the ticks pointing out of it; labels beside them.
  const double lw = st.frameLine;
  g.bars.push_back({p.x - 0.5 * lw, p.y - 0.5 * lw, p.width + lw, lw});
  g.bars.push_back({p.x - 0.5 * lw, p.Bottom() - 0.5 * lw, p.width + lw, lw});
  g.bars.push_back({p.x - 0.5 * lw, p.y - 0.5 * lw, lw, p.height + lw});
  g.bars.push_back({p.Right() - 0.5 * lw, p.y - 0.5 * lw, lw, p.height + lw});
  const auto vertical = [&](double x, double length) { g.bars.push_back({x - 0.5 * lw, p.Bottom(), lw, length}); };
  for (int i = 0; i <= 10; ++i) vertical(p.x + i / 10.0 * p.width, i % 2 == 0 ? st.majorTick : st.minorTick);
  for (const Tick& t : wTicks)
    g.texts.push_back({t.text, p.x + t.value * p.width, p.Bottom() + st.majorTick + gap + wAscent,
                       ChartText::Align::Centre, false, st.tick});
  const auto valueTicks = [&](const std::vector<Tick>& ticks, double axisTop, bool onRight) {
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      const Tick& t = ticks[i];
      const double y = p.Bottom() - t.value / axisTop * p.height;
      const double x = onRight ? p.Right() : p.x - st.majorTick;
      g.bars.push_back({x, y - 0.5 * lw, st.majorTick, lw});
      if (i + 1 < ticks.size()) {
        // A minor tick halfway to the next.
        const double ym = y - 0.5 * (ticks[i + 1].value - t.value) / axisTop * p.height;
        g.bars.push_back({onRight ? p.Right() : p.x - st.minorTick, ym - 0.5 * lw, st.minorTick, lw});
      }
      const double baseline = y + 0.5 * (t.size.ascent - t.size.descent);
      if (onRight)
        g.texts.push_back({t.text, p.Right() + st.majorTick + gap, baseline, ChartText::Align::Left, false, st.tick});
      else
        g.texts.push_back({t.text, p.x - st.majorTick - gap, baseline, ChartText::Align::Right, false, st.tick});
    }
  };
  valueTicks(lTicks, r.lengthTop, false);
  valueTicks(kTicks, r.curvatureTop, true);

  const double midY = p.y + 0.5 * p.height;
  g.texts.push_back({kWTitle, p.x + 0.5 * p.width,
                     p.Bottom() + st.majorTick + gap + wAscent + wDescent + gap + wTitle.ascent,
                     ChartText::Align::Centre, false, st.title});
  g.texts.push_back({kLengthTitle, gap + lTitle.ascent, midY, ChartText::Align::Centre, true, st.title});
  g.texts.push_back({kCurvatureTitle, p.Right() + st.majorTick + gap + kWidth + gap + kTitle.ascent, midY,
                     ChartText::Align::Centre, true, st.title});

  if (!f.w) return g;
  const double w = *f.w;
  const std::vector<double> values = ChartMarkerValues(w, f.strandCount, f.core);
  const double edge = 0.5 * g.markerRadius;
  std::vector<WantedValue> wanted;
  for (int i = 0; i < 5; ++i) {
    const ChartQuantity q = kMarkerQuantities[i];
    const ChartPoint c = g.PointOf(w, values[i], q);
    const bool inside = c.y >= p.y - edge && c.y <= p.Bottom() + edge;
    if (inside) g.markers.push_back(c);
    // -R2 sits on R1: one value for the two.
    if (!f.showValues || i == 1) continue;
    std::string text = std::string(NameOf(q)) + " = " + FormatDigits(values[i], 4);
    // A value above the plot is printed at its top, pointing up.
    if (!inside) text += " \xE2\x86\x91";
    wanted.push_back({text, inside ? c : ChartPoint{c.x, p.y}, inside, measure(text, st.value)});
  }
  PlaceValues(g, st, wanted);
  return g;
}

struct LegendShape {
  double width = 0.0, height = 0.0, pad = 0.0, row = 0.0, swatch = 0.0, ascent = 0.0, descent = 0.0;
  // One size for each entry of kLegend, in the same order, so that the two can be indexed
  // together.
  std::vector<ChartTextSize> sizes;
};

struct LegendEntry {
  const char* text;
  ChartQuantity q;
};
constexpr LegendEntry kLegend[] = {{"radius R", ChartQuantity::Radius},
                                   {"pitch H", ChartQuantity::Pitch},
                                   {"length per turn Lav", ChartQuantity::AverageLength},
                                   {"curvature K (right axis)", ChartQuantity::Curvature}};

LegendShape ShapeOfLegend(const FigureStyle& st, const ChartTextMeasure& measure) {
  LegendShape l;
  double widest = 0.0;
  for (const LegendEntry& e : kLegend) {
    l.sizes.push_back(measure(e.text, st.legend));
    widest = std::max(widest, l.sizes.back().advance);
    l.ascent = std::max(l.ascent, l.sizes.back().ascent);
    l.descent = std::max(l.descent, l.sizes.back().descent);
  }
  l.pad = 4.0 * st.s;
  l.swatch = 24.0 * st.s;  // two turns of the longest dash pattern
  l.row = l.ascent + l.descent + 2.0 * st.s;
  l.width = l.pad + l.swatch + st.gap + widest + l.pad;
  l.height = 2.0 * l.pad + 4.0 * l.row - 2.0 * st.s;
  return l;
}

ChartSwatch SwatchOf(ChartQuantity q, const ChartFigure& f, const FigureStyle& st, double x, double y, double length) {
  return {{x, y}, {x + length, y}, ChartColorOf(q, f.palette), ScaledDashes(q, st.s)};
}

// The legend's entries in rows from (x, y): swatch, then text.
void PutLegendRows(ChartGeometry& g, const ChartFigure& f, const FigureStyle& st, const LegendShape& l, double x,
                   double y) {
  for (int i = 0; i < 4; ++i) {
    const double baseline = y + i * l.row + l.ascent;
    const double mid = baseline - 0.5 * (l.ascent - l.descent);
    g.legend.swatches.push_back(SwatchOf(kLegend[i].q, f, st, x, mid, l.swatch));
    g.legend.entries.push_back(
        {kLegend[i].text, x + l.swatch + st.gap, baseline, ChartText::Align::Left, false, st.legend});
  }
}

// The clearest place for a box of that size inside the plot: the least
// distance to any curve, marker and printed value, as large as it can be.
// Returns that distance and the box.
std::pair<double, ChartBox> ClearestPlace(const ChartGeometry& g, double width, double height, double inset) {
  const ChartBox& p = g.plot;
  std::pair<double, ChartBox> best{-1.0, {}};
  const double spanX = p.width - 2.0 * inset - width, spanY = p.height - 2.0 * inset - height;
  if (spanX < 0.0 || spanY < 0.0) return best;
  constexpr int kSteps = 24;
  // Top rows first, right to left: the first of equally clear places wins.
  for (int j = 0; j <= kSteps; ++j)
    for (int i = kSteps; i >= 0; --i) {
      const ChartBox box{p.x + inset + spanX * i / kSteps, p.y + inset + spanY * j / kSteps, width, height};
      double clear = std::numeric_limits<double>::infinity();
      for (const ChartCurve& c : g.curves)
        for (const auto& run : c.runs)
          for (std::size_t k = 1; k < run.size() && clear > best.first; ++k)
            clear = std::min(clear, SegmentToBox(run[k - 1], run[k], box) - 0.5 * g.curveWidth);
      for (const ChartPoint& m : g.markers)
        clear = std::min(clear, PointToBox(m.x, m.y, box) - g.markerRadius - 0.5 * g.markerLine);
      for (const ChartBox& v : g.valueBoxes) clear = std::min(clear, BoxToBox(box, v) - g.valuePad);
      for (const auto& [a, b] : g.leaders) clear = std::min(clear, SegmentToBox(a, b, box) - 0.5 * g.leaderWidth);
      if (clear > best.first) best = {clear, box};
    }
  return best;
}

}  // namespace

ChartGeometry FigureChartGeometry(const ChartFigure& f, const ChartTextMeasure& measure) {
  const FigureStyle st = StyleFor(f);
  const ChartRanges r = FigureChartRanges(f.strandCount, f.core);
  const LegendShape l = ShapeOfLegend(st, measure);

  ChartGeometry g = FigureWithoutLegend(f, st, r, measure, 0.0);
  const auto [clear, box] = ClearestPlace(g, l.width, l.height, st.gap);
  if (clear >= st.gap) {
    g.legend.frame = box;
    PutLegendRows(g, f, st, l, box.x + l.pad, box.y + l.pad);
    return g;
  }
  // No clear place inside: the entries go above the plot, as many to a row as fit.
  std::vector<std::vector<int>> rows(1);
  const double spacing = 3.0 * st.gap;
  std::vector<double> rowWidths(1, 0.0);
  const double room = std::max(f.width - 2.0 * st.gap, 1.0);
  for (int i = 0; i < 4; ++i) {
    const double entry = l.swatch + st.gap + l.sizes[static_cast<std::size_t>(i)].advance;
    if (!rows.back().empty() && rowWidths.back() + spacing + entry > room) rows.emplace_back(), rowWidths.push_back(0.0);
    rowWidths.back() += (rows.back().empty() ? 0.0 : spacing) + entry;
    rows.back().push_back(i);
  }
  g = FigureWithoutLegend(f, st, r, measure, rows.size() * l.row + st.gap);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    double x = 0.5 * (f.width - rowWidths[k]);
    const double baseline = st.gap + k * l.row + l.ascent;
    const double mid = baseline - 0.5 * (l.ascent - l.descent);
    for (const int i : rows[k]) {
      g.legend.swatches.push_back(SwatchOf(kLegend[i].q, f, st, x, mid, l.swatch));
      g.legend.entries.push_back(
          {kLegend[i].text, x + l.swatch + st.gap, baseline, ChartText::Align::Left, false, st.legend});
      x += l.swatch + st.gap + l.sizes[static_cast<std::size_t>(i)].advance + spacing;
    }
  }
  return g;
}

}  // namespace torvisk
