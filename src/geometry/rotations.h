#pragma once
// Rotation ("obrot") of a point about an axis through the origin, and
// line-plane intersection (PPrPl). obrot fixes an axis and a point and keeps
// its basis in a rotation state, so that obrotWW can turn the same point by
// any angle cheaply. The caller owns the state it passes: two sweeps with
// states of their own never disturb each other; nothing may call obrot on a
// state between an obrot and the obrotWW calls that belong to it.
#include "geometry/mz3d.h"

namespace torvisk {

// What obrot leaves for obrotWW, and what obrotX last computed.
struct RotationState {
  // Columns: unit axis u, unit direction w from the axis to the point, v = u x w.
  MZ3D bazaObrotu;
  // The point of the last completed obrot in bazaObrotu: about (b.u, |u x b|, 0).
  WK3D punktWBazie;
  // Sine and cosine of the last angle given to obrotX.
  double sinKata = 0.0;
  double cosKata = 1.0;
};

// v turned right-handed about the x axis: (x, c*y - s*z, c*z + s*y); the
// sine and cosine go into state.
WK3D obrotX(const WK3D& v, double kat, RotationState& state);
// b turned by kat about the line through the origin along a. Returns b
// unchanged, leaving state alone, when a is the zero vector or b lies on
// the axis. Any text error inside raises "obrot( WK3D, WK3D, double):
// Nieudany obrot w MZ3D" (an axis or distance below about 1.6e-162).
WK3D obrot(const WK3D& a, const WK3D& b, double kat, RotationState& state);
// The point of state's last completed obrot turned by kat from its own
// position. Before any completed obrot it returns (0, 0, 0).
WK3D obrotWW(double kat, RotationState& state);

// Where the line p + s*k meets the plane through q with normal n. Raises
// "PPrPl(WK3D,WK3D,WK3D,WK3D): brak przeciecia" when n.k is exactly 0.
WK3D PPrPl(const WK3D& k, const WK3D& p, const WK3D& n, const WK3D& q);

}  // namespace torvisk
