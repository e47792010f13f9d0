#include "geometry/rotations.h"

#include <gtest/gtest.h>

#include "geometry/geometry_checks.h"

#include <cmath>
#include <string>

using namespace torvisk;

namespace {

constexpr double kPi = 3.141592653589793;


// A state of its own starts as the program's does: zero basis, zero point.
TEST(Rotations, BeforeAnyObrotTheStateIsZero) {
  RotationState state;
  EXPECT_TRUE(obrotWW(1.234, state) == WK3D());
  EXPECT_EQ(state.sinKata, std::sin(1.234));
  EXPECT_EQ(state.cosKata, std::cos(1.234));
}

TEST(Rotations, ObrotX) {
  RotationState state;
  expectNear(obrotX(WK3D(1, 2, 3), kPi / 2, state), WK3D(1, -3, 2));
}

struct ObrotCase {
  WK3D axis, point;
  double angle;
  WK3D expected;
};

TEST(Rotations, ObrotCases) {
  const ObrotCase cases[] = {
      {{0, 0, 1}, {1, 0, 0}, kPi / 2, {0, 1, 0}},
      {{1, 1, 1}, {1, 0, 0}, 2 * kPi / 3, {0, 1, 0}},
      {{1, 1, 1}, {1, 0, 0}, 2 * kPi, {1, 0, 0}},
      {{0, 0, 2}, {1, 0, 5}, 0, {1, 0, 5}},
      {{0.3, -2, 0.1}, {4, 1, -1}, 0.9, {}},  // checked by invariants below
  };
  for (const auto& c : cases) {
    RotationState state;
    const WK3D r = obrot(c.axis, c.point, c.angle, state);
    if (c.angle == 0.9) {
      const WK3D u = wersor(c.axis);
      EXPECT_NEAR(dlugosc(r), dlugosc(c.point), 1e-12);
      EXPECT_NEAR(iloczynSkalarny(r, u), iloczynSkalarny(c.point, u), 1e-12);
      // Right-handed: the turn from the point to the result points along the axis.
      EXPECT_GT(iloczynSkalarny(iloczynWektorowy(c.point, r), u), 0.0);
    } else {
      expectNear(r, c.expected);
    }
  }
}

TEST(Rotations, ObrotKeepsItsBasisForObrotWW) {
  RotationState state;
  expectNear(obrot(WK3D(0, 0, 1), WK3D(1, 0, 0), kPi / 2, state), WK3D(0, 1, 0));
  // Every further angle is measured from the point itself, (1, 0, 0), about z.
  expectNear(obrotWW(kPi, state), WK3D(-1, 0, 0));
  expectNear(obrotWW(0.4, state), WK3D(std::cos(0.4), std::sin(0.4), 0));
  expectNear(obrotWW(-kPi / 2, state), WK3D(0, -1, 0));
  expectNear(obrotWW(0, state), WK3D(1, 0, 0));

  // By hand for the point (1, 0, 5) about (0, 0, 2): u = (0, 0, 1), the
  // direction from the axis w = (1, 0, 0), v = u x w = (0, 1, 0); in that
  // basis the point is (b.u, b.w, b.v) = (5, 1, 0).
  obrot(WK3D(0, 0, 2), WK3D(1, 0, 5), 0, state);
  const MZ3D cols = transpozycja(state.bazaObrotu);
  expectNear(cols.wiersz[0], WK3D(0, 0, 1));
  expectNear(cols.wiersz[1], WK3D(1, 0, 0));
  expectNear(cols.wiersz[2], WK3D(0, 1, 0));
  expectNear(state.punktWBazie, WK3D(5, 1, 0));
  EXPECT_NEAR(wyznacznik(state.bazaObrotu), 1.0, 1e-12);
}

// Two states never see each other's obrot: two sweeps may be made in any order.
TEST(Rotations, StatesAreIndependent) {
  RotationState a, b;
  obrot(WK3D(0, 0, 1), WK3D(2, 0, 0), 0, a);
  obrot(WK3D(1, 0, 0), WK3D(0, 3, 0), 0, b);
  expectNear(obrotWW(kPi / 2, a), WK3D(0, 2, 0));
  expectNear(obrotWW(kPi / 2, b), WK3D(0, 0, 3));
  expectNear(obrotWW(kPi, a), WK3D(-2, 0, 0));
}

TEST(Rotations, DegenerateObrotLeavesTheStateAlone) {
  RotationState state;
  obrot(WK3D(0, 0, 1), WK3D(1, 0, 0), 0, state);
  const WK3D before = state.punktWBazie;
  for (const WK3D& p : {WK3D(0, 0, 3), WK3D(0, 0, 0)}) EXPECT_TRUE(obrot(WK3D(0, 0, 1), p, 1.0, state) == p);
  EXPECT_TRUE(obrot(WK3D(), WK3D(2, 3, 4), 1.0, state) == WK3D(2, 3, 4));
  EXPECT_TRUE(state.punktWBazie == before);
  expectNear(obrotWW(kPi / 2, state), WK3D(0, 1, 0));
}

TEST(Rotations, TinyAxisRaisesObrotsOwnText) {
  RotationState state;
  EXPECT_EQ(errorText([&] { obrot(WK3D(1e-170, 0, 0), WK3D(0, 1, 0), 1.0, state); }),
            "obrot( WK3D, WK3D, double): Nieudany obrot w MZ3D");
}

TEST(Rotations, LinePlaneIntersection) {
  EXPECT_TRUE(PPrPl(WK3D(0, 0, 1), WK3D(1, 1, 0), WK3D(0, 0, 1), WK3D(5, 5, 3)) == WK3D(1, 1, 3));
  EXPECT_TRUE(PPrPl(WK3D(1, 2, 2), WK3D(0, 0, 0), WK3D(1, 0, 0), WK3D(4, 0, 0)) == WK3D(4, 8, 8));
  for (const WK3D& p : {WK3D(0, 0, 0), WK3D(0, 0, 7)})
    EXPECT_EQ(errorText([&] { PPrPl(WK3D(1, 0, 0), p, WK3D(0, 0, 1), WK3D(0, 0, 0)); }),
              "PPrPl(WK3D,WK3D,WK3D,WK3D): brak przeciecia");
}

}  // namespace
