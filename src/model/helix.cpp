/*
 * Turns the shape ratio w into a radius and pitch, then into two sampled centre lines.
 * ComputeHelixParameters has to run before sampling, which reads R1, R2 and H from the same state.
 * SetSamplingInputs stores the clamped length and density, and StrandPointCount then sets how
 * finely each strand is cut.
 */
#include "model/helix.h"

#include "base/text_error.h"
#include "model/bisection.h"

#include <cmath>
#include <limits>

namespace torvisk {

// At u = 0 this is 0/0, so callers stay inside (0, pi). For u = pi/2 it gives sqrt(1/2.5708),
// about 0.624.
double ContactRatio(double u) { return std::sqrt(1.0 / (u / std::sin(u) + 1.0)); }

void FindRoot(double& result, double (*f)(double), double lo, double hi, double target) {
  double fa = f(lo) - target;
  const double fb = f(hi) - target;
  // Leaves the caller's preset in result. A zero product goes on, so a root exactly on an end is
  // still found.
  if (fa * fb > 0.0) return;
  // The root lies above a midpoint whose value has the sign of the lower end's.
  result = BisectToLimit(lo, hi, [&](double m) {
    const double fm = f(m) - target;
    if (!(fa * fm > 0.0)) return false;
    fa = fm;
    return true;
  });
}

void ComputeHelixParameters(HelixState& s) {
  const double w = s.w;
  if (w >= kRegimeThreshold) {
    s.R1 = 0.5;
    s.R2 = -0.5;
    // For w = 0.8, q is 0.36 and H is pi * 0.8 / 0.6, about 4.19.
    const double q = 1.0 - w * w;
    if (!(q > 0.0)) throw TextError("WyznaczTypSkretkiNaDiagramie: dzielenie przez zero (w >= 1)");
    s.H = kPi * w / std::sqrt(q);
    return;
  }
  // No root in the bracket: f falls, so a w below f(hi) belongs to the flat
  // end and a w above f(lo) to the steep end.
  double u = w < ContactRatio(kContactHi) ? kContactHi : kContactLo;
  FindRoot(u, ContactRatio, kContactLo, kContactHi, w);
  const double A = 2.0 * std::cos(u) + 2.0;
  // For u = pi/2, B is about 3.571, giving R1 about 0.529 and H about 2.653. As u nears 0, B nears
  // 4 and R1 meets the steep regime's 0.5.
  const double B = u * std::sin(u) + A;
  s.R1 = 1.0 / std::sqrt(B);
  s.R2 = -s.R1;
  s.H = kTwoPi * std::sqrt(std::sin(u) / (u * B));
}

double Curvature(double R1, double H) { return R1 / (R1 * R1 + 0.25 * H * H * 0.10132118364233778); }

namespace {
constexpr double kFourPiSq = 39.47841760435743;
constexpr double kInvPi = 0.3183098861837907;
}  // namespace

double AverageLength(double R1, double R2, double H) {
  const double L1 = std::sqrt(kFourPiSq * R1 * R1 + H * H);
  const double L2 = std::sqrt(kFourPiSq * R2 * R2 + H * H);
  return (L1 + L2) * 0.5;
}

// The count is odd and at least 3, so dividing by count - 1 is defined. Length 20 at density 40
// gives trunc(127.3) = 127, hence 257 points. NaN and negative lengths give 3, and oversized ones
// saturate before the cast could overflow.
std::int32_t StrandPointCount(double strandLength, std::int32_t gridDensity) {
  const double half = std::trunc(0.5 * strandLength * kInvPi * gridDensity);
  if (!(half >= 0.0)) return 3;
  if (half > (std::numeric_limits<std::int32_t>::max() - 3) / 2) return std::numeric_limits<std::int32_t>::max();
  return 2 * static_cast<std::int32_t>(half) + 3;
}

double ClampRopeLength(double ropeLength, std::int32_t gridDensity) {
  double r = ropeLength;
  if (!(r >= kMinRopeLength)) r = kMinRopeLength;  // also catches NaN
  if (r > kMaxRopeLength) r = kMaxRopeLength;
  const std::int32_t g = ClampGridDensity(gridDensity);
  // A strand is r/2 long and has about r*g/(2 pi) intervals.
  const std::int64_t byQuads = kMaxStrandQuads / g;
  const std::int64_t maxPoints = byQuads < kMaxStrandPoints ? byQuads : kMaxStrandPoints;
  // Largest strand length whose count stays at or below maxPoints, with a
  // margin of one interval for the rounding in the count.
  const double maxRope = 2.0 * (static_cast<double>(maxPoints - 5) * kPi / g);
  // At maxRope each strand's count comes to at most maxPoints - 2.
  if (r > maxRope) r = maxRope;
  return r;
}

void SampleStrands(HelixState& s) {
  const double L1 = std::sqrt(kFourPiSq * s.R1 * s.R1 + s.H * s.H);
  const double L2 = std::sqrt(kFourPiSq * s.R2 * s.R2 + s.H * s.H);
  // Both strands make the same number of turns, so S1 + S2 equals RopeLength.
  const double turns = s.RopeLength / (L1 + L2);
  const double S1 = L1 * turns;
  const double S2 = L2 * turns;
  s.Helix1Count = StrandPointCount(S1, s.GridDensity);
  s.Helix2Count = StrandPointCount(S2, s.GridDensity);

  // The old arrays are freed before the new ones are allocated, so both sets never occupy memory
  // together. Pointers taken earlier through StrandAt dangle from here on.
  s.Helix1Points.reset();
  s.Helix2Points.reset();
  s.MoreStrandPoints.clear();
  s.Helix1Points = std::make_unique<WK3D[]>(static_cast<std::size_t>(s.Helix1Count));
  s.Helix2Points = std::make_unique<WK3D[]>(static_cast<std::size_t>(s.Helix2Count));
  ++s.PointsVersion;

  const double dt1 = kTwoPi * turns / (s.Helix1Count - 1);
  const double dz1 = s.H * turns / (s.Helix1Count - 1);
  const double dt2 = kTwoPi * turns / (s.Helix2Count - 1);
  const double dz2 = s.H * turns / (s.Helix2Count - 1);
  for (std::int32_t i = 0; i < s.Helix1Count; ++i) {
    // Multiplying by the index keeps rounding from building up along the strand.
    const double t = i * dt1;
    s.Helix1Points[i] = WK3D(s.R1 * std::sin(t), s.R1 * std::cos(t), i * dz1);
  }
  for (std::int32_t j = 0; j < s.Helix2Count; ++j) {
    const double t = j * dt2;
    s.Helix2Points[j] = WK3D(s.R2 * std::sin(t), s.R2 * std::cos(t), j * dz2);
  }
}

// Repeats the arithmetic of SampleStrands, so a change to either must be made in both.
std::int32_t FirstStrandPointCount(const HelixState& s) {
  const double L1 = std::sqrt(kFourPiSq * s.R1 * s.R1 + s.H * s.H);
  const double L2 = std::sqrt(kFourPiSq * s.R2 * s.R2 + s.H * s.H);
  const double turns = s.RopeLength / (L1 + L2);
  return StrandPointCount(L1 * turns, s.GridDensity);
}

ClampReport SetSamplingInputs(HelixState& s, double ropeLength, std::int32_t gridDensity) {
  ClampReport r;
  const std::int32_t g = ClampGridDensity(gridDensity);
  const double rope = ClampRopeLength(ropeLength, g);
  r.gridDensityChanged = g != gridDensity;
  // A NaN length also reports a change, since NaN differs from everything.
  r.ropeLengthChanged = rope != ropeLength;
  s.GridDensity = g;
  s.RopeLength = rope;
  return r;
}

}  // namespace torvisk
