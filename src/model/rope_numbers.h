#pragma once
// The numbers ropes are compared by beyond R, H, Lav and K: the pitch angle,
// the torsion, the packing fraction, the rope's diameter and its turns per
// length; and the special ropes, where one of them is at its best. Values in,
// values out: nothing here keeps state, so any caller (the commands, the
// window, a script binding) gets the same doubles for the same arguments.
//
// Definitions, for a rope of n strands at shape ratio w with radius R = R1
// and pitch H, h = H / (2 pi):
//   pitch angle      asin(w), in degrees: the strand against the plane across
//                    the axis (the rope maker's lay angle is 90 minus it);
//   torsion          h / (R^2 + h^2), of every strand's centre line;
//   packing          n / (4 w (R + 1/2)^2): the share of the enclosing
//                    cylinder (radius R + 1/2) that the n tubes fill, each
//                    tube 1/w long per unit of axis;
//   rope diameter    2 R + 1;
//   turns per length 1 / H, turns of the rope per unit length of its axis.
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
};

// The derived quantities of the rope p of strandCount strands at w, p as
// ComputeStrandParameters gives it. At and below the flat end of w (about
// 0.000564) the parameters are those of the flat end, and so is the w used
// here.
DerivedQuantities DeriveQuantities(int strandCount, double w, const StrandParameters& p);

// One row of `torvisk params --derived`, without the sampling columns.
struct RopeNumbers {
  double w = 0.0;
  StrandParameters p;
  DerivedQuantities d;
};
// Raises as ComputeStrandParameters does.
RopeNumbers RopeNumbersAt(int strandCount, double w);

enum class RopeQuantity { MinLav, MaxK, MaxTorsion, MaxPacking };
inline constexpr RopeQuantity kRopeQuantities[] = {RopeQuantity::MinLav, RopeQuantity::MaxK, RopeQuantity::MaxTorsion,
                                                   RopeQuantity::MaxPacking};
// "min_Lav", "max_K", "max_torsion", "max_packing".
std::string_view RopeQuantityName(RopeQuantity q);
std::optional<RopeQuantity> RopeQuantityFromName(std::string_view name);

// The rope of strandCount strands where q is at its optimum over 0 < w < 1,
// as RopeNumbersAt gives it at the optimum's w; nothing when q has none
// there (the packing of 6 strands and more rises all the way to w -> 1).
// Raises TextError "SpecialRope: strand count outside 2..8".
std::optional<RopeNumbers> SpecialRope(RopeQuantity q, int strandCount);

// dR/dc along the touching ropes at the neighbour's contact offset v (the
// envelope of the inner minimum, above).
double RadiusSlope(double R, double c, double v);

}  // namespace torvisk
