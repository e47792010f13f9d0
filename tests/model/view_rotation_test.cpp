/*
 * Checks the orientation a view starts in and the turns that pointer drags give it. The fixture
 * holds a matrix of 16 doubles, loads the identity before each test and passes the matrix to the
 * code under test, so tests share no state. Expected turns come from a separate Rodrigues matrix,
 * or from properties a rotation must keep: the axis component, lengths, right angles and a way
 * back by the opposite drag. The last test feeds single vectors to RotateRow, without the matrix.
 */
#include "model/view_rotation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using namespace torvisk;

namespace {

using Matrix = std::array<double, 16>;

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Rodrigues' matrix for a right-handed turn about a unit axis, written
// independently of the code under test.
std::array<std::array<double, 3>, 3> Turn(double ax, double ay, double az, double angle) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  return {{{t * ax * ax + c, t * ax * ay - s * az, t * ax * az + s * ay},
           {t * ax * ay + s * az, t * ay * ay + c, t * ay * az - s * ax},
           {t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c}}};
}

// A matrix of the test's own, turned as the window turns its ViewMatrix.
class ViewRotation : public testing::Test {
 protected:
  void SetUp() override { Load(kIdentity); }
  Matrix Current() const {
    Matrix m;
    std::memcpy(m.data(), ViewMatrix, sizeof ViewMatrix);
    return m;
  }
  void Load(const Matrix& m) { std::memcpy(ViewMatrix, m.data(), sizeof ViewMatrix); }
  void SetStartupViewMatrix() { SetStartupOrientation(ViewMatrix); }
  void RotateView(int dx, int dy) { TurnViewMatrix(ViewMatrix, dx, dy); }
  double ViewMatrix[16] = {};
};

TEST_F(ViewRotation, StartupMatrixLooksAlongModelXWithZDown) {
  SetStartupViewMatrix();
  const Matrix expected = {0, 0, 1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(Current(), expected);
  // Upper-left block: det = -1 (the projection flips z back).
  const double* m = ViewMatrix;
  const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                     m[8] * (m[1] * m[6] - m[5] * m[2]);
  // Exact comparison is fine because every entry is 0, 1 or -1. Only the m[4] term is nonzero: -1
  // * (0 * 0 - (-1) * 1) = -1.
  EXPECT_EQ(det, -1.0);
}

TEST_F(ViewRotation, ZeroDragChangesNothing) {
  SetStartupViewMatrix();
  RotateView(3, -2);
  const Matrix before = Current();
  RotateView(0, 0);
  // Compared bit for bit: a drag of length zero has no axis, and dividing by that length would
  // fill the matrix with NaN.
  EXPECT_EQ(std::memcmp(before.data(), ViewMatrix, sizeof ViewMatrix), 0);
}

TEST_F(ViewRotation, DragThreeFourTurnsByPointTwoAboutMinusFourMinusThree) {
  RotateView(3, 4);
  // The axis is (-dy, -dx, 0) over the drag's length, here 5, and the angle is 0.2, or 0.04
  // radians per unit of drag.
  const auto r = Turn(-4.0 / 5, -3.0 / 5, 0, 0.2);
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) {
      // Starting from the identity, the matrix becomes the rotation itself. It is stored by
      // columns, hence 4 * col + row against r[row][col].
      EXPECT_NEAR(ViewMatrix[4 * col + row], r[row][col], 1e-15) << "row " << row << " col " << col;
    }
  }
}

struct AxisDrag {
  const char* name;
  int dx, dy;
  // 0 is eye x, kept by vertical drags; 1 is eye y, kept by horizontal ones.
  int fixedEyeComponent;  // the eye axis the turn is about
};

class AxisDragTest : public ViewRotation, public testing::WithParamInterface<AxisDrag> {};

