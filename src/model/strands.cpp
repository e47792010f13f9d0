/*
 * Finds how far from a common axis equal strands must lie to just touch, and samples their centre
 * lines. ComputeStrandParameters turns w into c, FindStrandContact seeks the smallest gap at that
 * c, and radius and pitch follow from the gap. ComputeRopeParameters must run before SampleRope on
 * the same HelixState, because sampling reads the R1 and H it stores. Two-strand ropes go to the
 * helix routines instead of the general search.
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
  return BisectToLimit(lo, hi, [&](double m) { return !(Slope(m, a, c2) > 0.0); });
}

// Smallest of g over [lo, hi]: both ends and every local minimum that the scan
// brackets.
void MinimiseOver(double lo, double hi, double a, double c2, int k, StrandContact& best) {
  // The strict comparison keeps the earlier candidate on a tie. As best carries over from one
  // strand to the next and k rises, the lower k then wins.
  auto consider = [&](double v) {
    const double g = Gap(v, a, c2);
    if (g < best.gap) best = {k, v, g};
  };
  consider(lo);
  consider(hi);
  double v0 = lo;
  double f0 = Slope(v0, a, c2);
  for (int i = 1; i <= kScanIntervals; ++i) {
    // The last node is hi itself, because the interpolated value could round to a slightly
    // different number.
    const double v1 = i == kScanIntervals ? hi : lo + (hi - lo) * i / kScanIntervals;
    const double f1 = Slope(v1, a, c2);
    // A minimum is where the slope turns from falling to rising. A slope of exactly zero at a node
    // counts as falling, so that root is picked up by the interval starting there.
    if (f0 <= 0.0 && f1 > 0.0) consider(BisectSlope(v0, v1, a, c2));
    v0 = v1;
    f0 = f1;
  }
}

}  // namespace

std::vector<double> StrandPhases(int strandCount) {
  if (!ValidCount(strandCount)) throw TextError("StrandPhases: strand count outside 2..8");
  std::vector<double> a(static_cast<std::size_t>(strandCount));
  for (int k = 0; k < strandCount; ++k) a[static_cast<std::size_t>(k)] = Phase(k, strandCount);
  return a;
}

StrandContact FindStrandContact(int strandCount, double c) {
  if (!ValidCount(strandCount)) throw TextError("FindStrandContact: strand count outside 2..8");
  const double c2 = c * c;
  StrandContact best;
  best.gap = std::numeric_limits<double>::infinity();
  // Five strands need k = 1 and 2 only, since 4 and 3 mirror them.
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
  // The slope at 3 pi / 2 is c^2 * 3 pi / 2 - 1. At c = 0.1 it is about -0.95 and the root is
  // bisected; at c = 1 it is about 3.71, so v stays at the near end with a gap of about 24.2.
  if (Slope(lo, 0.0, c2) < 0.0) v = BisectSlope(lo, kTwoPi, 0.0, c2);
  return {0, v, Gap(v, 0.0, c2)};
}

StrandParameters ComputeStrandParameters(int strandCount, double w) {
  if (!ValidCount(strandCount)) throw TextError("ComputeStrandParameters: strand count outside 2..8");
  StrandParameters p;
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
  if (w >= 1.0) throw TextError("WyznaczTypSkretkiNaDiagramie: dzielenie przez zero (w >= 1)");
  const double wFlat = ContactRatio(kContactHi);
  // Without this floor, w = 0 would give c = 0 and a gap of 0 at v = a, hence an infinite radius.
  if (!(w > wFlat)) w = wFlat;
  // (1 - w)(1 + w) keeps its digits as w approaches 1.
  const double c = w / std::sqrt((1.0 - w) * (1.0 + w));
  const StrandContact contact = FindStrandContact(strandCount, c);
  // For four strands at c = 1 the neighbour's gap is about 1.199 at v = 0.739, against 4 for the
  // opposite strand, so R1 is about 0.913 and H about 5.74.
  p.R1 = 1.0 / std::sqrt(contact.gap);
  p.H = kTwoPi * c * p.R1;
  p.Lav = AverageLength(p.R1, -p.R1, p.H);
  p.K = Curvature(p.R1, p.H);
  return p;
}

std::vector<std::vector<WK3D>> SampleRopeStrands(int strandCount, double R1, double H, double ropeLength,
                                                 std::int32_t gridDensity) {
  if (!ValidCount(strandCount)) throw TextError("SampleRopeStrands: strand count outside 2..8");
  // One strand's length per turn; AverageLength(R1, -R1, H) is it exactly.
  const double L = AverageLength(R1, -R1, H);
  // Each strand gets an equal share of the rope length, so doubling the strand count at the same L
  // halves the turns.
  const double turns = ropeLength / (strandCount * L);
  const std::int32_t count = StrandPointCount(L * turns, gridDensity);
  // The points span count - 1 steps, which puts the last one at the full angle and height; count
  // must therefore exceed 1.
  const double dt = kTwoPi * turns / (count - 1);
  const double dz = H * turns / (count - 1);
  std::vector<std::vector<WK3D>> strands(static_cast<std::size_t>(strandCount));
  for (int k = 0; k < strandCount; ++k) {
    std::vector<WK3D>& pts = strands[static_cast<std::size_t>(k)];
    pts.resize(static_cast<std::size_t>(count));
    // Negating the radius avoids the rounding that adding pi to the angle would bring.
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
  if (s.StrandCount == 2) {
    ComputeHelixParameters(s);
    return;
  }
  // The results go to a local first, so an error for w or the strand count leaves s unchanged.
  const StrandParameters p = ComputeStrandParameters(s.StrandCount, s.w);
  s.R1 = p.R1;
  s.R2 = -p.R1;
  s.H = p.H;
}

void SampleRope(HelixState& s) {
  if (s.StrandCount == 2) {
    SampleStrands(s);
    return;
  }
  // Sampling comes before the old points are released, so a throw from it leaves s as it was.
  std::vector<std::vector<WK3D>> strands = SampleRopeStrands(s.StrandCount, s.R1, s.H, s.RopeLength, s.GridDensity);
  const std::int32_t count = static_cast<std::int32_t>(strands[0].size());
  s.Helix1Points.reset();
  s.Helix2Points.reset();
  s.MoreStrandPoints.clear();
  s.Helix1Points = std::make_unique<WK3D[]>(strands[0].size());
  s.Helix2Points = std::make_unique<WK3D[]>(strands[1].size());
  std::copy(strands[0].begin(), strands[0].end(), s.Helix1Points.get());
  std::copy(strands[1].begin(), strands[1].end(), s.Helix2Points.get());
  s.Helix1Count = count;
  s.Helix2Count = count;
  // The first two strands were copied into their own arrays above; the rest are moved, which hands
  // over their buffers without copying points.
  s.MoreStrandPoints.assign(std::make_move_iterator(strands.begin() + 2), std::make_move_iterator(strands.end()));
  ++s.PointsVersion;
}

// For more than two strands this repeats the arithmetic of SampleRopeStrands in the same order, so
// that rounding cannot make the counts differ. A change to either must be made in both.
std::int32_t RopePointCount(const HelixState& s) {
  if (s.StrandCount == 2) return FirstStrandPointCount(s);
  // SampleRopeStrands' count.
  const double L = AverageLength(s.R1, -s.R1, s.H);
  const double turns = s.RopeLength / (s.StrandCount * L);
  return StrandPointCount(L * turns, s.GridDensity);
}

}  // namespace torvisk
