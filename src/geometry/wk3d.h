#pragma once
// WK3D: a point or vector of three doubles. Plain value, zero when
// default-made. Every operation evaluates its terms in the order written in
// its comment, so results are reproducible bit for bit.
#include "base/text_error.h"

#include <cmath>

namespace torvisk {

struct WK3D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr WK3D() = default;
  constexpr WK3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
};

inline WK3D operator+(const WK3D& a, const WK3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
// The vector from b to a.
inline WK3D operator-(const WK3D& a, const WK3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Scalar multiple; the number comes first, there is no v * s.
inline WK3D operator*(double s, const WK3D& v) { return {s * v.x, s * v.y, s * v.z}; }

// Raises "operator/(WK3D,double): dzielenie przez zero" for d == 0 (either sign).
inline WK3D operator/(const WK3D& v, double d) {
  if (d == 0.0) throw TextError("operator/(WK3D,double): dzielenie przez zero");
  return {v.x / d, v.y / d, v.z / d};
}

// Exact comparison; -0.0 equals 0.0. Returns 1 or 0.
inline int operator==(const WK3D& a, const WK3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline WK3D iloczynSkladowych(const WK3D& a, const WK3D& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// (v.x + v.y) + v.z
inline double sumaSkladowych(const WK3D& v) { return (v.x + v.y) + v.z; }
// (a.x*b.x + a.y*b.y) + a.z*b.z
inline double iloczynSkalarny(const WK3D& a, const WK3D& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
// Right-handed cross product a x b.
inline WK3D iloczynWektorowy(const WK3D& a, const WK3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double kwadratDlugosci(const WK3D& v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
inline double dlugosc(const WK3D& v) { return std::sqrt(kwadratDlugosci(v)); }

// Unit vector of v, each component divided by the length. The zero test is on
// the computed length: a vector whose squared length underflows to 0 (length
// below about 1.6e-162) raises "wersor(WK3D): Wektor zerowy" like the zero
// vector itself.
inline WK3D wersor(const WK3D& v) {
  const double l = dlugosc(v);
  if (l == 0.0) throw TextError("wersor(WK3D): Wektor zerowy");
  return operator/(v, l);
}

}  // namespace torvisk
