/*
 * Builds a sphere and a box as drawn primitives, pushing one normal for each vertex so that the
 * two arrays stay in step. The sphere is a quad strip for each stack, the box a single list of
 * quads. Neighbouring strips and faces repeat their shared points, so the pieces become one
 * connected surface only when TrianglesOf joins them.
 */
#include "mesh/solids.h"

#include "base/constants.h"

#include <cmath>

namespace torvisk {

namespace {

void put(std::vector<float>& out, double x, double y, double z) {
  out.push_back(static_cast<float>(x));
  out.push_back(static_cast<float>(y));
  out.push_back(static_cast<float>(z));
}
}  // namespace

Mesh BuildSolidSphere(double radius, int slices, int stacks) {
  Mesh mesh;
  if (slices < 3 || stacks < 2) return mesh;
  for (int s = 0; s < stacks; ++s) {
    // Each pair gives the higher ring's point first: with the slice angle
    // growing anticlockwise about +z, the strip's quads then face outwards.
    const double a0 = kPi * s / stacks;
    const double a1 = kPi * (s + 1) / stacks;
    MeshPrimitive strip;
    strip.mode = PrimitiveKind::QuadStrip;
    for (int k = 0; k <= slices; ++k) {
      // The closing column reuses angle 0, so the seam repeats the first points exactly, with no
      // rounding left over from sin(2 pi).
      const double b = 2.0 * kPi * (k == slices ? 0 : k) / slices;
      const double c = std::cos(b), d = std::sin(b);
      const double n1x = std::sin(a1) * c, n1y = std::sin(a1) * d, n1z = std::cos(a1);
      const double n0x = std::sin(a0) * c, n0y = std::sin(a0) * d, n0z = std::cos(a0);
      put(strip.normals, n0x, n0y, n0z);
      // On a sphere about the origin the unit normal times the radius is the point itself. At s =
      // 0 this ring shrinks to the pole.
      put(strip.vertices, radius * n0x, radius * n0y, radius * n0z);
      put(strip.normals, n1x, n1y, n1z);
      put(strip.vertices, radius * n1x, radius * n1y, radius * n1z);
    }
    mesh.primitives.push_back(std::move(strip));
  }
  return mesh;
}

Mesh BuildSolidBox(double dx, double dy, double dz) {
  const double x = 0.5 * dx, y = 0.5 * dy, z = 0.5 * dz;
  // Each face: outward normal, then its corners anticlockwise seen from outside.
  struct Face {
    double n[3];
    double v[4][3];
  };
  const Face faces[6] = {
      {{1, 0, 0}, {{x, -y, -z}, {x, y, -z}, {x, y, z}, {x, -y, z}}},
      {{-1, 0, 0}, {{-x, -y, -z}, {-x, -y, z}, {-x, y, z}, {-x, y, -z}}},
      {{0, 1, 0}, {{-x, y, -z}, {-x, y, z}, {x, y, z}, {x, y, -z}}},
      {{0, -1, 0}, {{-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z}}},
      {{0, 0, 1}, {{-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}}},
      {{0, 0, -1}, {{-x, -y, -z}, {-x, y, -z}, {x, y, -z}, {x, -y, -z}}},
  };
  Mesh mesh;
  MeshPrimitive quads;
  quads.mode = PrimitiveKind::Quads;
  for (const Face& f : faces) {
    for (const auto& v : f.v) {
      // Each corner is stored once for each of its three faces, with that face's normal: 24
      // vertices for 8 corners.
      put(quads.normals, f.n[0], f.n[1], f.n[2]);
      put(quads.vertices, v[0], v[1], v[2]);
    }
  }
  mesh.primitives.push_back(std::move(quads));
  return mesh;
}

}  // namespace torvisk
