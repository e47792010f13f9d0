/*
 * Turns a rope's shape ratio w into radius, pitch, turn length and curvature, then into sampled
 * centre lines. For other than two strands, w is first limited to the model's range and becomes
 * the slope ratio c. A search over strand offsets then finds the smallest squared gap, whose
 * inverse square root is the radius; a single strand also weighs its curvature. A core may push
 * that radius outwards. Two strands without a core take the closed forms instead.
 * ComputeRopeParameters must run before SampleRope or RopePointCount, which read the radius and
 * pitch it leaves in the state.
 */
#include "model/strands.h"

#include "base/text_error.h"
#include "model/helix.h"
#include "model/bisection.h"
#include "model/helix_state.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace torvisk {

namespace {

constexpr int kScanIntervals = 64;

bool ValidCount(int n) { return n >= kMinStrandCount && n <= kMaxStrandCount; }

double Phase(int k, int n) { return kTwoPi * k / n; }

// g(v) = 4 sin^2((v - a) / 2) + c^2 v^2; the sine form keeps its digits where
// v - a is small, which is where the minimum sits for small w.
double Gap(double v, double a, double c2) {
  const double s = std::sin(0.5 * (v - a));
  return 4.0 * s * s + c2 * v * v;
}

// g'(v) / 2.
double Slope(double v, double a, double c2) { return std::sin(v - a) + c2 * v; }

// The root of the slope in [lo, hi], Slope(lo) <= 0 < Slope(hi).
double BisectSlope(double lo, double hi, double a, double c2) {
  // The predicate holds on the lo side of the root, where the slope is not yet above zero.
  return BisectToLimit(lo, hi, [&](double m) { return !(Slope(m, a, c2) > 0.0); });
}

// Smallest of g over [lo, hi]: both ends and every local minimum that the scan
// brackets.
void MinimiseOver(double lo, double hi, double a, double c2, int k, StrandContact& best) {
  auto consider = [&](double v) {
    const double g = Gap(v, a, c2);
    // The strict comparison keeps the earlier candidate on a tie, so the lower k wins, and a NaN
    // gap never replaces the best.
    if (g < best.gap) best = {k, v, g};
  };
  consider(lo);
  consider(hi);
  double v0 = lo;
  double f0 = Slope(v0, a, c2);
  for (int i = 1; i <= kScanIntervals; ++i) {
    // The last step takes hi itself, because lo + (hi - lo) may round to a neighbouring value.
    const double v1 = i == kScanIntervals ? hi : lo + (hi - lo) * i / kScanIntervals;
    const double f1 = Slope(v1, a, c2);
    // A slope of exactly zero at v1 does not count here but opens the next interval as f0, so a
    // root on a scan point is found once. With c = 0 the slope reaches only zero at hi = a; no
    // bracket forms and the end candidate supplies the minimum.
    if (f0 <= 0.0 && f1 > 0.0) consider(BisectSlope(v0, v1, a, c2));
    v0 = v1;
    f0 = f1;
  }
}

}  // namespace

std::vector<double> StrandPhases(int strandCount) {
  if (!ValidCount(strandCount)) throw TextError("StrandPhases: strand count outside 1..16");
  std::vector<double> a(static_cast<std::size_t>(strandCount));
  for (int k = 0; k < strandCount; ++k) a[static_cast<std::size_t>(k)] = Phase(k, strandCount);
  return a;
}

StrandContact FindStrandContact(int strandCount, double c) {
  if (!ValidCount(strandCount)) throw TextError("FindStrandContact: strand count outside 1..16");
  const double c2 = c * c;
  StrandContact best;
  best.gap = std::numeric_limits<double>::infinity();
  // Five strands search k = 1 and 2; one strand skips the loop, so only its own next turn is left.
  for (int k = 1; 2 * k <= strandCount; ++k) {
    const double a = Phase(k, strandCount);
    MinimiseOver(0.0, a, a, c2, k, best);
  }
  const StrandContact self = NextTurnContact(c);
  if (self.gap < best.gap) best = self;
  return best;
}

