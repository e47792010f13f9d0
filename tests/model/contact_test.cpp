#include "model/contact.h"
#include "model/helix.h"

#include <gtest/gtest.h>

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
