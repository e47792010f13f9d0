#include "mesh/scene_fit.h"

#include "base/text_error.h"
#include "mesh/scene_props.h"
#include "model/helix.h"
#include "model/rope.h"
#include "model/strands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace torvisk {

namespace {

using Shapes = SceneShapes;

// The extent in eye space of what the scene draws, element by element.
class EyeBounds {
 public:
  explicit EyeBounds(const double m[16]) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) row_[i][j] = m[4 * j + i];
      shift_[i] = m[12 + i];
      length_[i] = std::sqrt(row_[i][0] * row_[i][0] + row_[i][1] * row_[i][1] + row_[i][2] * row_[i][2]);
      lo_[i] = std::numeric_limits<double>::infinity();
      hi_[i] = -std::numeric_limits<double>::infinity();
    }
  }

  void Sphere(const WK3D& c, double r) {
    for (int i = 0; i < 3; ++i) Take(i, Eye(i, c), r * length_[i]);
  }
  // A disc of radius r about c, square to the unit vector n.
  void Disc(const WK3D& c, const WK3D& n, double r) {
    for (int i = 0; i < 3; ++i) {
      const double along = row_[i][0] * n.x + row_[i][1] * n.y + row_[i][2] * n.z;
      Take(i, Eye(i, c), r * std::sqrt(std::max(0.0, length_[i] * length_[i] - along * along)));
    }
  }
  void Point(const WK3D& c) {
    for (int i = 0; i < 3; ++i) Take(i, Eye(i, c), 0.0);
  }
  // A box with its edges along the model's axes, half the given lengths about c.
  void Box(const WK3D& c, double hx, double hy, double hz) {
    for (int i = 0; i < 3; ++i)
      Take(i, Eye(i, c), hx * std::abs(row_[i][0]) + hy * std::abs(row_[i][1]) + hz * std::abs(row_[i][2]));
  }

  double Lo(int i) const { return lo_[i]; }
  double Hi(int i) const { return hi_[i]; }

 private:
  double Eye(int i, const WK3D& c) const { return row_[i][0] * c.x + row_[i][1] * c.y + row_[i][2] * c.z + shift_[i]; }
  void Take(int i, double centre, double reach) {
    lo_[i] = std::min(lo_[i], centre - reach);
    hi_[i] = std::max(hi_[i], centre + reach);
  }

  double row_[3][3];
  double shift_[3];
  double length_[3];
  double lo_[3], hi_[3];
};

WK3D Unit(const WK3D& v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0.0 ? WK3D{v.x / l, v.y / l, v.z / l} : WK3D{0, 0, 0};
}

// A swept tube is the hull of its rings: the first square to the first
// chord, each later one in the mitre plane between its two chords (an
// ellipse, at most radius / cos(half the bend) across), the last at the
// second-to-last sample, where the sweep closes it.
void AddTube(EyeBounds& b, const SampledStrand& st, double radius) {
  for (std::int32_t k = 0; k + 1 < st.count; ++k) {
    const WK3D ahead = Unit(st.points[k + 1] - st.points[k]);
    if (k == 0) {
      b.Disc(st.points[k], ahead, radius);
      continue;
    }
    const WK3D mitre = Unit(st.points[k] - st.points[k - 1]) + ahead;
    const double halfBendCos = 0.5 * std::sqrt(mitre.x * mitre.x + mitre.y * mitre.y + mitre.z * mitre.z);
    if (halfBendCos > 0.0) b.Disc(st.points[k], Unit(mitre), radius / halfBendCos);
  }
}

// Everything ScenaOpenGL draws: the tubes (with their lines) of the
// strands not hidden, and the props the switches leave where the layout
// puts them.
void AddScene(EyeBounds& b, const HelixState& s, const SceneSwitches& sw) {
  const std::optional<PropLayout> layout = LayOutProps(s);
  if (!layout) return;
  const WK3D up{0, 0, 1};
  const int n = SampledStrandCount(s);
  for (int k = 0; k < n; ++k) {
    const bool hidden = sw.hideHelix2 && k % 2 == 0;
    if (!hidden) AddTube(b, StrandAt(s, k), sw.hideLine ? Shapes::kTubeRadius : Shapes::kLineRadius);
  }
  const PropsShown shown = ShownProps(sw);
  if (shown.startHandles)
    for (const WK3D& first : layout->starts) {
      b.Sphere(first, Shapes::kHandleRadius);
      b.Disc(first + (-Shapes::kRodLength) * up, up, Shapes::kRodRadius);
    }
  if (shown.endHandles)
    for (const WK3D& last : layout->ends) {
      b.Sphere(last, Shapes::kHandleRadius);
      b.Disc(last + Shapes::kRodLength * up, up, Shapes::kRodRadius);
    }
  if (shown.box)
    b.Box(layout->boxCentre, 0.5 * Shapes::kBoxSide, 0.5 * Shapes::kBoxSide, 0.5 * Shapes::kBoxHeight);
  if (shown.cylinder) {
    b.Disc(layout->cylinderBase, up, Shapes::kCylinderRadius);
    b.Disc(layout->cylinderTop, up, Shapes::kCylinderRadius);
  }
  if (shown.arrow) {
    // The arrow lies across the axis, along the tangent of strand 0's end.
    const WK3D d = layout->ArrowDirection();
    const WK3D& base = layout->arrowBase;
    b.Disc(base + Shapes::kShaftFrom * d, d, Shapes::kShaftRadius);
    b.Disc(base + Shapes::kShaftTo * d, d, std::max(Shapes::kShaftRadius, Shapes::kHeadRadius));
    b.Point(base + Shapes::kHeadTip * d);
  }
}

