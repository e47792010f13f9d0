#include "mesh/tube_mesh.h"

#include "model/helix.h"
#include "model/strands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace torvisk;

namespace {

HelixState rope(double w, double length, int density, int strands = 2, RopeCore core = {}) {
  HelixState s;
  s.w = w;
  s.StrandCount = strands;
  s.Core = core;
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
// One strand too, on its curvature bound as well (w = 0.5 and 0.95), where
// the tube's inner wall meets itself on the axis: closed all the same.
TEST(TubeMesh, EveryStrandOfARopeIsClosedWithTheRopesVolume) {
  for (int n : {1, 3, 5, 8, 16}) {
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

// A core strand: its own closed tube after the strands, with the volume of
// its prism (GridDensity sides, radius half its diameter) over the strands'
// height from their first sample to their second to last.
TEST(TubeMesh, TheCoreIsAClosedTubeOfItsDiameterAlongTheAxis) {
  for (const RopeCore core : {RopeCore{RopeCore::Kind::Diameter, 1.5}, RopeCore{RopeCore::Kind::Touch, 0.0}}) {
    for (double w : {0.3, 0.9}) {
      SCOPED_TRACE(testing::Message() << "core " << static_cast<int>(core.kind) << ", w " << w);
      const HelixState s = rope(w, 60, 24, 6, core);
      const TriangleMesh mesh = BuildRopeMesh(s);
      const MeshCheck c = CheckMesh(mesh);
      EXPECT_TRUE(c.closed);
      EXPECT_TRUE(c.oriented);
      const double d = core.kind == RopeCore::Kind::Touch ? 2 * s.R1 - 1 : 1.5;
      EXPECT_EQ(s.CoreDiameter, d);
      const double polygon = s.GridDensity / (2 * kPi) * std::sin(2 * kPi / s.GridDensity);
      const double strands = kPi / 4 * 60 * polygon * (s.Helix1Count - 2.0) / (s.Helix1Count - 1.0);
      const double height = s.Helix1Points[s.Helix1Count - 2].z - s.Helix1Points[0].z;
      const double prism = 0.5 * s.GridDensity * (d / 2) * (d / 2) * std::sin(2 * kPi / s.GridDensity) * height;
      EXPECT_NEAR(c.volume, strands + prism, 0.01 * strands + 1e-9 * prism);
      TriangleMesh core1;
      AppendCoreTube(core1, s);
      EXPECT_NEAR(CheckMesh(core1).volume, prism, 1e-9 * prism);
      ASSERT_EQ(core1.vertices.size(), 2u * s.GridDensity + 2);
      for (const WK3D& v : core1.vertices) {
        const double r = std::hypot(v.x, v.y);
        EXPECT_TRUE(std::fabs(r - d / 2) < 1e-12 || r == 0.0) << r;
      }
      EXPECT_EQ(mesh.vertices.size(), 6u * ((s.Helix1Count - 1) * s.GridDensity + 2) + core1.vertices.size());
    }
  }
  // No core, no tube.
  TriangleMesh none;
  AppendCoreTube(none, rope(0.3, 60, 24, 6));
  EXPECT_TRUE(none.vertices.empty());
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
