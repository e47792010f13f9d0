/*
 * Matrix arithmetic built on the determinant: Rozwiazanie divides determinants by Cramer's rule,
 * and Inwersja calls it three times on the transpose. A determinant of exactly 0 surfaces as a
 * TextError.
 */
#include "geometry/mz3d.h"

namespace torvisk {

MZ3D transpozycja(const MZ3D& A) {
  const WK3D* r = A.wiersz;
  return MZ3D(WK3D(r[0].x, r[1].x, r[2].x), WK3D(r[0].y, r[1].y, r[2].y), WK3D(r[0].z, r[1].z, r[2].z));
}

MZ3D zKolumn(WK3D c0, WK3D c1, WK3D c2) { return transpozycja(MZ3D(c0, c1, c2)); }

WK3D operator*(const MZ3D& A, const WK3D& v) {
  return WK3D(sumaSkladowych(iloczynSkladowych(A.wiersz[0], v)), sumaSkladowych(iloczynSkladowych(A.wiersz[1], v)),
              sumaSkladowych(iloczynSkladowych(A.wiersz[2], v)));
}

double wyznacznik(const MZ3D& A) {
  const double a00 = A.wiersz[0].x, a01 = A.wiersz[0].y, a02 = A.wiersz[0].z;
  const double a10 = A.wiersz[1].x, a11 = A.wiersz[1].y, a12 = A.wiersz[1].z;
  const double a20 = A.wiersz[2].x, a21 = A.wiersz[2].y, a22 = A.wiersz[2].z;
  const double p1 = (a00 * a11) * a22;
  const double p2 = (a10 * a21) * a02;
  const double p3 = (a20 * a01) * a12;
  const double p4 = (a20 * a11) * a02;
  const double p5 = (a10 * a01) * a22;
  const double p6 = (a00 * a21) * a12;
  return ((((p1 + p2) + p3) - p4) - p5) - p6;
}

namespace {
// Gives x, y or z by index, so that Cramer's rule can overwrite a column; any index other than 0
// or 1 means z.
double& component(WK3D& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
double component(const WK3D& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
}  // namespace

WK3D Rozwiazanie(const MZ3D& A, const WK3D& b) {
  const double d = wyznacznik(A);
  if (d == 0.0) throw TextError("Rozwiazanie(MZ3D,WK3D): Brak rozwiazania");
  const double k = 1.0 / d;
  WK3D x;
  for (int i = 2; i >= 0; --i) {
    MZ3D Ai = A;
    // Ai is a fresh copy of A with column i replaced by b; its determinant over that of A is
    // component i of the solution.
    for (int row = 0; row < 3; ++row) component(Ai.wiersz[row], i) = component(b, row);
    component(x, i) = wyznacznik(Ai) * k;
  }
  return x;
}

MZ3D Inwersja(const MZ3D& A) {
  // Solving T * r = e_i is the same as r * A = e_i with r as a row, so each solution is directly a
  // row of the inverse.
  const MZ3D T = transpozycja(A);
  try {
    const WK3D r2 = Rozwiazanie(T, WK3D(0, 0, 1));
    const WK3D r1 = Rozwiazanie(T, WK3D(0, 1, 0));
    const WK3D r0 = Rozwiazanie(T, WK3D(1, 0, 0));
    return MZ3D(r0, r1, r2);
  } catch (const TextError&) {
    throw TextError("Inwersja(MZ3D): Nieudana inwersja");
  }
}

}  // namespace torvisk
