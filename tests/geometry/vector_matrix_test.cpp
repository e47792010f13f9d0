/*
 * Checks the vector and 3x3 matrix arithmetic against results worked by hand. Exact comparisons
 * are used where the inputs give exact doubles, and expectNear where rounding enters. Failures are
 * checked through errorText, which turns a raised TextError into its message, so the wording of
 * each message is part of what is tested. Two constant matrices, one invertible and one singular,
 * serve the determinant, solving and inversion tests.
 */
#include "geometry/mz3d.h"

#include <gtest/gtest.h>

#include "geometry/geometry_checks.h"

#include <cmath>
#include <memory>
#include <string>

using namespace torvisk;

namespace {


TEST(WK3D, DefaultAndArraysAreZero) {
  EXPECT_TRUE(WK3D() == WK3D(0, 0, 0));
  auto arr = std::make_unique<WK3D[]>(5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(arr[i] == WK3D());
}

TEST(WK3D, Arithmetic) {
  EXPECT_TRUE(operator-(WK3D(1, 1, 1), WK3D(0, 0, 2)) == WK3D(1, 1, -1));
  EXPECT_TRUE(2.0 * WK3D(1, -2, 0.5) == WK3D(2, -4, 1));
  EXPECT_TRUE(iloczynWektorowy(WK3D(1, 0, 0), WK3D(0, 1, 0)) == WK3D(0, 0, 1));
  EXPECT_TRUE(iloczynWektorowy(WK3D(0, 1, 0), WK3D(1, 0, 0)) == WK3D(0, 0, -1));
  const WK3D v(0.3, -7, 2.5);
  EXPECT_TRUE(iloczynWektorowy(v, v) == WK3D());
  EXPECT_EQ(dlugosc(WK3D(3, 4, 12)), 13.0);
  EXPECT_EQ(iloczynSkalarny(WK3D(1, 2, 3), WK3D(4, 5, 6)), 32.0);
  // The dot product by another route: 4 + 10 + 18 = 32.
  EXPECT_EQ(sumaSkladowych(iloczynSkladowych(WK3D(1, 2, 3), WK3D(4, 5, 6))), 32.0);
}

TEST(WK3D, ExactEquality) {
  EXPECT_EQ(operator==(WK3D(0, 0, 0), WK3D(-0.0, 0, 0)), 1);
  EXPECT_EQ(operator==(WK3D(1, 2, 3), WK3D(1, 2, 3.5)), 0);
}

TEST(WK3D, UnitVectorAndItsZeroTest) {
  expectNear(wersor(WK3D(3, 0, 4)), WK3D(0.6, 0, 0.8), 0);
  // The square, 1e-300, is still a normal double, but 1e-170 squared would be 1e-340, which
  // underflows to 0, so that vector counts as zero below although its x is not.
  EXPECT_TRUE(wersor(WK3D(1e-150, 0, 0)) == WK3D(1, 0, 0));
  for (const WK3D& v : {WK3D(0, 0, 0), WK3D(-0.0, 0, -0.0), WK3D(1e-170, 0, 0)})
    EXPECT_EQ(errorText([&] { wersor(v); }), "wersor(WK3D): Wektor zerowy");
}

TEST(WK3D, DivisionByZeroOfEitherSign) {
  EXPECT_EQ(errorText([] { operator/(WK3D(1, 2, 3), 0.0); }), "operator/(WK3D,double): dzielenie przez zero");
  EXPECT_EQ(errorText([] { operator/(WK3D(1, 2, 3), -0.0); }), "operator/(WK3D,double): dzielenie przez zero");
  // Only an exact zero is refused; a tiny divisor must still divide, here 3 / 1e-300 = 3e300.
  const WK3D big = operator/(WK3D(1, 2, 3), 1e-300);
  EXPECT_DOUBLE_EQ(big.z, 3e300);
}

// The constructor takes rows. Expanding along the first row: 2 * (12 - 0) - 1 * (0 - 1) = 25.
const MZ3D kA(WK3D(2, 1, 0), WK3D(0, 3, 1), WK3D(1, 0, 4));
// The first and third rows add up to twice the second, so the determinant is 0.
const MZ3D kSingular(WK3D(1, 2, 3), WK3D(4, 5, 6), WK3D(7, 8, 9));

TEST(MZ3D, Determinants) {
  EXPECT_EQ(wyznacznik(MZ3D(WK3D(1, 0, 0), WK3D(0, 1, 0), WK3D(0, 0, 1))), 1.0);
  EXPECT_EQ(wyznacznik(MZ3D()), 0.0);
  EXPECT_EQ(wyznacznik(kA), 25.0);
  EXPECT_EQ(wyznacznik(kSingular), 0.0);
}

TEST(MZ3D, SolveAndItsFailure) {
  // Check by the rows: 0.56 + 0.44 = 1, 1.32 + 0.68 = 2, 0.28 + 2.72 = 3.
  expectNear(Rozwiazanie(kA, WK3D(1, 2, 3)), WK3D(0.28, 0.44, 0.68));
  EXPECT_EQ(errorText([] { Rozwiazanie(kSingular, WK3D(1, 2, 3)); }), "Rozwiazanie(MZ3D,WK3D): Brak rozwiazania");
}

TEST(MZ3D, InverseIsTheTrueInverse) {
  const MZ3D B = Inwersja(kA);
  // Multiplying back tells a true inverse from its transpose, since kA is not symmetric. The
  // tolerance is wider because one component is 1000.
  for (const WK3D& v : {WK3D(1, 0, 0), WK3D(0.5, -2, 7), WK3D(-3, 1e3, 0.25)}) expectNear(B * (kA * v), v, 1e-9);
  const MZ3D D = Inwersja(MZ3D(WK3D(2, 0, 0), WK3D(0, 4, 0), WK3D(0, 0, 8)));
  expectNear(D.wiersz[0], WK3D(0.5, 0, 0), 0);
  expectNear(D.wiersz[1], WK3D(0, 0.25, 0), 0);
  expectNear(D.wiersz[2], WK3D(0, 0, 0.125), 0);
  // Orthonormal columns: the inverse is the transpose.
  const double c = std::cos(0.7), s = std::sin(0.7);
  const MZ3D Q = zKolumn(WK3D(c, s, 0), WK3D(-s, c, 0), WK3D(0, 0, 1));
  const MZ3D Qi = Inwersja(Q), Qt = transpozycja(Q);
  for (int i = 0; i < 3; ++i) expectNear(Qi.wiersz[i], Qt.wiersz[i]);
}

TEST(MZ3D, InverseFailureHidesTheSolverText) {
  // Rozwiazanie reports "Brak rozwiazania" for this same matrix; a caller of Inwersja must get
  // Inwersja's own message.
  EXPECT_EQ(errorText([] { Inwersja(kSingular); }), "Inwersja(MZ3D): Nieudana inwersja");
  EXPECT_EQ(errorText([] { Inwersja(MZ3D()); }), "Inwersja(MZ3D): Nieudana inwersja");
}

TEST(MZ3D, ColumnsAndTranspose) {
  const MZ3D C = zKolumn(WK3D(1, 2, 3), WK3D(4, 5, 6), WK3D(7, 8, 9));
  EXPECT_TRUE(C.wiersz[0] == WK3D(1, 4, 7));
  EXPECT_TRUE(C.wiersz[2] == WK3D(3, 6, 9));
  // Multiplying by the x unit vector picks out the first column, which ties zKolumn to the
  // product's row convention.
  EXPECT_TRUE(C * WK3D(1, 0, 0) == WK3D(1, 2, 3));
  const MZ3D T = transpozycja(transpozycja(kA));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(T.wiersz[i] == kA.wiersz[i]);
}

}  // namespace
