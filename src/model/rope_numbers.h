#pragma once
// The numbers ropes are compared by beyond R, H, Lav and K: the pitch angle,
// the torsion, the packing fraction, the rope's diameter and its turns per
// length; and the special ropes, where one of them is at its best. Values in,
// values out: nothing here keeps state, so any caller (the commands, the
// window, a script binding) gets the same doubles for the same arguments.
//
// Definitions, for a rope of n strands at shape ratio w with radius R = R1
// and pitch H, h = H / (2 pi), and a core of diameter d (0 for none):
//   pitch angle      asin(w), in degrees: the strand against the plane across
//                    the axis (the rope maker's lay angle is 90 minus it);
//   torsion          h / (R^2 + h^2), of every strand's centre line;
//   packing          n / (4 w (R + 1/2)^2): the share of the enclosing
//                    cylinder (radius R + 1/2) that the n tubes fill, each
//                    tube 1/w long per unit of axis; with a core
//                    (n / w + d^2) / (4 (R + 1/2)^2);
//   rope diameter    2 R + 1;
//   turns per length 1 / H, turns of the rope per unit length of its axis;
//   twist per turn   torsion Lav / (2 pi) = H / Lav: the turns of a strand's
//                    Frenet frame about its centre line over one turn, w;
//   writhe per turn  1 - H / Lav, Fuller's writhe of one turn about the
//                    rope's axis, 1 - w: with the twist one link a turn.
//
// The special ropes. With c = h / R = w / sqrt(1 - w^2), which rises with w,
// every quantity is a function of c and R(c). Along the touching ropes the
// binding contact is the neighbour's (strands.h): R = 1 / sqrt(m) with
// m(c) = min over v of g(v; c), g = 4 sin^2((v - a) / 2) + c^2 v^2, a = 2 pi / n.
// The minimiser v moves with c, but g is stationary in v there, so
// dm/dc = dg/dc = 2 c v^2 (the envelope of the inner minimum) and
//   dR/dc = -R^3 c v^2.
// A quantity Q(c, R) is stationary where d ln Q / dc = d_c ln Q + d_R ln Q dR/dc
// is 0. The contact condition g'(v) = 0, sin(v - a) + c^2 v = 0, gives
// c^2 = sin(a - v) / v, falling strictly from its value at v -> 0 (infinite,
// or 1 for two strands) to 0 at v = a; so the touching ropes are the offsets
// 0 < v < a, and the stationary condition is one equation in v, bisected to
// the limit of double precision. Each side of it is a sum of terms of order
// one, so the root, and with it w, comes out within a few units of the last
// place; the row is then the ordinary parameters at that w.
//
// Two strands have a second regime: from w = 1/sqrt(2) (c = 1) on, contact
// leaves the offset and lies straight across the axis, R = 1/2. There every
// quantity below falls as c rises (Lav = pi sqrt(1 + c^2) rises; K =
// 2 / (1 + c^2), the torsion 2 c / (1 + c^2) for c > 1 and the packing
// n sqrt(1 + c^2) / (4 c) fall), so an optimum lies below the threshold or
// on it. It lies on it when the quantity still rises as v -> 0: the torsion's
// slope goes to 0 from above there and is negative beyond, so the torsion of
// two strands is largest exactly at w = 1/sqrt(2), where it is 1.
//
// One strand is the neighbour formula with a = 2 pi (its next turn, offsets
// v* in (pi, 2 pi), c^2 = -sin v / v) up to the optimal helix; beyond it the
// curvature binds, R = (1 - w^2) / 2, where K = 2, Lav = pi sqrt(1 - w^2)
// falls to 0, the torsion 2 c grows without bound and the packing
// 1 / (w (2 - w^2)^2) rises to 1 as w -> 1. So none of the four has an
// optimum (K a plateau); the two helices the literature names take their
// place: the optimal helix, where both bounds bind (bisected in w on which
// binds), and the close-packed helix, the packing's local maximum where the
// next turn binds (bisected on its slope as above).
//
// A core of diameter d binds from its threshold w_t on (strands.h), where
// R = (1 + d) / 2 is constant: Lav rises and K and the packing fall with c,
// and the torsion c / (R (1 + c^2)) is largest at c = 1. So the optimum is
// the best of the strands' own below w_t, the corner w_t itself and, for
// the torsion, w = 1/sqrt(2) if w_t lies below it; each exists, so a bound
// core always gives a row. The packing counts the core, which adds
// -1 / (c (1 + c^2)) (d^2 w / n) / (1 + d^2 w / n) to its slope, or for the
// touching core (d = 2 R - 1) its own term in dR/dc; its other quantities
// are the strands' (for two strands only below w = 1/sqrt(2), where a
// touching core exists).
#include <optional>
#include <string_view>