TEST_P(AxisDragTest, OnlyTheOtherTwoEyeComponentsChange) {
  SetStartupViewMatrix();
  RotateView(2, -5);  // a general orientation, so every component is nonzero
  const Matrix before = Current();
  RotateView(GetParam().dx, GetParam().dy);
  const int fixed = GetParam().fixedEyeComponent;
  for (int group = 0; group < 3; ++group) {
    for (int row = 0; row < 3; ++row) {
      const int i = 4 * group + row;
      if (row == fixed) {
        EXPECT_NEAR(ViewMatrix[i], before[i], 1e-15) << i;
      } else {
        // Without this lower bound, a drag that did nothing would pass.
        EXPECT_GT(std::fabs(ViewMatrix[i] - before[i]), 1e-6) << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drags, AxisDragTest,
                         testing::Values(AxisDrag{"Right", 7, 0, 1}, AxisDrag{"Left", -3, 0, 1},
                                         AxisDrag{"Down", 0, 6, 0}, AxisDrag{"Up", 0, -4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewRotation, NearSideFollowsThePointer) {
  // From the identity the model point (0, 0, -1) is the one nearest the
  // viewer (a larger eye z lies farther away); its image is minus group 2.
  RotateView(5, 0);
  // The drag turns by 0.2 about (0, -1, 0), so element 8 becomes -sin 0.2 and the near point moves
  // to x = 0.199.
  EXPECT_GT(-ViewMatrix[8], 0.1) << "a drag to the right carries it right";
  Load(kIdentity);
  RotateView(0, 5);
  EXPECT_LT(-ViewMatrix[9], -0.1) << "a drag down carries it down (eye y points up)";
}

TEST_F(ViewRotation, ReverseDragReturnsAndFixedElementsNeverChange) {
  SetStartupViewMatrix();
  const Matrix start = Current();
  const std::vector<std::pair<int, int>> drags = {{3, 4}, {-7, 1}, {0, 9}, {12, -12}, {1, 0}, {-40, 25}};
  for (const auto& [dx, dy] : drags) {
    const Matrix before = Current();
    RotateView(dx, dy);
    for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(ViewMatrix[i], start[i]) << i;
    // The opposite drag has the same length and the negated axis, so it is the inverse turn.
    RotateView(-dx, -dy);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ViewMatrix[i], before[i], 1e-14) << dx << "," << dy << " element " << i;
    // Applied again so that the next drag starts from a new orientation and rounding builds up
    // over all the turns.
    RotateView(dx, dy);
  }
  // The groups stay an orthonormal frame up to rounding.
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += ViewMatrix[4 * a + k] * ViewMatrix[4 * b + k];
      EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-13);
    }
  }
}

TEST_F(ViewRotation, HugeDragIsStillADrag) {
  RotateView(60000, 60000);  // dx*dx + dy*dy does not fit an int
  EXPECT_NE(Current(), kIdentity);
}

struct RowCase {
  double u, v;
  double xyz[3];
  double angle;
};

TEST(RotateRow, MatchesRodriguesAndKeepsLengthAndAxisPart) {
  const RowCase cases[] = {
      {-4, -3, {1, 0, 0}, 0.2},         {0, -7, {0.3, -2, 5}, 0.28},   {5, 0, {1, 1, 1}, -1.3},
      {1e-3, 2e-3, {4, -1, 0.5}, 3.1},  {-12, 12, {0, 0, 1}, 0.6788},  {2, -9, {-1e5, 3e4, 7}, 0.04},
  };
  for (const RowCase& c : cases) {
    double p[3] = {c.xyz[0], c.xyz[1], c.xyz[2]};
    // u and v go in unnormalised; only their direction sets the axis, as the division by m below
    // shows.
    RotateRow(c.u, c.v, p, c.angle);
    const double m = std::hypot(c.u, c.v);
    const auto r = Turn(c.u / m, c.v / m, 0, c.angle);
    const double scale = std::sqrt(c.xyz[0] * c.xyz[0] + c.xyz[1] * c.xyz[1] + c.xyz[2] * c.xyz[2]);
    for (int i = 0; i < 3; ++i) {
      const double want = r[i][0] * c.xyz[0] + r[i][1] * c.xyz[1] + r[i][2] * c.xyz[2];
      // The tolerance grows with the vector's length, since rounding does too: the last case is
      // about 1e5 long.
      EXPECT_NEAR(p[i], want, 1e-13 * scale) << "u=" << c.u << " v=" << c.v << " i=" << i;
    }
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    EXPECT_NEAR(length, scale, 1e-13 * scale);
    // The part along the axis must survive the turn. This dot product uses the raw u and v, so its
    // tolerance also carries their length m.
    EXPECT_NEAR(c.u * p[0] + c.v * p[1], c.u * c.xyz[0] + c.v * c.xyz[1], 1e-12 * scale * m);
  }
}

}  // namespace
