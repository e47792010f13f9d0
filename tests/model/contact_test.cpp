#include "model/contact.h"
#include "model/helix.h"
#include "model/strands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace torvisk;

namespace {

TEST(SegmentDistance, KnownConfigurations) {
  // Crossing at right angles, one unit apart.
  EXPECT_DOUBLE_EQ(SegmentDistance({-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}), 1.0);
  // Parallel, overlapping.
  EXPECT_DOUBLE_EQ(SegmentDistance({0, 0, 0}, {2, 0, 0}, {1, 3, 0}, {5, 3, 0}), 3.0);
  // End points closest.
  EXPECT_DOUBLE_EQ(SegmentDistance({0, 0, 0}, {1, 0, 0}, {4, 4, 0}, {4, 9, 0}), 5.0);
  // Degenerate segments.
  EXPECT_DOUBLE_EQ(SegmentDistance({0, 0, 0}, {0, 0, 0}, {0, 0, 2}, {0, 0, 2}), 2.0);
}

// A point against a segment, given as either of the two: the foot of the
// perpendicular inside the segment, or one end nearest.
TEST(SegmentDistance, OneSegmentIsAPoint) {
  const struct {
    WK3D point, a, b;
    double distance;
  } cases[] = {
      {{1, 2, 0}, {0, 0, 0}, {4, 0, 0}, 2.0},       // foot inside
      {{3, 4, 0}, {0, 0, 0}, {0, 0, 0}, 5.0},       // both points
      {{-3, 4, 0}, {0, 0, 0}, {4, 0, 0}, 5.0},      // before the start
      {{7, 0, 4}, {0, 0, 0}, {4, 0, 0}, 5.0},       // past the end
      {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, std::sqrt(3.0)},
      {{2, 0, 2}, {0, 0, 0}, {4, 0, 4}, 0.0},       // on the segment
      {{1, 5, 1}, {0, 0, 0}, {4, 0, 4}, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "point (" << c.point.x << ", " << c.point.y << ", " << c.point.z << ")");
    EXPECT_NEAR(SegmentDistance(c.point, c.point, c.a, c.b), c.distance, 1e-12);
    EXPECT_NEAR(SegmentDistance(c.a, c.b, c.point, c.point), c.distance, 1e-12);
    EXPECT_NEAR(SegmentDistance(c.point, c.point, c.b, c.a), c.distance, 1e-12);
  }
}

// Against the nearest of many points along both segments, for segments in
// general position, parallel and touching ones, and points.
TEST(SegmentDistance, NeverFartherThanAnySampledPairAndCloseToTheBest) {
  const WK3D segments[][2] = {
      {{0, 0, 0}, {1, 0, 0}},    {{0.5, -1, 1}, {0.5, 1, 1}}, {{2, 2, 2}, {2, 2, 2}},  {{-1, 0.3, 0}, {3, 0.3, 0}},
      {{1, 0, 0}, {2, 1, 0.5}},  {{0.2, 0.2, -3}, {0.2, 0.2, -3}}, {{-2, 1, 1}, {1, -2, 0}},
  };
  const int steps = 400;
  for (const auto& p : segments)
    for (const auto& q : segments) {
      const double d = SegmentDistance(p[0], p[1], q[0], q[1]);
      double best = INFINITY;
      for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
          const double s = static_cast<double>(i) / steps, t = static_cast<double>(j) / steps;
          const WK3D a = p[0] + s * (p[1] - p[0]), b = q[0] + t * (q[1] - q[0]);
          best = std::min(best, dlugosc(a - b));
        }
      EXPECT_LE(d, best + 1e-12);
      EXPECT_GE(d, best - 0.02);  // the sampling's spacing bounds how far it can miss
    }
}

TEST(SampledContactDistance, TheTubesJustTouch) {
  for (double w : {0.2, 0.3, 0.5, 0.6, 0.7, 0.707107, 0.8, 0.9, 0.999}) {
    SCOPED_TRACE(w);
    HelixState s;
    s.w = w;
    ComputeHelixParameters(s);
    SetSamplingInputs(s, 400, 200);
    SampleStrands(s);
    const double d = SampledContactDistance(s);
    // Chords cut inside the helix, so the sampled lines come slightly closer.
    EXPECT_LE(d, 1.0 + 1e-12);
    EXPECT_GT(d, 0.9999);
  }
  HelixState empty;
  EXPECT_EQ(SampledContactDistance(empty), -1);
  EXPECT_EQ(SampledSelfDistance(empty), -1);
}

