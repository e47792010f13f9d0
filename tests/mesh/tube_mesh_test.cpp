#include "mesh/tube_mesh.h"

#include "model/helix.h"
#include "model/strands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace torvisk;

namespace {

HelixState rope(double w, double length, int density, int strands = 2) {
  HelixState s;
  s.w = w;
  s.StrandCount = strands;
  ComputeRopeParameters(s);
  SetSamplingInputs(s, length, density);
  SampleRope(s);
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

// n tubes sharing the rope: each RopeLength / n long, so the volume is the
// two-strand rope's whatever n, and each tube is a closed piece of its own.
TEST(TubeMesh, EveryStrandOfARopeIsClosedWithTheRopesVolume) {
  for (int n : {3, 5, 8}) {
    for (double w : {0.3, 0.5, 0.95}) {
      SCOPED_TRACE(testing::Message() << n << " strands, w " << w);
      const HelixState s = rope(w, 40, 24, n);
      const TriangleMesh mesh = BuildRopeMesh(s);
      const MeshCheck c = CheckMesh(mesh);
      EXPECT_TRUE(c.closed);
      EXPECT_TRUE(c.oriented);
      const double polygon = s.GridDensity / (2 * kPi) * std::sin(2 * kPi / s.GridDensity);
      const double expected = kPi / 4 * 40 * polygon * (s.Helix1Count - 2.0) / (s.Helix1Count - 1.0);
      EXPECT_NEAR(c.volume, expected, 0.01 * expected);
      // One ring of GridDensity vertices per sample but the last, and two
      // cap centres, per strand.
      EXPECT_EQ(mesh.vertices.size(), static_cast<std::size_t>(n) * ((s.Helix1Count - 1) * s.GridDensity + 2));
    }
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

// A tetrahedron, counted by hand: 4 faces, 6 edges, each used once in each
// direction. The edges the check counts are the distinct directed edges
// whose count, or whose reverse's count, is not exactly one.
TEST(TubeMesh, EdgeCheckCountsTheBadEdgesOfATetrahedron) {
  TriangleMesh tet;
  tet.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  tet.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};  // outward
  const MeshCheck whole = CheckMesh(tet);
  EXPECT_TRUE(whole.closed);
  EXPECT_EQ(whole.badEdges, 0u);
  EXPECT_NEAR(whole.volume, 1.0 / 6.0, 1e-15);
  const struct {
    const char* name;
    void (*change)(TriangleMesh&);
    std::size_t bad;
  } cases[] = {
      // The missing face's three edges are left without their reverse.
      {"a face missing", [](TriangleMesh& m) { m.triangles.pop_back(); }, 3},
      // Its three edges twice, and their reverses then have two partners.
      {"a face twice", [](TriangleMesh& m) { m.triangles.push_back(m.triangles[0]); }, 6},
      // Its edges now run the way its neighbours' do: three edges twice.
      {"a face flipped", [](TriangleMesh& m) { std::swap(m.triangles[2][1], m.triangles[2][2]); }, 3},
      // An index past the vertices spoils every edge.
      {"an index outside", [](TriangleMesh& m) { m.triangles[1][2] = 9; }, 12},
  };
  for (const auto& c : cases) {
    TriangleMesh m = tet;
    c.change(m);
    const MeshCheck check = CheckMesh(m);
    EXPECT_FALSE(check.closed) << c.name;
    EXPECT_EQ(check.badEdges, c.bad) << c.name;
  }
}

}  // namespace