StrandContact NextTurnContact(double c) {
  const double c2 = c * c;
  const double lo = 1.5 * kPi;
  double v = lo;
  // At 3 pi / 2 the slope is c^2 * 3 pi / 2 - 1. When that is not negative there is no root to
  // bisect and v stays exactly at lo, which SingleStrandBounds tests for.
  if (Slope(lo, 0.0, c2) < 0.0) v = BisectSlope(lo, kTwoPi, 0.0, c2);
  return {0, v, Gap(v, 0.0, c2)};
}

namespace {

// The w the model works with: the flat end for every w at or below it.
double ModelRatio(double w) {
  if (w >= 1.0) throw TextError("WyznaczTypSkretkiNaDiagramie: dzielenie przez zero (w >= 1)");
  const double wFlat = ContactRatio(kContactHi);
  // The lower limit keeps c above zero. At c = 0 the gap straight above a neighbour would be zero
  // and the radius infinite.
  return w > wFlat ? w : wFlat;
}

// (1 - w)(1 + w) keeps its digits as w approaches 1.
double OneMinusSquare(double w) { return (1.0 - w) * (1.0 + w); }

// Needs w below 1, which ModelRatio ensures: w = 0.6 gives 0.6 / 0.8 = 0.75.
double SlopeRatioOf(double w) { return w / std::sqrt(OneMinusSquare(w)); }

StrandParameters Finish(double R, double H) {
  StrandParameters p;
  p.R1 = R;
  p.H = H;
  p.Lav = AverageLength(R, -R, H);
  p.K = Curvature(R, H);
  return p;
}

// The next turn's radius and the curvature's, (1 - w^2) / 2, at a w the model
// works with.
struct HelixBounds {
  double nextTurn = 0.0;
  double curvature = 0.0;
  double c = 0.0;
};
HelixBounds SingleStrandBounds(double w) {
  HelixBounds b;
  b.c = SlopeRatioOf(w);
  // Past c^2 = 2 / (3 pi) the range's near end is no contact with the next
  // turn, only where the search stops: the curvature binds there.
  const StrandContact next = NextTurnContact(b.c);
  // Zero makes the next turn lose to the curvature, which is positive for every w below 1.
  b.nextTurn = next.offset > 1.5 * kPi ? 1.0 / std::sqrt(next.gap) : 0.0;
  b.curvature = 0.5 * OneMinusSquare(w);
  return b;
}

StrandParameters SingleStrand(double w) {
  const HelixBounds b = SingleStrandBounds(w);
  // A tie goes to the next turn, and SingleStrandBound must use the same test to name the right
  // bound. For w = 0.6, c^2 = 0.5625 is past the limit, so nextTurn is 0, R = 0.32 and H = 0.48
  // pi, about 1.508.
  if (b.nextTurn >= b.curvature) return Finish(b.nextTurn, kTwoPi * b.c * b.nextTurn);
  // On the curvature's branch H = 2 pi c R = pi w sqrt(1 - w^2) exactly.
  return Finish(b.curvature, kPi * w * std::sqrt(OneMinusSquare(w)));
}

}  // namespace

StrandParameters ComputeStrandParameters(int strandCount, double w) {
  if (!ValidCount(strandCount)) throw TextError("ComputeStrandParameters: strand count outside 1..16");
  StrandParameters p;
  // The closed forms get w as the caller gave it, through a scratch state; ModelRatio applies only
  // to the other counts.
  if (strandCount == 2) {
    HelixState s;
    s.w = w;
    ComputeHelixParameters(s);
    p.R1 = s.R1;
    p.H = s.H;
    p.Lav = AverageLength(s.R1, s.R2, s.H);
    p.K = Curvature(s.R1, s.H);
    return p;
  }
  w = ModelRatio(w);
  if (strandCount == 1) return SingleStrand(w);
  const double c = SlopeRatioOf(w);
  const StrandContact contact = FindStrandContact(strandCount, c);
  // For six strands as w nears 1, the smallest gap tends to 4 sin^2(pi / 6) = 1, so the radius
  // tends to 1.
  p.R1 = 1.0 / std::sqrt(contact.gap);
  p.H = kTwoPi * c * p.R1;
  p.Lav = AverageLength(p.R1, -p.R1, p.H);
  p.K = Curvature(p.R1, p.H);
  return p;
}