// The model point that viewMatrix takes to the eye point (x, y, z): its
// upper 3 by 3 block solved by Cramer's rule (a view matrix is a turn,
// perhaps mirrored or flattened along the line of sight, never singular).
WK3D ModelPointAt(const double m[16], double x, double y, double z) {
  const double e[3] = {x - m[12], y - m[13], z - m[14]};
  const auto a = [&](int r, int c) { return m[4 * c + r]; };
  const double det = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) - a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                     a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
  if (det == 0.0) return WK3D{0, 0, 0};
  double p[3];
  for (int k = 0; k < 3; ++k) {
    const auto b = [&](int r, int c) { return c == k ? e[r] : a(r, c); };
    p[k] = (b(0, 0) * (b(1, 1) * b(2, 2) - b(1, 2) * b(2, 1)) - b(0, 1) * (b(1, 0) * b(2, 2) - b(1, 2) * b(2, 0)) +
            b(0, 2) * (b(1, 0) * b(2, 1) - b(1, 1) * b(2, 0))) /
           det;
  }
  return WK3D{p[0], p[1], p[2]};
}

}  // namespace

FittedView FitView(const HelixState& s, const SceneSwitches& sw, const double viewMatrix[16], int width, int height) {
  FittedView f;
  std::memcpy(f.viewMatrix, viewMatrix, sizeof f.viewMatrix);
  EyeBounds b(viewMatrix);
  AddScene(b, s, sw);
  if (!(b.Lo(0) <= b.Hi(0))) throw TextError("FitView: the rope has no sampled strands to fit");

  // Depth: moved to the middle of what the projection keeps when it reaches
  // past it, and flattened when deeper than that. Neither changes what the
  // orthographic picture shows where it lies.
  const double near = b.Lo(2), far = b.Hi(2);
  if (near < -kFitDepth || far > kFitDepth) {
    const double squeeze = far - near > 2.0 * kFitDepth ? 2.0 * kFitDepth / (far - near) : 1.0;
    for (const int i : {2, 6, 10}) f.viewMatrix[i] *= squeeze;
    f.viewMatrix[14] = squeeze * (viewMatrix[14] - 0.5 * (near + far));
  }

  const double w = std::max(width, 1), h = std::max(height, 1);
  const double margin = kFitMargin * std::min(w, h);
  const double perPixel = std::max((b.Hi(0) - b.Lo(0)) / (w - 2.0 * margin), (b.Hi(1) - b.Lo(1)) / (h - 2.0 * margin));
  const double cx = 0.5 * (b.Lo(0) + b.Hi(0)), cy = 0.5 * (b.Lo(1) + b.Hi(1));
  f.centre = ModelPointAt(viewMatrix, cx, cy, 0.5 * (near + far));
  f.xmin = cx - 0.5 * w * perPixel;
  f.xmax = cx + 0.5 * w * perPixel;
  f.ymin = cy - 0.5 * h * perPixel;
  f.ymax = cy + 0.5 * h * perPixel;
  return f;
}

PictureScene ResolvePicture(const PictureRequest& req) {
  PictureScene p{req, MakeRope(req.rope)};
  PictureRequest& r = p.request;
  double m[16];
  RequestViewMatrix(req, m);
  r.hasViewMatrix = true;
  r.turns.clear();
  if (!req.framing.fit) {
    std::memcpy(r.viewMatrix, m, sizeof r.viewMatrix);
    return p;
  }
  const FittedView f = FitView(p.rope, req.switches, m, req.width, req.height);
  std::memcpy(r.viewMatrix, f.viewMatrix, sizeof r.viewMatrix);
  r.xmin = f.xmin;
  r.ymin = f.ymin;
  r.xmax = f.xmax;
  r.ymax = f.ymax;
  return p;
}

}  // namespace torvisk
