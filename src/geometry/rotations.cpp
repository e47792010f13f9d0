/*
 * Turns points about an axis through the origin and meets lines with planes. obrot builds a basis
 * whose first column is the unit axis, which reduces the turn to obrotX's rotation about x. It
 * leaves the basis and the point in the caller's state, where obrotWW reads them for further
 * angles.
 */
#include "geometry/rotations.h"

namespace torvisk {

WK3D obrotX(const WK3D& v, double kat, RotationState& state) {
  state.sinKata = std::sin(kat);
  state.cosKata = std::cos(kat);
  return WK3D(v.x, state.cosKata * v.y - state.sinKata * v.z, state.cosKata * v.z + state.sinKata * v.y);
}

WK3D obrot(const WK3D& a, const WK3D& b, double kat, RotationState& state) {
  try {
    if (operator==(a, WK3D())) return b;
    const WK3D u = wersor(a);
    const WK3D c = iloczynWektorowy(u, b);
    if (operator==(c, WK3D())) return b;
    const WK3D v = wersor(c);
    const WK3D w = iloczynWektorowy(v, u);
    state.bazaObrotu = zKolumn(u, w, v);
    const MZ3D B = Inwersja(state.bazaObrotu);
    state.punktWBazie = B * b;
    const WK3D t = obrotX(state.punktWBazie, kat, state);
    return state.bazaObrotu * t;
  } catch (const TextError&) {
    throw TextError("obrot( WK3D, WK3D, double): Nieudany obrot w MZ3D");
  }
}

WK3D obrotWW(double kat, RotationState& state) {
  try {
    // Starts from the stored point, not the last result, so angles do not add up: 0.1 and then 0.2
    // radians gives 0.2.
    const WK3D t = obrotX(state.punktWBazie, kat, state);
    return state.bazaObrotu * t;
  } catch (const TextError&) {
    throw TextError("obrotWW( double): Nieudany obrot w MZ3D");
  }
}

WK3D PPrPl(const WK3D& k, const WK3D& p, const WK3D& n, const WK3D& q) {
  const double d = sumaSkladowych(iloczynSkladowych(n, k));
  if (d == 0.0) throw TextError("PPrPl(WK3D,WK3D,WK3D,WK3D): brak przeciecia");
  const double e = sumaSkladowych(iloczynSkladowych(n, q));
  const double f = sumaSkladowych(iloczynSkladowych(n, p));
  // From n.(p + s*k) = n.q, for n of any length. With k (0, 0, 1), p (1, 2, 0), n (0, 0, 2) and q
  // (0, 0, 3), s is (6 - 0) / 2 = 3 and the point (1, 2, 3).
  const double s = (e - f) / d;
  return operator+(operator*(s, k), p);
}

}  // namespace torvisk
