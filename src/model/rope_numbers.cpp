#include "model/rope_numbers.h"

#include <cmath>
#include <vector>

#include "base/text_error.h"
#include "model/bisection.h"
#include "model/helix.h"

namespace torvisk {

DerivedQuantities DeriveQuantities(int strandCount, double w, const StrandParameters& p, double coreDiameter) {
  // Every w at or below the flat end gets the parameters of the flat end
  // (ComputeStrandParameters), so the angle and packing are that rope's too.
  const double wFlat = ContactRatio(kContactHi);
  if (!(w > wFlat)) w = wFlat;
  const double h = p.H / kTwoPi;
  const double r = p.R1 + 0.5;
  DerivedQuantities d;
  d.pitchAngleDeg = std::asin(w) * 180.0 / kPi;
  d.torsion = h / (p.R1 * p.R1 + h * h);
  d.packing = coreDiameter > 0.0 ? (strandCount / w + coreDiameter * coreDiameter) / (4.0 * r * r)
                                 : strandCount / (4.0 * w * r * r);
  d.ropeDiameter = 2.0 * p.R1 + 1.0;
  d.turnsPerLength = 1.0 / p.H;
  // torsion Lav / (2 pi) = h / sqrt(R^2 + h^2) = H / Lav is w itself, and
  // Fuller's 1 - H / Lav is 1 - w: taken from w, so that neither carries the
  // rounding of R and H (nor loses its digits as w -> 1).
  d.twistPerTurn = w;
  d.writhePerTurn = 1.0 - w;
  return d;
}

RopeNumbers RopeNumbersAt(int strandCount, double w, const RopeCore& core) {
  RopeNumbers row;
  row.w = w;
  const CoredParameters c = ComputeCoredParameters(strandCount, w, core);
  row.p = c.p;
  row.coreDiameter = c.coreDiameter;
  row.coreTouches = c.coreTouches;
  row.d = DeriveQuantities(strandCount, w, row.p, row.coreDiameter);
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

// The touching rope whose contact with the neighbour lies at offset v (one
// strand: with its own next turn, the neighbour a = 2 pi on).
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
  // would swamp sin(pi - v) = sin v as v -> 0; for one, 2 pi's would swamp
  // sin(2 pi - v) = -sin v as v -> 2 pi.
  const double sx = n == 2 ? std::sin(v) : n == 1 ? -std::sin(v) : std::sin(a - v);
  const double sh = n == 2 ? std::cos(0.5 * v) : n == 1 ? std::sin(0.5 * v) : std::sin(0.5 * (a - v));
  OffsetRope r;
  r.v = v;
  r.c2 = sx / v;
  r.c = std::sqrt(r.c2);
  r.oneMinusC2 = (v - sx) / v;
  r.R = 1.0 / std::sqrt(4.0 * sh * sh + r.c2 * v * v);
  return r;
}

double RatioAtOffset(const OffsetRope& r) { return std::sqrt(r.c2 / (1.0 + r.c2)); }

// What the packing counts besides the strands.
struct PackedCore {
  RopeCore::Kind kind = RopeCore::Kind::NoCore;
  double diameter = 0.0;  // for Diameter
};

// d ln Q / dc of the quantity to make largest (1 / Lav for the least Lav):
// its own dependence on c, plus that through R.
double Slope(RopeQuantity q, const OffsetRope& r, int n, const PackedCore& core) {
  const double dR = RadiusSlope(r.R, r.c, r.v);
  const double root = r.c / (1.0 + r.c2);  // d ln sqrt(1 + c^2) / dc
  switch (q) {
    case RopeQuantity::MinLav:  // Lav = 2 pi R sqrt(1 + c^2)
      return -(dR / r.R + root);
    case RopeQuantity::MaxK:  // K = 1 / (R (1 + c^2))
      return -dR / r.R - 2.0 * root;
    case RopeQuantity::MaxTorsion:  // torsion = c / (R (1 + c^2))
      return r.oneMinusC2 / (r.c * (1.0 + r.c2)) - dR / r.R;
    case RopeQuantity::MaxPacking: {
      // packing = (n sqrt(1 + c^2) / c + d^2) / (4 (R + 1/2)^2)
      const double own = -1.0 / (r.c * (1.0 + r.c2));  // d ln (n / w) / dc
      if (core.kind == RopeCore::Kind::NoCore) return own - 2.0 * dR / (r.R + 0.5);
      const double strands = n * std::sqrt(1.0 + r.c2) / r.c;  // n / w
      const double d = core.kind == RopeCore::Kind::Touch ? 2.0 * r.R - 1.0 : core.diameter;
      const double dd = core.kind == RopeCore::Kind::Touch ? 4.0 * d * dR : 0.0;  // d(d^2) / dc
      return (own * strands + dd) / (strands + d * d) - 2.0 * dR / (r.R + 0.5);
    }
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

constexpr int kScanIntervals = 512;
constexpr int kTailHalvings = 40;

// The interior optima of q along the touching ropes of n strands: where the
// slope turns from <= 0 to > 0 as the offset grows over offsets (c falls),
// each bisected to the limit of double precision. The slope at the first
// offset goes to first when asked.
std::vector<OffsetRope> InteriorOptima(RopeQuantity q, int n, const PackedCore& core, const std::vector<double>& offsets,
                                       double* first = nullptr) {
  std::vector<double> slopes;
  slopes.reserve(offsets.size());
  for (double v : offsets) slopes.push_back(Slope(q, RopeAtOffset(n, v), n, core));
  if (first) *first = slopes.front();
  std::vector<OffsetRope> found;
  for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
    if (!(slopes[i] <= 0.0 && slopes[i + 1] > 0.0)) continue;
    const double v = BisectToLimit(offsets[i], offsets[i + 1],
                                   [&](double m) { return !(Slope(q, RopeAtOffset(n, m), n, core) > 0.0); });
    found.push_back(RopeAtOffset(n, v));
  }
  return found;
}

// Offsets of the neighbour from near 0 (c large: w near 1, or the threshold
// for two strands) to near a (w near 0): halvings towards 0 first, then even
// steps.
std::vector<double> NeighbourOffsets(int n) {
  const double a = kTwoPi / n;
  std::vector<double> offsets;
  for (int k = kTailHalvings; k > 9; --k) offsets.push_back(std::ldexp(a, -k));
  for (int i = 1; i < kScanIntervals; ++i) offsets.push_back(a * i / kScanIntervals);
  return offsets;
}

// Keeps the better of best and the rope at w.
void Consider(RopeQuantity q, int n, double w, const RopeCore& core, std::optional<RopeNumbers>& best) {
  RopeNumbers row = RopeNumbersAt(n, w, core);
  if (!best || Merit(q, row) > Merit(q, *best)) best = row;
}

// The optimal helix's w: the next turn binds below it, the curvature above.
double OptimalHelixRatio() {
  // At c^2 = 2 / (3 pi) the next turn's range has lost its root: the
  // curvature binds there (strands.h).
  const double hi = std::sqrt(2.0 / (3.0 * kPi + 2.0));
  return BisectToLimit(ContactRatio(kContactHi), hi,
                       [](double m) { return SingleStrandBound(m) == HelixBound::NextTurn; });
}

}  // namespace

std::optional<RopeNumbers> SpecialRope(RopeQuantity q, int strandCount, const RopeCore& core) {
  if (strandCount < kMinStrandCount || strandCount > kMaxStrandCount)
    throw TextError("SpecialRope: strand count outside 1..16");
  const int n = strandCount;
  if (HasCore(core)) CheckRopeCore(n, core);
  if (n == 1) return std::nullopt;
  const PackedCore packed{core.kind, core.diameter};
  // A bound core's threshold: the strands' own optima count below it only.
  std::optional<double> threshold;
  if (core.kind == RopeCore::Kind::Diameter) threshold = CoreTouchThreshold(n, core.diameter);
  // A touching core exists below w = 1/sqrt(2) only for two strands.
  const double wLimit = threshold ? *threshold : (core.kind == RopeCore::Kind::Touch && n == 2 ? kRegimeThreshold : 1.0);

  // Beyond an optimum (smaller offsets, larger c) the quantity falls as c
  // rises, before it it rises: an interior optimum is where the slope turns
  // from <= 0 to > 0 as the offset grows.
  double first = 0.0;
  std::optional<RopeNumbers> best;
  for (const OffsetRope& r : InteriorOptima(q, n, packed, NeighbourOffsets(n), &first)) {
    const double w = RatioAtOffset(r);
    if (w < wLimit) Consider(q, n, w, core, best);
  }
  if (threshold) {
    // On the core the radius is fixed: only the corner and the torsion's top.
    Consider(q, n, *threshold, core, best);
    if (q == RopeQuantity::MaxTorsion && *threshold < kRegimeThreshold) Consider(q, n, kRegimeThreshold, core, best);
    return best;
  }
  if (best) return best;
  // Still rising as contact reaches the axis: two strands have it largest
  // where the regime changes, since it falls beyond (rope_numbers.h).
  if (n == 2 && !HasCore(core) && first > 0.0) return RopeNumbersAt(n, kRegimeThreshold);
  return std::nullopt;
}

std::string_view NoSpecialRopeReason(RopeQuantity q, int strandCount) {
  if (strandCount != 1) return "it has no optimum for 0 < w < 1";
  switch (q) {
    case RopeQuantity::MinLav:
      return "it has no optimum for 0 < w < 1: Lav falls to 0 as the tube straightens (w -> 1)";
    case RopeQuantity::MaxK:
      return "K reaches its bound 2 at the optimal helix and keeps it for every larger w: a plateau, not one rope";
    case RopeQuantity::MaxTorsion:
      return "it has no optimum for 0 < w < 1: the torsion grows without bound as the tube straightens (w -> 1)";
    case RopeQuantity::MaxPacking:
      return "it has no optimum for 0 < w < 1: the packing rises towards 1 as the tube straightens (w -> 1); "
             "close_packed_helix is its local maximum";
  }
  return "";
}

std::string_view SpecialHelixName(SpecialHelix h) {
  return h == SpecialHelix::Optimal ? "optimal_helix" : "close_packed_helix";
}

RopeNumbers SingleStrandHelix(SpecialHelix h) {
  const double wOptimal = OptimalHelixRatio();
  if (h == SpecialHelix::Optimal) return RopeNumbersAt(1, wOptimal);
  // The packing's local maximum lies where the next turn binds: offsets
  // from the optimal helix's (c largest) to 2 pi (c -> 0).
  const double from = NextTurnContact(wOptimal / std::sqrt((1.0 - wOptimal) * (1.0 + wOptimal))).offset;
  std::vector<double> offsets;
  for (int i = 0; i < kScanIntervals; ++i) offsets.push_back(from + (kTwoPi - from) * i / kScanIntervals);
  std::optional<RopeNumbers> best;
  for (const OffsetRope& r : InteriorOptima(RopeQuantity::MaxPacking, 1, {}, offsets))
    Consider(RopeQuantity::MaxPacking, 1, RatioAtOffset(r), {}, best);
  if (!best) throw TextError("SingleStrandHelix: the packing has no top where the next turn binds");
  return *best;
}

}  // namespace torvisk
