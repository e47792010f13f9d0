/*
 * Checks the rope's triangle mesh in memory and then as the mesh command writes it. A helper
 * computes and samples a two-strand helix state, from which the mesh is built and tested for
 * closure, orientation and volume. The command test runs the binary through the shell and compares
 * the triangle count in its file with a mesh built here from the same inputs.
 */
#include "render/tube_mesh.h"

#include "model/helix.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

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
    // For 24 sides polygon is about 0.989, so the volume before the last factor is 31.42 * 0.989,
    // about 31.06.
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
  // Swapping two corners reverses the winding but keeps the same three edges, so only the
  // orientation is checked.
  std::swap(flipped.triangles[5][1], flipped.triangles[5][2]);
  EXPECT_FALSE(CheckMesh(flipped).oriented);
}

int run(const std::string& args) {
  const std::string cmd = std::string(TORVISK_BIN) + " mesh " + args + " >/dev/null 2>&1";
  return WEXITSTATUS(std::system(cmd.c_str()));
}

TEST(MeshCommand, WritesABinaryStlThatMatchesTheMesh) {
  const std::string path = testing::TempDir() + "rope_test.stl";
  // Removes a file left by an earlier run, so that the bytes read below come from this one.
  std::remove(path.c_str());
  ASSERT_EQ(run("--w 0.5 --grid-density 10 --rope-length 20 --scale 2 --out " + path), 0);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 84u);
  std::uint32_t n;
  std::memcpy(&n, bytes.data() + 80, 4);
  // An 80-byte header and a 4-byte count, then 50 bytes a triangle: 100 triangles would make 5084
  // bytes.
  EXPECT_EQ(bytes.size(), 84u + 50u * n);
  EXPECT_EQ(n, BuildRopeMesh(rope(0.5, 20, 10)).triangles.size());
  EXPECT_EQ(run("--w 0.5 --out " + testing::TempDir() + "rope.txt"), 2);
  EXPECT_EQ(run("--w 1 --out " + path), 2);
  EXPECT_EQ(run("--out " + path), 2);
  EXPECT_EQ(run("--w 0.5 --out /nonexistent-dir/rope.stl"), 1);
}

}  // namespace
