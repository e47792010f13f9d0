// Meshes made ready for shading, and the drawn solids as plain triangles.
#include "mesh/shaded_mesh.h"

#include "base/constants.h"
#include "mesh/solids.h"
#include "model/helix.h"
#include "model/strands.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace torvisk;

namespace {

double length(const std::array<float, 3>& v) { return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]); }

// Every normal unit length and on the outer side of every face that uses it.
void expectOutwardUnitNormals(const ShadedMesh& m) {
  for (const auto& n : m.normals) ASSERT_NEAR(length(n), 1.0, 1e-6);
  for (const auto& t : m.triangles) {
    const auto &a = m.positions[t[0]], &b = m.positions[t[1]], &c = m.positions[t[2]];
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double f[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    for (std::uint32_t i : t) ASSERT_GT(f[0] * m.normals[i][0] + f[1] * m.normals[i][1] + f[2] * m.normals[i][2], 0);
  }
}

TEST(ShadedMesh, ABoxKeepsItsEdgesSharp) {
  const TriangleMesh box = TrianglesOf(BuildSolidBox(2.0, 3.0, 4.0));
  ASSERT_EQ(box.vertices.size(), 8u);
  ASSERT_EQ(box.triangles.size(), 12u);
  const MeshCheck c = CheckMesh(box);
  EXPECT_TRUE(c.closed);
  EXPECT_NEAR(c.volume, 24.0, 1e-9);
  // Each corner once for each of its three faces, with that face's normal.
  const ShadedMesh m = ShadeMesh(box, 10.0);
  EXPECT_EQ(m.positions.size(), 24u);
  for (const auto& n : m.normals) EXPECT_NEAR(std::abs(n[0]) + std::abs(n[1]) + std::abs(n[2]), 1.0, 1e-6);
  const float half[3] = {10, 15, 20};
  for (const auto& p : m.positions)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(std::abs(p[k]), half[k]);
  expectOutwardUnitNormals(m);
}

TEST(ShadedMesh, ASphereIsOneSmoothClosedSurface) {
  // 24 slices, 16 stacks: 15 rings of 24 between two poles, each pole and the
  // seam joined.
  const TriangleMesh sphere = TrianglesOf(BuildSolidSphere(0.5, 24, 16));
  EXPECT_EQ(sphere.vertices.size(), 15u * 24 + 2);
  EXPECT_EQ(sphere.triangles.size(), 2u * 24 * 15);
  const MeshCheck c = CheckMesh(sphere);
  EXPECT_TRUE(c.closed);
  EXPECT_NEAR(c.volume, 4.0 / 3.0 * kPi * 0.125, 0.03 * 4.0 / 3.0 * kPi * 0.125);
  const ShadedMesh m = ShadeMesh(sphere, 1.0);
  EXPECT_EQ(m.positions.size(), sphere.vertices.size());
  // Smooth: each normal points away from the centre.
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    const auto &p = m.positions[i], &n = m.normals[i];
    EXPECT_GT((p[0] * n[0] + p[1] * n[1] + p[2] * n[2]) / length(p), 0.99);
  }
  expectOutwardUnitNormals(m);
}

TEST(ShadedMesh, ATubeIsSmoothRoundAndSharpAtItsCaps) {
  HelixState s;
  s.w = 0.5;
  ComputeRopeParameters(s);
  SetSamplingInputs(s, 10, 12);
  SampleRope(s);
  TriangleMesh tube;
  AppendCappedTube(tube, s.Helix1Points.get(), s.Helix1Count, 12, 0.5);
  const ShadedMesh m = ShadeMesh(tube, 1.0);
  // The rings once, the two rims of the caps again, the two cap centres.
  EXPECT_EQ(m.positions.size(), tube.vertices.size() + 2 * 12);
  EXPECT_EQ(m.triangles.size(), tube.triangles.size());
  expectOutwardUnitNormals(m);
}

}  // namespace
