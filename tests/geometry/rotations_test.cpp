#include "geometry/rotations.h"

#include <gtest/gtest.h>

#include "geometry/geometry_checks.h"

#include <cmath>
#include <cstdlib>
#include <string>

using namespace torvisk;

namespace {

constexpr double kPi = 3.141592653589793;


// The rotation state is program-wide, so its start is looked at in a fresh
// process: the "threadsafe" style runs the check in a new run of this
// program, where no other test has turned anything yet.
TEST(Rotations, BeforeAnyObrotTheStateIsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool zero = obrotWW(1.234) == WK3D();
        const bool sine = sinKata == std::sin(1.234);
        std::_Exit(zero && sine ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Rotations, ObrotX) { expectNear(obrotX(WK3D(1, 2, 3), kPi / 2), WK3D(1, -3, 2)); }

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
    const WK3D r = obrot(c.axis, c.point, c.angle);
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
  expectNear(obrot(WK3D(0, 0, 1), WK3D(1, 0, 0), kPi / 2), WK3D(0, 1, 0));
  expectNear(obrotWW(kPi), WK3D(-1, 0, 0));
  // Same angle, same point; 0 gives the obrot's own point back.
  EXPECT_TRUE(obrotWW(0.4) == obrotWW(0.4));
  expectNear(obrotWW(0), WK3D(1, 0, 0));

  obrot(WK3D(0, 0, 2), WK3D(1, 0, 5), 0);
  const MZ3D& B = bazaObrotu;
  const MZ3D cols = transpozycja(B);
  expectNear(cols.wiersz[0], WK3D(0, 0, 1));
  expectNear(cols.wiersz[1], WK3D(1, 0, 0));
  expectNear(cols.wiersz[2], WK3D(0, 1, 0));
  expectNear(punktWBazie, WK3D(5, 1, 0));
  EXPECT_NEAR(wyznacznik(B), 1.0, 1e-12);
}

TEST(Rotations, DegenerateObrotLeavesTheStateAlone) {
  obrot(WK3D(0, 0, 1), WK3D(1, 0, 0), 0);
  const WK3D before = punktWBazie;
  for (const WK3D& p : {WK3D(0, 0, 3), WK3D(0, 0, 0)}) EXPECT_TRUE(obrot(WK3D(0, 0, 1), p, 1.0) == p);
  EXPECT_TRUE(obrot(WK3D(), WK3D(2, 3, 4), 1.0) == WK3D(2, 3, 4));
  EXPECT_TRUE(punktWBazie == before);
  expectNear(obrotWW(kPi / 2), WK3D(0, 1, 0));
}

TEST(Rotations, TinyAxisRaisesObrotsOwnText) {
  EXPECT_EQ(errorText([] { obrot(WK3D(1e-170, 0, 0), WK3D(0, 1, 0), 1.0); }),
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
