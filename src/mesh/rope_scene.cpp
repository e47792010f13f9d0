#include "mesh/rope_scene.h"

#include "base/constants.h"
#include "mesh/shaded_mesh.h"
#include "mesh/solids.h"
#include "mesh/sweep.h"

#include <cmath>
#include <utility>

namespace torvisk {

namespace {

// A flat fan of n segments round the z axis at height z, with its one normal
// along +z or -z; with apexZ != z it is a cone (no normal: its winding faces
// outwards).
MeshPrimitive fan(double apexZ, double r, int n, double z, double normalZ) {
  MeshPrimitive p;
  p.mode = PrimitiveKind::TriangleFan;
  const auto put = [&](double x, double y, double zz) {
    p.vertices.push_back(static_cast<float>(x));
    p.vertices.push_back(static_cast<float>(y));
    p.vertices.push_back(static_cast<float>(zz));
  };
  put(0.0, 0.0, apexZ);
  for (int k = 0; k <= n; ++k) {
    const double a = 2.0 * kPi * k / n;
    put(r * std::cos(a), r * std::sin(a), z);
  }
  if (apexZ == z) p.normals = {0.0f, 0.0f, static_cast<float>(normalZ)};
  return p;
}

Mesh joined(std::initializer_list<Mesh> parts) {
  Mesh m;
  for (const Mesh& p : parts)
    for (const MeshPrimitive& q : p.primitives) m.primitives.push_back(q);
  return m;
}

Mesh withPrimitives(Mesh m, std::initializer_list<MeshPrimitive> more) {
  for (const MeshPrimitive& q : more) m.primitives.push_back(q);
  return m;
}

PartPlacement at(const WK3D& p, double dz) { return {{p.x, p.y, p.z + dz}, {0.0, 0.0, 0.0, 1.0}}; }

// a then b: the turn that applies b first.
std::array<double, 4> product(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

}  // namespace

ScenePart BuildStrandPart(const HelixState& s, int k, double clearance) {
  ScenePart part;
  part.name = "strand " + std::to_string(k + 1);
  part.colorSlot = k % 2 == 0 ? 1 : 2;
  part.closed = true;
  const SampledStrand st = StrandAt(s, k);
  AppendCappedTube(part.mesh, st.points, st.count, s.GridDensity, TubeRadius(clearance));
  part.placements.push_back({});
  return part;
}

std::vector<ScenePart> BuildPropParts(const HelixState& s) {
  const int n = SampledStrandCount(s);
  std::vector<SampledStrand> P;
  for (int k = 0; k < n; ++k) {
    P.push_back(StrandAt(s, k));
    if (!P.back().points || P.back().count < 1) return {};
  }
  // The middles of the strands' starts and ends, summed in the picture's order.
  WK3D S = P[0].points[0], E = P[0].points[P[0].count - 1];
  for (int k = 1; k < n; ++k) {
    S = S + P[static_cast<std::size_t>(k)].points[0];
    E = E + P[static_cast<std::size_t>(k)].points[P[static_cast<std::size_t>(k)].count - 1];
  }
  S = (1.0 / n) * S;
  E = (1.0 / n) * E;

  std::vector<ScenePart> parts;
  const auto add = [&](std::string name, int slot, bool closed, const Mesh& mesh, std::vector<PartPlacement> where) {
    parts.push_back({std::move(name), slot, closed, TrianglesOf(mesh), std::move(where)});
  };
  add("box", 0, true, BuildSolidBox(6.0, 6.0, 1.0), {at(S, -1.5)});
  const Mesh sphere = BuildSolidSphere(0.5);
  std::vector<PartPlacement> starts, ends;
  for (const SampledStrand& st : P) {
    starts.push_back(at(st.points[0], 0.0));
    ends.push_back(at(st.points[st.count - 1], 0.0));
  }
  add("handle (start)", 3, false, joined({sphere, BuildCylinder(0.0, -1.0, 10, 0.1)}), starts);
  add("handle (end)", 3, false, joined({sphere, BuildCylinder(0.0, 1.0, 10, 0.1)}), ends);
  add("cylinder", 4, true,
      withPrimitives(BuildCylinder(0.0, 1.0, 40, 1.2), {fan(0.0, 1.2, 40, 0.0, -1.0), fan(1.0, 1.2, 40, 1.0, 1.0)}),
      {at(E, 1.0)});
  // Laid flat and turned to follow strand 0 past its end.
  const WK3D& last = P[0].points[P[0].count - 1];
  const double phi = std::atan2(last.y, last.x);
  const double h = std::sqrt(0.5);
  PartPlacement arrow = at(E, 1.5);
  arrow.rotation = product({h, 0.0, 0.0, h}, {0.0, std::sin(phi / 2), 0.0, std::cos(phi / 2)});
  add("arrow", 5, false,
      withPrimitives(BuildCylinder(1.0, 3.4, 20, 0.2), {fan(3.4, 0.4, 20, 3.4, -1.0), fan(4.4, 0.4, 20, 3.4, 0.0)}),
      {arrow});
  return parts;
}

}  // namespace torvisk
