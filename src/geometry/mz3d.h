#pragma once
// MZ3D: a 3 by 3 matrix of doubles held as three WK3D rows; entry a_ij is
// component j of wiersz[i]. Applied to a WK3D taken as a column vector.
#include "geometry/wk3d.h"

namespace torvisk {

struct MZ3D {
  WK3D wiersz[3];

  constexpr MZ3D() = default;
  constexpr MZ3D(WK3D r0, WK3D r1, WK3D r2) : wiersz{r0, r1, r2} {}
};

MZ3D transpozycja(const MZ3D& A);
// The matrix with columns c0, c1, c2.
MZ3D zKolumn(WK3D c0, WK3D c1, WK3D c2);
// Component i is sumaSkladowych(iloczynSkladowych(wiersz[i], v)).
WK3D operator*(const MZ3D& A, const WK3D& v);
// Rule of Sarrus in a fixed order of six products.
double wyznacznik(const MZ3D& A);
// x with A*x = b by Cramer's rule. Raises "Rozwiazanie(MZ3D,WK3D): Brak
// rozwiazania" when the computed determinant is exactly 0; a nearly singular
// matrix is solved and may give huge components.
WK3D Rozwiazanie(const MZ3D& A, const WK3D& b);
// The true inverse (B*A = I), from three Cramer solves on the transpose.
// Raises "Inwersja(MZ3D): Nieudana inwersja" when the determinant is 0.
MZ3D Inwersja(const MZ3D& A);

}  // namespace torvisk
