#include "io/mesh_file.h"

#include "model/helix.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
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

// One triangle in the z = 0 plane, wound anticlockwise seen from +z.
TriangleMesh oneTriangle() {
  TriangleMesh m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0.5, 0}};
  m.triangles = {{0, 1, 2}};
  return m;
}

float floatAt(const std::string& bytes, std::size_t at) {
  float f;
  std::memcpy(&f, bytes.data() + at, 4);
  return f;
}

TEST(MeshFile, EachFormatHoldsTheScaledVerticesAndOneBasedOrZeroBasedFaces) {
  const std::string dir = testing::TempDir();
  std::string error;
  ASSERT_TRUE(WriteMeshFile(dir + "tri.obj", oneTriangle(), 2.0, &error)) << error;
  EXPECT_EQ(ReadWholeFile(dir + "tri.obj"), "# torvisk rope mesh\nv 0 0 0\nv 2 0 0\nv 0 1 0\nf 1 2 3\n");
  ASSERT_TRUE(WriteMeshFile(dir + "tri.PLY", oneTriangle(), 2.0, &error)) << error;
  const std::string ply = ReadWholeFile(dir + "tri.PLY");
  EXPECT_EQ(ply.substr(0, 4), "ply\n");
  EXPECT_NE(ply.find("element vertex 3\n"), std::string::npos);
  EXPECT_NE(ply.find("element face 1\n"), std::string::npos);
  EXPECT_EQ(ply.substr(ply.find("end_header\n") + 11), "0 0 0\n2 0 0\n0 1 0\n3 0 1 2\n");

  ASSERT_TRUE(WriteMeshFile(dir + "tri.stl", oneTriangle(), 2.0, &error)) << error;
  const std::string stl = ReadWholeFile(dir + "tri.stl");
  ASSERT_EQ(stl.size(), 84u + 50u);
  std::uint32_t n;
  std::memcpy(&n, stl.data() + 80, 4);
  EXPECT_EQ(n, 1u);
  // The unit normal +z, then the three corners scaled.
  const float expected[12] = {0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(floatAt(stl, 84 + 4 * i), expected[i]) << i;
}

TEST(MeshFile, AnUnknownExtensionIsRefusedAndTheOldFileStays) {
  const std::string path = testing::TempDir() + "keep.txt";
  {
    std::ofstream(path) << "old";
  }
  std::string error;
  EXPECT_FALSE(WriteMeshFile(path, oneTriangle(), 1.0, &error));
  EXPECT_NE(error.find(".stl, .obj or .ply"), std::string::npos) << error;
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_FALSE(WriteMeshFile("/nonexistent-dir/rope.stl", oneTriangle(), 1.0, &error));
  EXPECT_FALSE(error.empty());
}

int run(const std::string& args) {
  const std::string cmd = std::string(TORVISK_BIN) + " mesh " + args + " >/dev/null 2>&1";
  return WEXITSTATUS(std::system(cmd.c_str()));
}

TEST(MeshCommand, WritesABinaryStlThatMatchesTheMesh) {
  const std::string path = testing::TempDir() + "rope_test.stl";
  std::remove(path.c_str());
  ASSERT_EQ(run("--w 0.5 --grid-density 10 --rope-length 20 --scale 2 --out " + path), 0);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 84u);
  std::uint32_t n;
  std::memcpy(&n, bytes.data() + 80, 4);
  EXPECT_EQ(bytes.size(), 84u + 50u * n);
  EXPECT_EQ(n, BuildRopeMesh(rope(0.5, 20, 10)).triangles.size());
  EXPECT_EQ(run("--w 0.5 --out " + testing::TempDir() + "rope.txt"), 2);
  EXPECT_EQ(run("--w 1 --out " + path), 2);
  EXPECT_EQ(run("--out " + path), 2);
  // A path that cannot be written is found before the mesh is built.
  EXPECT_EQ(run("--w 0.5 --out /nonexistent-dir/rope.stl"), 2);
}

}  // namespace
