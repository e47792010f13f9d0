#include "mesh/sweep.h"

#include "base/stop_request.h"

#include "base/constants.h"
#include "geometry/rotations.h"

#include <cmath>

namespace torvisk {

namespace {

void put(std::vector<float>& out, const WK3D& v) {
  out.push_back(static_cast<float>(v.x));
  out.push_back(static_cast<float>(v.y));
  out.push_back(static_cast<float>(v.z));
}

// Fixes the rotation state so that obrotWW(a) is the radius vector r0 turned
// by a about the first segment.
void frameSetUp(const WK3D* P, std::int32_t first, double r) {
  const WK3D t0 = P[first + 1] - P[first];
  WK3D p(t0.y, -t0.x, 0.0);
  // A first segment along z (or nearly) has no horizontal normal of its own.
  if (dlugosc(p) < 1e-5) p = WK3D(1.0, 0.0, 0.0);
  const WK3D r0 = r * wersor(p);
  (void)obrot(t0, r0, 0.0);
}

// Moves q along the incoming segment of sample k into its mitre plane.
WK3D carry(const WK3D* P, std::int32_t k, const WK3D& q) {
  const WK3D bisector = wersor(P[k] - P[k - 1]) + wersor(P[k + 1] - P[k]);
  return PPrPl(P[k] - P[k - 1], q, bisector, P[k]);
}

bool usableRange(const WK3D* points, std::int32_t first, std::int32_t end) {
  // A single point has no first segment to set up a frame along.
  return points != nullptr && first >= 0 && end - first >= 2;
}

}  // namespace

Mesh BuildSweepTube(const WK3D* P, std::int32_t first, std::int32_t end, std::int32_t sides, double radius) {
  Mesh mesh;
  if (!usableRange(P, first, end) || sides < 1) return mesh;
  frameSetUp(P, first, radius);
  const double step = kTwoPi / sides;
  std::vector<WK3D> ring(static_cast<std::size_t>(sides));
  mesh.primitives.reserve(static_cast<std::size_t>(sides) + 1);
  const std::size_t perBand = 6 * static_cast<std::size_t>(end - first - 1);
  for (std::int32_t i = 0; i < sides; ++i) {
    ThrowIfStopRequested();  // a long tube is many bands: a signal stops it between two
    WK3D q0 = P[first] + obrotWW(i * step);
    WK3D q1 = P[first] + obrotWW((i + 1) * step);
    MeshPrimitive strip;
    strip.mode = PrimitiveKind::QuadStrip;
    strip.normals.reserve(perBand);
    strip.vertices.reserve(perBand);
    put(strip.normals, wersor(q0 - P[first]));
    put(strip.vertices, q0);
    put(strip.normals, wersor(q1 - P[first]));
    put(strip.vertices, q1);
    for (std::int32_t k = first + 1; k < end - 1; ++k) {
      q0 = carry(P, k, q0);
      q1 = carry(P, k, q1);
      put(strip.normals, wersor(q0 - P[k]));
      put(strip.vertices, q0);
      put(strip.normals, wersor(q1 - P[k]));
      put(strip.vertices, q1);
      if (k == end - 2) ring[static_cast<std::size_t>(i)] = q0;
    }
    mesh.primitives.push_back(std::move(strip));
  }
  MeshPrimitive disc;
  disc.mode = PrimitiveKind::TriangleFan;
  put(disc.normals, wersor(P[end - 1] - P[end - 2]));
  put(disc.vertices, P[end - 2]);
  for (const WK3D& q : ring) put(disc.vertices, q);
  put(disc.vertices, ring[0]);
  mesh.primitives.push_back(std::move(disc));
  return mesh;
}

Mesh BuildSweepLine(const WK3D* P, std::int32_t first, std::int32_t end, double offset) {
  Mesh mesh;
  if (!usableRange(P, first, end)) return mesh;
  frameSetUp(P, first, offset);
  MeshPrimitive line;
  line.mode = PrimitiveKind::LineStrip;
  line.lineWidthBefore = 2.0f;
  line.lineWidthAfter = 0.5f;
  WK3D q = P[first] + obrotWW(0.0);
  put(line.vertices, q);
  for (std::int32_t k = first + 1; k < end - 1; ++k) {
    q = carry(P, k, q);
    put(line.vertices, q);
  }
  put(line.vertices, P[end - 2]);
  mesh.primitives.push_back(std::move(line));
  return mesh;
}

Mesh BuildCylinder(double zA, double zB, std::int32_t segments, double radius) {
  Mesh mesh;
  if (segments < 1) return mesh;
  const double step = kTwoPi / segments;
  MeshPrimitive strip;
  strip.mode = PrimitiveKind::QuadStrip;
  for (std::int32_t i = 0; i <= segments; ++i) {
    const double theta = step * i;
    const double x = radius * std::cos(theta);
    const double y = radius * std::sin(theta);
    const WK3D n(x, y, 0.0);
    put(strip.normals, n);
    put(strip.vertices, WK3D(x, y, zB));
    put(strip.normals, n);
    put(strip.vertices, WK3D(x, y, zA));
  }
  mesh.primitives.push_back(std::move(strip));
  return mesh;
}

}  // namespace torvisk
