#include "model/view_framing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

using namespace torvisk;

namespace {

using Matrix = std::array<double, 16>;

Matrix LookOf(ViewLook look) {
  Matrix m;
  LookViewMatrix(look, m.data());
  return m;
}

double Determinant(const Matrix& m) {
  return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) + m[8] * (m[1] * m[6] - m[2] * m[5]);
}

// Where each look puts the model's axes, column-major (column c is where
// model axis c goes: picture x, picture y, depth), worked out by hand: the
// start-up matrix sends y to the right and z down the picture; side sends z
// (the rope's axis) to the right and y up; end looks down z from its far end
// with x right, y up; oblique is side turned 30 degrees (sin 0.5, cos
// sqrt(3) / 2) about the picture's vertical.
TEST(ViewFraming, LooksAreTheTurnsTheirNamesSay) {
  const double c30 = std::sqrt(3.0) / 2.0;
  struct Case {
    const char* name;
    ViewLook look;
    Matrix m;
  };
  for (const Case& c : {Case{"start", ViewLook::Start, {0, 0, 1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
                        Case{"side", ViewLook::Side, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
                        Case{"end", ViewLook::End, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}},
                        Case{"oblique", ViewLook::Oblique, {0.5, 0, c30, 0, 0, 1, 0, 0, c30, 0, -0.5, 0, 0, 0, 0, 1}}}) {
    SCOPED_TRACE(c.name);
    const Matrix m = LookOf(c.look);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], c.m[i], 1e-15) << i;
    // All with the start-up matrix's handedness, which the projection's
    // reversed depth shows true.
    EXPECT_NEAR(Determinant(m), -1.0, 1e-15);
    EXPECT_EQ(ViewLookNamed(c.name), c.look);
    EXPECT_EQ(std::string(ViewLookName(c.look)), c.name);
  }
  for (const char* bad : {"", "top", "Side", "side ", "front"}) EXPECT_FALSE(ViewLookNamed(bad)) << bad;
}

}  // namespace
