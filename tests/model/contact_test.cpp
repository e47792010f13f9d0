#include "model/contact.h"
#include "model/helix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
}

}  // namespace
