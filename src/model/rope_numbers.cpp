#include "model/rope_numbers.h"

#include <cmath>
#include <vector>

#include "base/text_error.h"
#include "model/helix.h"

namespace torvisk {

DerivedQuantities DeriveQuantities(int strandCount, double w, const StrandParameters& p) {
  // Every w at or below the flat end gets the parameters of the flat end
  // (ComputeStrandParameters), so the angle and packing are that rope's too.
  const double wFlat = ContactRatio(kContactHi);
  if (!(w > wFlat)) w = wFlat;
  const double h = p.H / kTwoPi;
  const double r = p.R1 + 0.5;
  DerivedQuantities d;
  d.pitchAngleDeg = std::asin(w) * 180.0 / kPi;
  d.torsion = h / (p.R1 * p.R1 + h * h);
  d.packing = strandCount / (4.0 * w * r * r);
  d.ropeDiameter = 2.0 * p.R1 + 1.0;
  d.turnsPerLength = 1.0 / p.H;
  return d;
}

RopeNumbers RopeNumbersAt(int strandCount, double w) {
  RopeNumbers row;
  row.w = w;
  row.p = ComputeStrandParameters(strandCount, w);
  row.d = DeriveQuantities(strandCount, w, row.p);
  return row;
}

std::string_view RopeQuantityName(RopeQuantity q) {
  switch (q) {
    case RopeQuantity::MinLav:
      return "min_Lav";
    case RopeQuantity::MaxK:
      return "max_K";
    case RopeQuantity::MaxTorsion:
      return "max_torsion";
    case RopeQuantity::MaxPacking:
      return "max_packing";
  }
  return "";
}

std::optional<RopeQuantity> RopeQuantityFromName(std::string_view name) {
  for (RopeQuantity q : kRopeQuantities)
    if (RopeQuantityName(q) == name) return q;
  return std::nullopt;
}

double RadiusSlope(double R, double c, double v) { return -R * R * R * c * v * v; }

namespace {

// The touching rope whose contact with the neighbour lies at offset v.
struct OffsetRope {
  double v = 0.0;
  double c = 0.0;
  double c2 = 0.0;
  double oneMinusC2 = 0.0;  // 1 - c^2, kept apart for its digits as v -> 0 with two strands
  double R = 0.0;
};

OffsetRope RopeAtOffset(int n, double v) {
  const double a = kTwoPi / n;
  // sin(a - v) and sin((a - v) / 2). For two strands a is pi, whose rounding
  // would swamp sin(pi - v) = sin v as v -> 0.
  const double sx = n == 2 ? std::sin(v) : std::sin(a - v);
  const double sh = n == 2 ? std::cos(0.5 * v) : std::sin(0.5 * (a - v));
  OffsetRope r;
  r.v = v;
  r.c2 = sx / v;
  r.c = std::sqrt(r.c2);
  r.oneMinusC2 = (v - sx) / v;
  r.R = 1.0 / std::sqrt(4.0 * sh * sh + r.c2 * v * v);
  return r;
}

double RatioAtOffset(const OffsetRope& r) { return std::sqrt(r.c2 / (1.0 + r.c2)); }

// d ln Q / dc of the quantity to make largest (1 / Lav for the least Lav):
// its own dependence on c, plus that through R.
double Slope(RopeQuantity q, const OffsetRope& r) {
  const double dR = RadiusSlope(r.R, r.c, r.v);
  const double root = r.c / (1.0 + r.c2);  // d ln sqrt(1 + c^2) / dc
  switch (q) {
    case RopeQuantity::MinLav:  // Lav = 2 pi R sqrt(1 + c^2)
      return -(dR / r.R + root);
    case RopeQuantity::MaxK:  // K = 1 / (R (1 + c^2))
      return -dR / r.R - 2.0 * root;
    case RopeQuantity::MaxTorsion:  // torsion = c / (R (1 + c^2))
      return r.oneMinusC2 / (r.c * (1.0 + r.c2)) - dR / r.R;
    case RopeQuantity::MaxPacking:  // packing = n sqrt(1 + c^2) / (4 c (R + 1/2)^2)
      return -1.0 / (r.c * (1.0 + r.c2)) - 2.0 * dR / (r.R + 0.5);
  }
  return 0.0;
}

// The quantity itself, larger is better.
double Merit(RopeQuantity q, const RopeNumbers& row) {
  switch (q) {
    case RopeQuantity::MinLav:
      return -row.p.Lav;
    case RopeQuantity::MaxK:
      return row.p.K;
    case RopeQuantity::MaxTorsion:
      return row.d.torsion;
    case RopeQuantity::MaxPacking:
      return row.d.packing;
  }
  return 0.0;
}

// Halves [lo, hi], slope(lo) <= 0 < slope(hi), until the midpoint stops moving.
double BisectOffset(RopeQuantity q, int n, double lo, double hi) {
  double m = lo;
  for (;;) {
    const double p = m;
    m = (lo + hi) * 0.5;
    if (Slope(q, RopeAtOffset(n, m)) > 0.0)
      hi = m;
    else
      lo = m;
    if (m == p) break;
  }
  return (lo + hi) * 0.5;
}

constexpr int kScanIntervals = 512;
constexpr int kTailHalvings = 40;

}  // namespace

std::optional<RopeNumbers> SpecialRope(RopeQuantity q, int strandCount) {
  if (strandCount < kMinStrandCount || strandCount > kMaxStrandCount)
    throw TextError("SpecialRope: strand count outside 2..8");
  const int n = strandCount;
  const double a = kTwoPi / n;
  // Offsets from near 0 (c large: w near 1, or the threshold for two strands)
  // to near a (w near 0): halvings towards 0 first, then even steps.
  std::vector<double> offsets;
  for (int k = kTailHalvings; k > 9; --k) offsets.push_back(std::ldexp(a, -k));
  for (int i = 1; i < kScanIntervals; ++i) offsets.push_back(a * i / kScanIntervals);
  std::vector<double> slopes;
  slopes.reserve(offsets.size());
  for (double v : offsets) slopes.push_back(Slope(q, RopeAtOffset(n, v)));

  // Beyond an optimum (smaller offsets, larger c) the quantity falls as c
  // rises, before it it rises: an interior optimum is where the slope turns
  // from <= 0 to > 0 as the offset grows.
  std::optional<RopeNumbers> best;
  for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
    if (!(slopes[i] <= 0.0 && slopes[i + 1] > 0.0)) continue;
    const OffsetRope r = RopeAtOffset(n, BisectOffset(q, n, offsets[i], offsets[i + 1]));
    RopeNumbers row = RopeNumbersAt(n, RatioAtOffset(r));
    if (!best || Merit(q, row) > Merit(q, *best)) best = row;
  }
  if (best) return best;
  // Still rising as contact reaches the axis: two strands have it largest
  // where the regime changes, since it falls beyond (rope_numbers.h).
  if (n == 2 && slopes.front() > 0.0) return RopeNumbersAt(n, kRegimeThreshold);
  return std::nullopt;
}

}  // namespace torvisk
