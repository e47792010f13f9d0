#include "mesh/scene_props.h"

#include "mesh/rope_scene.h"
#include "mesh/scene_fit.h"
#include "model/helix.h"
#include "model/strands.h"
#include "model/view_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

HelixState Rope(double w, int strands) {
  RopeInputs r;
  r.w = w;
  r.strandCount = strands;
  return MakeRope(r);
}

// Each prop where the scene has always put it: the handles on the strand
// ends, the box 1.5 under the mean start, the cylinder from 1 to 2 over the
// mean end and the arrow 1.5 over it, square to strand 0's last radius and
// pointing clockwise seen from +z.
TEST(SceneProps, EachPropStandsWhereTheSceneHasAlwaysPutIt) {
  for (const int n : {2, 3, 5}) {
    SCOPED_TRACE(n);
    const HelixState s = Rope(0.5, n);
    const auto layout = LayOutProps(s);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->starts.size(), static_cast<std::size_t>(n));
    WK3D start, end;
    for (int k = 0; k < n; ++k) {
      const SampledStrand st = StrandAt(s, k);
      EXPECT_TRUE(layout->starts[k] == st.points[0]);
      EXPECT_TRUE(layout->ends[k] == st.points[st.count - 1]);
      start = start + st.points[0];
      end = end + st.points[st.count - 1];
    }
    start = (1.0 / n) * start;
    end = (1.0 / n) * end;
    const auto near = [](const WK3D& a, const WK3D& b) {
      return std::abs(a.x - b.x) < 1e-12 && std::abs(a.y - b.y) < 1e-12 && std::abs(a.z - b.z) < 1e-12;
    };
    EXPECT_TRUE(near(layout->boxCentre, start + WK3D(0, 0, -1.5)));
    EXPECT_TRUE(near(layout->cylinderBase, end + WK3D(0, 0, 1.0)));
    EXPECT_TRUE(near(layout->cylinderTop, end + WK3D(0, 0, 2.0)));
    EXPECT_TRUE(near(layout->arrowBase, end + WK3D(0, 0, 1.5)));
    const WK3D d = layout->ArrowDirection();
    const WK3D& tip = layout->ends[0];
    EXPECT_NEAR(d.x * d.x + d.y * d.y, 1.0, 1e-15);
    EXPECT_EQ(d.z, 0.0);
    EXPECT_NEAR(d.x * tip.x + d.y * tip.y, 0.0, 1e-12);
    EXPECT_LT(tip.x * d.y - tip.y * d.x, 0.0) << "clockwise seen from +z";
  }
  EXPECT_FALSE(LayOutProps(HelixState{})) << "no sampled strands, no props";
}

WK3D Turned(const std::array<double, 4>& q, const WK3D& v) {
  // v + 2w (u x v) + 2 u x (u x v), u the quaternion's vector part.
  const WK3D u{q[0], q[1], q[2]};
  const WK3D t = 2.0 * iloczynWektorowy(u, v);
  return v + q[3] * t + iloczynWektorowy(u, t);
}

// The fitted rectangle holds every vertex of what is shown, each prop placed
// as the glTF scene places it, inside the margin; and what is shown reaches
// that margin, so nothing hidden was framed.
TEST(SceneProps, TheFitHoldsThePlacedPropsThatAreShownAndNoMore) {
  for (const int n : {2, 4}) {
    const HelixState s = Rope(0.6, n);
    std::vector<ScenePart> parts;
    for (int k = 0; k < n; ++k) parts.push_back(BuildStrandPart(s, k));
    for (ScenePart& p : BuildPropParts(s)) parts.push_back(std::move(p));
    for (const ViewLook look : {ViewLook::Start, ViewLook::Side, ViewLook::End, ViewLook::Oblique})
      for (const bool hideTip : {false, true}) {
        SCOPED_TRACE(std::to_string(n) + " strands, " + ViewLookName(look) + (hideTip ? ", no tip" : ""));
        SceneSwitches sw;
        sw.hideTip = hideTip;
        double m[16];
        LookViewMatrix(look, m);
        const int width = 400, height = 300;
        const FittedView f = FitView(s, sw, m, width, height);
        const double perPixel = (f.xmax - f.xmin) / width, margin = 0.04 * height * perPixel;
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (const ScenePart& p : parts) {
          if (hideTip && (p.name == "handle (end)" || p.name == "cylinder" || p.name == "arrow")) continue;
          for (const PartPlacement& at : p.placements)
            for (const WK3D& v : p.mesh.triangles.empty() ? std::vector<WK3D>{} : p.mesh.vertices) {
              const WK3D w = Turned(at.rotation, v) + WK3D(at.translation[0], at.translation[1], at.translation[2]);
              const double e[2] = {f.viewMatrix[0] * w.x + f.viewMatrix[4] * w.y + f.viewMatrix[8] * w.z + f.viewMatrix[12],
                                   f.viewMatrix[1] * w.x + f.viewMatrix[5] * w.y + f.viewMatrix[9] * w.z + f.viewMatrix[13]};
              for (int i = 0; i < 2; ++i) lo[i] = std::min(lo[i], e[i]), hi[i] = std::max(hi[i], e[i]);
            }
        }
        // The meshes keep floats: within their rounding.
        EXPECT_GE(lo[0], f.xmin + margin - 1e-5);
        EXPECT_LE(hi[0], f.xmax - margin + 1e-5);
        EXPECT_GE(lo[1], f.ymin + margin - 1e-5);
        EXPECT_LE(hi[1], f.ymax - margin + 1e-5);
        // The tessellated spheres and discs fall a little inside their round
        // bounds (and the lines lie 0.001 outside the tubes): within 2 %.
        const double filled = std::max((hi[0] - lo[0]) / (f.xmax - f.xmin - 2 * margin),
                                       (hi[1] - lo[1]) / (f.ymax - f.ymin - 2 * margin));
        EXPECT_GT(filled, 0.98);
      }
  }
}

}  // namespace
