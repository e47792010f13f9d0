#include "geometry/rotations.h"

namespace torvisk {

MZ3D bazaObrotu;
WK3D punktWBazie;
double sinKata = 0.0;
double cosKata = 1.0;

WK3D obrotX(const WK3D& v, double kat) {
  sinKata = std::sin(kat);
  cosKata = std::cos(kat);
  return WK3D(v.x, cosKata * v.y - sinKata * v.z, cosKata * v.z + sinKata * v.y);
}

WK3D obrot(const WK3D& a, const WK3D& b, double kat) {
  try {
    if (operator==(a, WK3D())) return b;
    const WK3D u = wersor(a);
    const WK3D c = iloczynWektorowy(u, b);
    if (operator==(c, WK3D())) return b;
    const WK3D v = wersor(c);
    const WK3D w = iloczynWektorowy(v, u);
    bazaObrotu = zKolumn(u, w, v);
    const MZ3D B = Inwersja(bazaObrotu);
    punktWBazie = B * b;
    const WK3D t = obrotX(punktWBazie, kat);
    return bazaObrotu * t;
  } catch (const TextError&) {
    throw TextError("obrot( WK3D, WK3D, double): Nieudany obrot w MZ3D");
  }
}

WK3D obrotWW(double kat) {
  try {
    const WK3D t = obrotX(punktWBazie, kat);
    return bazaObrotu * t;
  } catch (const TextError&) {
    throw TextError("obrotWW( double): Nieudany obrot w MZ3D");
  }
}

WK3D PPrPl(const WK3D& k, const WK3D& p, const WK3D& n, const WK3D& q) {
  const double d = sumaSkladowych(iloczynSkladowych(n, k));
  if (d == 0.0) throw TextError("PPrPl(WK3D,WK3D,WK3D,WK3D): brak przeciecia");
  const double e = sumaSkladowych(iloczynSkladowych(n, q));
  const double f = sumaSkladowych(iloczynSkladowych(n, p));
  const double s = (e - f) / d;
  return operator+(operator*(s, k), p);
}

}  // namespace torvisk