#include "model/strands.h"

namespace torvisk {

struct DerivedQuantities {
  double pitchAngleDeg = 0.0;
  double torsion = 0.0;
  double packing = 0.0;
  double ropeDiameter = 0.0;
  double turnsPerLength = 0.0;
  double twistPerTurn = 0.0;
  double writhePerTurn = 0.0;
};

// The derived quantities of the rope p of strandCount strands at w, p as
// ComputeStrandParameters gives it, with a core of coreDiameter (0: none).
// At and below the flat end of w (about 0.000564) the parameters are those
// of the flat end, and so is the w used here.
DerivedQuantities DeriveQuantities(int strandCount, double w, const StrandParameters& p, double coreDiameter = 0.0);

// One row of `torvisk params --derived`, without the sampling columns.
struct RopeNumbers {
  double w = 0.0;
  StrandParameters p;
  DerivedQuantities d;
  double coreDiameter = 0.0;
  bool coreTouches = false;
};
// Raises as ComputeCoredParameters does.
RopeNumbers RopeNumbersAt(int strandCount, double w, const RopeCore& core = {});

enum class RopeQuantity { MinLav, MaxK, MaxTorsion, MaxPacking };
inline constexpr RopeQuantity kRopeQuantities[] = {RopeQuantity::MinLav, RopeQuantity::MaxK, RopeQuantity::MaxTorsion,
                                                   RopeQuantity::MaxPacking};
// "min_Lav", "max_K", "max_torsion", "max_packing".
std::string_view RopeQuantityName(RopeQuantity q);
std::optional<RopeQuantity> RopeQuantityFromName(std::string_view name);

// The rope of strandCount strands (and core) where q is at its optimum over
// 0 < w < 1, as RopeNumbersAt gives it at the optimum's w; nothing when q
// has none there (the packing of 6 strands and more rises all the way to
// w -> 1; one strand has none of the four). Raises TextError
// "SpecialRope: strand count outside 1..16", or as ComputeCoredParameters
// does for the core.
std::optional<RopeNumbers> SpecialRope(RopeQuantity q, int strandCount, const RopeCore& core = {});
// Why SpecialRope has no row for q, worded to follow "no max_K row: ".
std::string_view NoSpecialRopeReason(RopeQuantity q, int strandCount);

// The two single helices the literature names in place of those optima.
enum class SpecialHelix { Optimal, ClosePacked };
inline constexpr SpecialHelix kSpecialHelices[] = {SpecialHelix::Optimal, SpecialHelix::ClosePacked};
// "optimal_helix", "close_packed_helix".
std::string_view SpecialHelixName(SpecialHelix h);
// The one-strand rope of the helix: the optimal helix (both bounds bind:
// w = 0.37123..., pitch over radius 2.512...) or the close-packed helix
// (w = 0.31184..., packing 0.78397...), w to the limit of double precision.
RopeNumbers SingleStrandHelix(SpecialHelix h);

// dR/dc along the touching ropes at the neighbour's contact offset v (the
// envelope of the inner minimum, above).
double RadiusSlope(double R, double c, double v);

}  // namespace torvisk
