// Two different ropes in one process, by the library alone and in either
// order: each result depends on its own request only, and the window's
// program-wide state (its view matrix, its rotation state) is not touched.
#include "geometry/rotations.h"
#include "mesh/tube_mesh.h"
#include "model/helix.h"
#include "model/strands.h"
#include "model/view_rotation.h"
#include "render/offscreen.h"
#include "render/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

using namespace torvisk;

namespace {

PictureRequest ropeA() {
  PictureRequest r;
  r.rope.w = 0.3;
  r.width = 120;
  r.height = 200;
  r.rope.gridDensity = 16;
  r.turns = {{15, -5}};
  return r;
}

PictureRequest ropeB() {
  PictureRequest r = ropeA();
  r.rope.w = 0.62;
  r.rope.strandCount = 3;
  r.switches.quality = true;
  r.turns = {{-30, 8}};
  r.xmin = -4;
  return r;
}

HelixState sampled(const PictureRequest& r) { return MakeRope(r.rope); }

TEST(TwoRopes, PicturesInEitherOrderAndInTwoContexts) {
  std::string error;
  auto first = OffscreenContext::Create(120, 200, &error);
  if (!first) GTEST_SKIP() << "no offscreen OpenGL: " << error;
  // A, then B, then A again in one context; B first in a context of its own.
  const RgbImage a1 = RenderPicture(*first, ResolvePicture(ropeA()));
  const RgbImage b1 = RenderPicture(*first, ResolvePicture(ropeB()));
  const RgbImage a2 = RenderPicture(*first, ResolvePicture(ropeA()));
  auto second = OffscreenContext::Create(120, 200, &error);
  ASSERT_TRUE(second) << error;
  const RgbImage b2 = RenderPicture(*second, ResolvePicture(ropeB()));
  const RgbImage a3 = RenderPicture(*second, ResolvePicture(ropeA()));

  EXPECT_EQ(a1.rgb, a2.rgb);
  EXPECT_EQ(a1.rgb, a3.rgb);
  EXPECT_EQ(b1.rgb, b2.rgb);
  EXPECT_NE(a1.rgb, b1.rgb);
}

// The printing meshes of two ropes built at the same time on two threads
// are those built one after the other: the sweeps share no state.
TEST(TwoRopes, MeshesOnTwoThreadsAsOneAfterTheOther) {
  const HelixState ropes[2] = {sampled(ropeA()), sampled(ropeB())};
  const TriangleMesh alone[2] = {BuildRopeMesh(ropes[0]), BuildRopeMesh(ropes[1])};
  ASSERT_NE(alone[0].vertices.size(), alone[1].vertices.size());
  const auto same = [](const TriangleMesh& m, const TriangleMesh& n) {
    return m.vertices.size() == n.vertices.size() &&
           std::memcmp(m.vertices.data(), n.vertices.data(), m.vertices.size() * sizeof(WK3D)) == 0 &&
           m.triangles == n.triangles;
  };
  int differ[2] = {0, 0};
  const auto build = [&](int k) {
    for (int i = 0; i < 300; ++i) differ[k] += !same(BuildRopeMesh(ropes[k]), alone[k]);
  };
  std::thread other(build, 1);
  build(0);
  other.join();
  EXPECT_EQ(differ[0], 0);
  EXPECT_EQ(differ[1], 0);
}

}  // namespace
