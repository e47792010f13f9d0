#pragma once
// Triangle meshes ready for a viewer that shades them: every vertex carries a
// normal, and a vertex where faces meet at a sharp edge (a tube's cap, a box's
// corner) is held once for each smooth side, so the edge stays sharp.
#include "mesh/sweep.h"
#include "mesh/tube_mesh.h"

#include <array>
#include <cstdint>
#include <vector>

namespace torvisk {

struct ShadedMesh {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;            // unit length
  std::vector<std::array<std::uint32_t, 3>> triangles;  // counter-clockwise seen from outside
};

// Faces meeting at a vertex at more than this angle do not share its normal.
// The side faces of a tube of five or more sides meet at less; a cap meets
// the side at about 90 degrees.
inline constexpr double kCreaseDegrees = 80.0;

// mesh with every coordinate times scale, as the single-precision numbers a
// mesh file holds (the same floats the STL file gets). Each vertex normal is
// the area-weighted mean of the faces round it that meet within
// creaseDegrees of each other; a vertex used by no triangle is dropped.
ShadedMesh ShadeMesh(const TriangleMesh& mesh, double scale, double creaseDegrees = kCreaseDegrees);

// The triangles of a drawn mesh's quads, quad strips, fans and triangles,
// with vertices at the same place (within 1e-6) joined and triangles without
// area left out. Where a primitive has normals, each triangle is wound to face
// the way they point; fans without normals keep their winding.
TriangleMesh TrianglesOf(const Mesh& mesh);

}  // namespace torvisk
