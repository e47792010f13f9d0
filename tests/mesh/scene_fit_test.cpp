#include "mesh/scene_fit.h"

#include "model/helix.h"
#include "model/strands.h"
#include "model/view_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace torvisk;

namespace {

using Matrix = std::array<double, 16>;

Matrix LookOf(ViewLook look) {
  Matrix m;
  LookViewMatrix(look, m.data());
  return m;
}

HelixState Rope(double w, double ropeLength, int strands = 2) {
  RopeInputs r;
  r.w = w;
  r.strandCount = strands;
  r.ropeLength = ropeLength;
  return MakeRope(r);
}

// w = 0.8: R = 0.5, and each strand of a rope of 40 rises 16 over 257 samples.
TEST(SceneFit, FitFramesTheSceneAtOneScaleWithTheMargin) {
  const HelixState s = Rope(0.8, 40);
  SceneSwitches noTip;
  noTip.hideTip = true;
  noTip.hideLine = true;
  // Down the axis, without the tip: the 6 by 6 box about the axis is all
  // there is to frame. At 600 by 600 the margin is 24 pixels, so 6 fills 552
  // of them; at 600 by 300 the height, 6 over 276 pixels, decides.
  const Matrix end = LookOf(ViewLook::End);
  FittedView f = FitView(s, noTip, end.data(), 600, 600);
  const double square = 300.0 * 6.0 / 552.0;
  EXPECT_NEAR(f.xmin, -square, 1e-12);
  EXPECT_NEAR(f.xmax, square, 1e-12);
  EXPECT_NEAR(f.ymin, -square, 1e-12);
  EXPECT_NEAR(f.ymax, square, 1e-12);
  EXPECT_EQ(std::memcmp(f.viewMatrix, end.data(), sizeof f.viewMatrix), 0) << "depth within reach: unmoved";
  f = FitView(s, noTip, end.data(), 600, 300);
  EXPECT_NEAR(f.xmax, 300.0 * 6.0 / 276.0, 1e-12);
  EXPECT_NEAR(f.ymax, 150.0 * 6.0 / 276.0, 1e-12);

  // Across the axis: from the box's far side at -2 to the tube's closing
  // ring at the second-to-last sample, 16 * 255 / 256 along, square to a
  // strand whose slope has a cosine of w against the axis: 0.5 * 0.6 further.
  // Up and down the box's 3 decides.
  const Matrix side = LookOf(ViewLook::Side);
  f = FitView(s, noTip, side.data(), 800, 400);
  const double left = -2.0, right = 16.0 * 255.0 / 256.0 + 0.3;
  const double perPixel = std::max((right - left) / (800 - 32), 6.0 / (400 - 32));
  EXPECT_NEAR(0.5 * (f.xmin + f.xmax), 0.5 * (left + right), 1e-3);
  EXPECT_NEAR(f.xmax - f.xmin, 800 * perPixel, 1e-3);
  EXPECT_NEAR(f.ymax - f.ymin, 400 * perPixel, 1e-3);
  EXPECT_NEAR(0.5 * (f.ymin + f.ymax), 0.0, 1e-12);
  // One scale: world units per pixel alike on both axes.
  EXPECT_NEAR((f.xmax - f.xmin) / 800, (f.ymax - f.ymin) / 400, 1e-15);

  // With the tip: the arrow, 4.4 long across the axis from above the end,
  // and the cylinder of radius 1.2 add to the frame; they never take from it.
  const FittedView tip = FitView(s, SceneSwitches{}, side.data(), 800, 400);
  EXPECT_GT(tip.xmax, f.xmax);
  EXPECT_LE(tip.xmin, f.xmin);
}

// A rope longer than the projection's depth (it keeps 100 in front and
// behind), seen down its axis: the view is moved and flattened along the
// line of sight only, its depth then within 95 either way.
TEST(SceneFit, DeepScenesAreBroughtWithinTheProjectionsDepth) {
  const HelixState s = Rope(0.8, 1000);  // rises 400
  SceneSwitches noTip;
  noTip.hideTip = true;
  noTip.hideLine = true;
  const Matrix end = LookOf(ViewLook::End);
  const FittedView f = FitView(s, noTip, end.data(), 500, 500);
  for (const int i : {0, 1, 4, 5, 8, 9, 12, 13, 3, 7, 11, 15}) EXPECT_EQ(f.viewMatrix[i], end[i]) << i;
  // Depth is -z: from the box's far side (z = -2) to the tubes' end ring
  // (z = 400 * (N - 2) / (N - 1) + 0.3), squeezed into 190 and centred.
  const std::int32_t n = s.Helix1Count;
  const double nearZ = 400.0 * (n - 2) / (n - 1) + 0.3, farZ = -2.0;
  const double squeeze = 190.0 / (nearZ - farZ);
  EXPECT_NEAR(f.viewMatrix[10], -squeeze, 1e-4);
  const auto depth = [&](double z) { return f.viewMatrix[10] * z + f.viewMatrix[14]; };
  EXPECT_NEAR(depth(nearZ), -95.0, 0.05);
  EXPECT_NEAR(depth(farZ), 95.0, 0.05);
  // The picture itself is as the unmoved view's.
  EXPECT_NEAR(f.xmax, 250.0 * 6.0 / 460.0, 1e-12);
}

// A request is fitted from its own rope and view, turns folded in; fitting
// the fitted request again changes nothing, so a view saved with its fit
// makes the same picture again.
TEST(SceneFit, FitRequestIsItsOwnFixedPoint) {
  for (const double rope : {40.0, 3000.0}) {
    SCOPED_TRACE(rope);
    PictureRequest asked;
    asked.rope.w = 0.6;
    asked.rope.strandCount = 3;
    asked.rope.ropeLength = rope;
    asked.width = 640;
    asked.height = 360;
    ApplyLook(asked, ViewLook::Oblique);
    EXPECT_EQ(asked.framing.look, ViewLook::Oblique);
    asked.turns = {{12, -7}};
    asked.framing.fit = true;
    const std::uint64_t before = RopesMade();
    const PictureScene scene = ResolvePicture(asked);
    // The fit frames the rope the picture draws: one rope made, not two.
    EXPECT_EQ(RopesMade() - before, 1u);
    const PictureRequest& req = scene.request;
    EXPECT_TRUE(req.framing.fit);
    EXPECT_TRUE(req.hasViewMatrix);
    EXPECT_TRUE(req.turns.empty());
    // The turn folded in, by hand: a drag of (12, -7) turns by 0.04 rad a
    // pixel, sqrt(193) pixels, about the eye's axis (7, -12, 0) / sqrt(193)
    // square to it (a drag right turns about the eye's -y, up about +x),
    // after the look. Rodrigues' rotation of each of the look's columns.
    const Matrix look = LookOf(ViewLook::Oblique);
    const double angle = 0.04 * std::sqrt(193.0), ax = 7 / std::sqrt(193.0), ay = -12 / std::sqrt(193.0);
    const double co = std::cos(angle), si = std::sin(angle);
    for (int col = 0; col < 3; ++col) {
      const double vx = look[4 * col], vy = look[4 * col + 1], vz = look[4 * col + 2];
      const double dot = ax * vx + ay * vy;  // the axis has no z
      const double cx = ay * vz, cy = -ax * vz, cz = ax * vy - ay * vx;  // axis x v
      const double want[3] = {vx * co + cx * si + ax * dot * (1 - co), vy * co + cy * si + ay * dot * (1 - co),
                              vz * co + cz * si};
      for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(req.viewMatrix[4 * col + row], want[row], 1e-12) << "column " << col << " row " << row;
    }
    EXPECT_NEAR((req.xmax - req.xmin) / 640, (req.ymax - req.ymin) / 360, 1e-15);
    const PictureRequest again = ResolvePicture(req).request;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(again.viewMatrix[i], req.viewMatrix[i], 1e-12) << i;
    EXPECT_NEAR(again.xmin, req.xmin, 1e-12);
    EXPECT_NEAR(again.xmax, req.xmax, 1e-12);
    EXPECT_NEAR(again.ymin, req.ymin, 1e-12);
    EXPECT_NEAR(again.ymax, req.ymax, 1e-12);
  }
  // The start look is the start-up matrix itself, with nothing of its own.
  PictureRequest start;
  start.hasViewMatrix = true;
  start.turns = {{1, 1}};
  ApplyLook(start, ViewLook::Start);
  EXPECT_FALSE(start.hasViewMatrix);
  EXPECT_TRUE(start.turns.empty());
}

}  // namespace