// Hand-made strands, where the answer is known: four straight lines round
// the axis give the nearest pair's distance whichever pair it is, and a
// helix of radius 2 and pitch 1.5 comes nearest its own next turn a little
// before straight above (found here by a fine scan of the offset along the
// curve over the next turn's stretch, 3/4 to 5/4 of a turn on).
TEST(SampledDistances, EveryPairAndTheStrandsOwnTurns) {
  HelixState s;
  const int count = 41;
  auto line = [&](double x, double y) {
    std::vector<WK3D> p;
    for (int i = 0; i < count; ++i) p.emplace_back(x, y, 0.25 * i);
    return p;
  };
  const std::vector<std::vector<WK3D>> lines = {line(0, 0), line(0, 5), line(3, 0), line(7, 4.8)};
  s.Helix1Points = std::make_unique<WK3D[]>(count);
  s.Helix2Points = std::make_unique<WK3D[]>(count);
  std::copy(lines[0].begin(), lines[0].end(), s.Helix1Points.get());
  std::copy(lines[1].begin(), lines[1].end(), s.Helix2Points.get());
  s.Helix1Count = s.Helix2Count = count;
  s.MoreStrandPoints = {lines[2], lines[3]};
  // Strand 3 against strand 2: sqrt(16 + 23.04) = 6.248..., farther than 0-2.
  EXPECT_DOUBLE_EQ(SampledContactDistance(s), 3.0);
  s.MoreStrandPoints[1] = line(3.5, 0.2);  // 0.5385 from strand 2, the last pair
  EXPECT_DOUBLE_EQ(SampledContactDistance(s), std::hypot(0.5, 0.2));
  s.MoreStrandPoints[0].pop_back();  // counts differ
  EXPECT_EQ(SampledContactDistance(s), -1);

  HelixState h;
  h.R1 = 2.0;
  h.R2 = -2.0;
  h.H = 1.5;
  SetSamplingInputs(h, 3.0 * 2.0 * AverageLength(h.R1, h.R2, h.H), 64);
  SampleStrands(h);
  double exact = 1e300;
  for (int i = 0; i <= 200000; ++i) {
    const double v = 1.5 * M_PI + M_PI * i / 200000.0;
    const double dz = 1.5 * v / (2 * M_PI);
    exact = std::min(exact, std::sqrt(2 * 4.0 * (1 - std::cos(v)) + dz * dz));
  }
  EXPECT_LT(exact, 1.49);
  const double measured = SampledSelfDistance(h);
  // Chords cut inside the curve, so the polyline comes a little nearer.
  EXPECT_LE(measured, exact + 1e-9);
  EXPECT_NEAR(measured, exact, 1e-3);
  // Short of the whole stretch there is nothing to measure.
  SetSamplingInputs(h, 2 * 1.2 * AverageLength(h.R1, h.R2, h.H), 64);
  SampleStrands(h);
  EXPECT_EQ(SampledSelfDistance(h), -1);
}

// The distance to the next turn converges with the square of the step, from
// below (the chords cut inside), to the model's one-turn term: where the rope is steep
// enough (c^2 >= 2 / (3 pi)) the near end of the stretch, three quarters of a
// turn on; where it is flat, the turn straight above, at the root of
// sin v + c^2 v = 0 below 2 pi.
TEST(SampledSelfDistance, ConvergesToTheNextTurn) {
  struct Case {
    double w;
    double gap;  // g_0 at the nearest offset, worked out here
  };
  // w = 0.5: c^2 = 1/3, so 3 pi / 2 and g_0 = 4 sin^2(3 pi / 4) + (9 pi^2 / 4) / 3.
  std::vector<Case> cases = {{0.5, 2 + 0.75 * M_PI * M_PI}};
  // w = 0.1: c^2 = 1/99; Newton's method on sin v + c^2 v from 2 pi.
  {
    const double c2 = 1.0 / 99.0;
    double v = 2 * M_PI;
    for (int i = 0; i < 50; ++i) v -= (std::sin(v) + c2 * v) / (std::cos(v) + c2);
    EXPECT_GT(v, 1.5 * M_PI);
    EXPECT_LT(v, 2 * M_PI);
    cases.push_back({0.1, 4 * std::sin(v / 2) * std::sin(v / 2) + c2 * v * v});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    HelixState s;
    s.w = c.w;
    ComputeHelixParameters(s);
    const double exact = s.R1 * std::sqrt(c.gap);
    EXPECT_NEAR(s.R1 * std::sqrt(NextTurnContact(c.w / std::sqrt(1 - c.w * c.w)).gap), exact, 1e-12);
    for (int density : {10, 20, 40, 80, 160, 320}) {
      SetSamplingInputs(s, 3.0 * 2.0 * AverageLength(s.R1, s.R2, s.H), density);
      SampleStrands(s);
      const double measured = SampledSelfDistance(s);
      EXPECT_LE(measured, exact + 1e-12) << density;
      EXPECT_GT(measured, exact - 0.5 / (density * density)) << density;
    }
  }
}

// One strand has no other strand to meet; where its next turn binds its
// sampled tube just clears it, and past the optimal helix (here w = 0.5 and
// 0.9, where the distance only rises beyond three quarters of a turn and is
// 0.934 there for w = 0.9, no overlap) there is no approach to measure.
TEST(SampledSelfDistance, OneStrandMeetsItsNextTurnOnlyWhereItBinds) {
  for (double w : {0.1, 0.3, 0.37, 0.5, 0.9}) {
    SCOPED_TRACE(w);
    HelixState s;
    s.w = w;
    s.StrandCount = 1;
    ComputeRopeParameters(s);
    SetSamplingInputs(s, 3.0 * AverageLength(s.R1, s.R2, s.H), 200);
    SampleRope(s);
    ASSERT_EQ(SampledStrandCount(s), 1);
    EXPECT_EQ(SampledContactDistance(s), -1);
    const double self = SampledSelfDistance(s);
    if (w < 0.371) {
      EXPECT_LE(self, 1.0 + 1e-12);
      EXPECT_GT(self, 0.999);
    } else {
      EXPECT_EQ(self, -1);
    }
  }
}

}  // namespace
