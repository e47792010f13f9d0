#include "mesh/tube_mesh.h"

#include "model/helix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

HelixState rope(double w, double length, int density) {
  HelixState s;
  s.w = w;
  ComputeHelixParameters(s);
  SetSamplingInputs(s, length, density);
  SampleStrands(s);
  return s;
}

TEST(TubeMesh, BothStrandsAreClosedWithTheRopesVolume) {
  for (double w : {0.3, 0.5, 0.707107, 0.95}) {
    SCOPED_TRACE(w);
    const HelixState s = rope(w, 40, 24);
    const TriangleMesh mesh = BuildRopeMesh(s);
    const MeshCheck c = CheckMesh(mesh);
    EXPECT_TRUE(c.closed);
    EXPECT_TRUE(c.oriented);
    // Two tubes of radius 0.5, each RopeLength/2 long, less the last interval
    // where the tube stops, with a polygon of GridDensity sides for a section.
    const double polygon = s.GridDensity / (2 * kPi) * std::sin(2 * kPi / s.GridDensity);
    const double expected = kPi / 4 * 40 * polygon * (s.Helix1Count - 2.0) / (s.Helix1Count - 1.0);
    EXPECT_NEAR(c.volume, expected, 0.01 * expected);
  }
}

TEST(TubeMesh, AMissingFaceOrAFlippedFaceIsFound) {
  TriangleMesh mesh = BuildRopeMesh(rope(0.5, 10, 8));
  ASSERT_TRUE(CheckMesh(mesh).closed);
  TriangleMesh open = mesh;
  open.triangles.pop_back();
  EXPECT_FALSE(CheckMesh(open).closed);
  TriangleMesh flipped = mesh;
  std::swap(flipped.triangles[5][1], flipped.triangles[5][2]);
  EXPECT_FALSE(CheckMesh(flipped).oriented);
}

}  // namespace