HelixBound SingleStrandBound(double w) {
  const HelixBounds b = SingleStrandBounds(ModelRatio(w));
  return b.nextTurn >= b.curvature ? HelixBound::NextTurn : HelixBound::Curvature;
}

void CheckRopeCore(int strandCount, const RopeCore& core) {
  if (!ValidCount(strandCount)) throw TextError("ComputeCoredParameters: strand count outside 1..16");
  if (strandCount == 1) throw TextError("ComputeCoredParameters: one strand has no core");
  // Written as a negated range so that a NaN diameter is refused too.
  if (core.kind == RopeCore::Kind::Diameter && !(core.diameter > 0.0 && core.diameter <= kMaxCoreDiameter))
    throw TextError("ComputeCoredParameters: core diameter outside (0, 100]");
}

CoredParameters ComputeCoredParameters(int strandCount, double w, const RopeCore& core) {
  CoredParameters r;
  // This comes before CheckRopeCore, which refuses one strand whatever the core's kind; a single
  // strand without a core must still pass.
  if (!HasCore(core)) {
    r.p = ComputeStrandParameters(strandCount, w);
    return r;
  }
  CheckRopeCore(strandCount, core);
  r.p = ComputeStrandParameters(strandCount, w);
  if (core.kind == RopeCore::Kind::Touch) {
    // The layer's radius is the core's radius plus the strands' 0.5, hence d = 2 R - 1: R = 1
    // leaves room for a core of 1.
    r.coreDiameter = 2.0 * r.p.R1 - 1.0;
    if (!(r.coreDiameter > 0.0)) throw TextError("ComputeCoredParameters: the strands meet on the axis: no core fits");
    r.coreTouches = true;
    return r;
  }
  r.coreDiameter = core.diameter;
  const double resting = 0.5 * (1.0 + core.diameter);
  // Equality counts as touching, matching the <= in CoreTouchThreshold. With R = 1, a core of 0.5
  // rests at 0.75 and stays loose, while a core of 2 widens the layer to 1.5.
  if (resting < r.p.R1) return r;
  // The strands lie on the core: the same slope ratio at its radius.
  r.coreTouches = true;
  r.p = Finish(resting, kTwoPi * SlopeRatioOf(ModelRatio(w)) * resting);
  return r;
}

std::optional<double> CoreTouchThreshold(int strandCount, double diameter) {
  CheckRopeCore(strandCount, RopeCore{RopeCore::Kind::Diameter, diameter});
  const double resting = 0.5 * (1.0 + diameter);
  const auto binds = [&](double w) { return ComputeStrandParameters(strandCount, w).R1 <= resting; };
  const double lo = ContactRatio(kContactHi);
  const double hi = std::nextafter(1.0, 0.0);
  if (binds(lo)) return lo;
  if (!binds(hi)) return std::nullopt;
  // R falls with w: the core binds from the threshold on, which is the
  // upper end of the bracket once it cannot shrink.
  double w = BisectToLimit(lo, hi, [&](double m) { return !binds(m); });
  while (!binds(w)) w = std::nextafter(w, 1.0);
  // The upward steps end at hi at the latest, where binds was found true, so the returned w itself
  // binds.
  return w;
}

std::vector<std::vector<WK3D>> SampleRopeStrands(int strandCount, double R1, double H, double ropeLength,
                                                 std::int32_t gridDensity) {
  if (!ValidCount(strandCount)) throw TextError("SampleRopeStrands: strand count outside 1..16");
  // One strand's length per turn; AverageLength(R1, -R1, H) is it exactly.
  const double L = AverageLength(R1, -R1, H);
  // A rope length of 100 over four strands with L = 5 gives 5 turns, 25 of length for each strand.
  const double turns = ropeLength / (strandCount * L);
  const std::int32_t count = StrandPointCount(L * turns, gridDensity);
  // The points span count - 1 steps, so the first lies at height 0 and the last at H * turns; a
  // count of 1 would divide by zero.
  const double dt = kTwoPi * turns / (count - 1);
  const double dz = H * turns / (count - 1);
  std::vector<std::vector<WK3D>> strands(static_cast<std::size_t>(strandCount));
  for (int k = 0; k < strandCount; ++k) {
    std::vector<WK3D>& pts = strands[static_cast<std::size_t>(k)];
    pts.resize(static_cast<std::size_t>(count));
    // Negating the radius avoids the rounding that adding pi to the angle would bring. An odd
    // strand count never gets here.
    if (2 * k == strandCount) {
      const double r = -R1;
      for (std::int32_t i = 0; i < count; ++i) {
        const double t = i * dt;
        pts[static_cast<std::size_t>(i)] = WK3D(r * std::sin(t), r * std::cos(t), i * dz);
      }
      continue;
    }
    const double a = Phase(k, strandCount);
    for (std::int32_t i = 0; i < count; ++i) {
      const double t = k == 0 ? i * dt : i * dt + a;
      pts[static_cast<std::size_t>(i)] = WK3D(R1 * std::sin(t), R1 * std::cos(t), i * dz);
    }
  }
  return strands;
}

void ComputeRopeParameters(HelixState& s) {
  if (s.StrandCount == 2 && !HasCore(s.Core)) {
    ComputeHelixParameters(s);
    s.CoreDiameter = 0.0;
    s.CoreTouches = false;
    return;
  }
  // The results are complete before the first write, so an error thrown here leaves the state
  // unchanged.
  const CoredParameters p = ComputeCoredParameters(s.StrandCount, s.w, s.Core);
  s.R1 = p.p.R1;
  s.R2 = -p.p.R1;
  s.H = p.p.H;
  s.CoreDiameter = p.coreDiameter;
  s.CoreTouches = p.coreTouches;
}

void SampleRope(HelixState& s) {
  if (s.StrandCount == 2) {
    SampleStrands(s);
    return;
  }
  // Sampling into a local first means that a refused strand count leaves the old points in place.
  std::vector<std::vector<WK3D>> strands = SampleRopeStrands(s.StrandCount, s.R1, s.H, s.RopeLength, s.GridDensity);
  const std::int32_t count = static_cast<std::int32_t>(strands[0].size());
  s.Helix1Points.reset();
  s.Helix2Points.reset();
  s.MoreStrandPoints.clear();
  s.Helix1Points = std::make_unique<WK3D[]>(strands[0].size());
  std::copy(strands[0].begin(), strands[0].end(), s.Helix1Points.get());
  s.Helix1Count = count;
  s.Helix2Count = 0;
  if (strands.size() >= 2) {
    s.Helix2Points = std::make_unique<WK3D[]>(strands[1].size());
    std::copy(strands[1].begin(), strands[1].end(), s.Helix2Points.get());
    s.Helix2Count = count;
    // Strands 0 and 1 were copied into their own arrays; the rest are moved, so three strands
    // leave one entry here.
    s.MoreStrandPoints.assign(std::make_move_iterator(strands.begin() + 2), std::make_move_iterator(strands.end()));
  }
  ++s.PointsVersion;
}

std::int32_t RopePointCount(const HelixState& s) {
  if (s.StrandCount == 2) return FirstStrandPointCount(s);
  // SampleRopeStrands' count.
  const double L = AverageLength(s.R1, -s.R1, s.H);
  // These expressions must stay the same as SampleRopeStrands', since a different rounding could
  // change the count.
  const double turns = s.RopeLength / (s.StrandCount * L);
  return StrandPointCount(L * turns, s.GridDensity);
}

}  // namespace torvisk
