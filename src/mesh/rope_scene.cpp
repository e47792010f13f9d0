/*
 * Builds the rope scene as separate parts, each holding one mesh and a list of the places where
 * copies of it stand. Strands and core are swept from the sampled rope in its own coordinates, so
 * each gets a single placement that moves nothing. Props are meshed about their own origins and
 * take position and turn from the layout.
 */
#include "mesh/rope_scene.h"

#include "mesh/shaded_mesh.h"
#include "mesh/scene_props.h"

#include <cmath>
#include <optional>
#include <utility>

namespace torvisk {

namespace {

Mesh joined(std::initializer_list<const Mesh*> parts) {
  Mesh m;
  for (const Mesh* p : parts)
    for (const MeshPrimitive& q : p->primitives) m.primitives.push_back(q);
  return m;
}

PartPlacement at(const WK3D& p) { return {{p.x, p.y, p.z}, {0.0, 0.0, 0.0, 1.0}}; }

// a then b: the turn that applies b first.
std::array<double, 4> product(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  // Quaternion product with the scalar last; swapping a and b gives another turn, and unit inputs
  // give a unit result.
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
  // The default placement is the identity; with an empty list the part would have no copy at all.
  part.placements.push_back({});
  return part;
}

std::optional<ScenePart> BuildCorePart(const HelixState& s, double clearance) {
  ScenePart part;
  part.name = "core";
  part.colorSlot = kCoreColorSlot;
  part.closed = true;
  AppendCoreTube(part.mesh, s, clearance);
  // An empty mesh after the sweep is the sign that there is no core.
  if (part.mesh.triangles.empty()) return std::nullopt;
  part.placements.push_back({});
  return part;
}

std::vector<ScenePart> BuildPropParts(const HelixState& s) {
  const std::optional<PropLayout> layout = LayOutProps(s);
  if (!layout) return {};
  const PropMeshes m = BuildPropMeshes(true);
  std::vector<ScenePart> parts;
  const auto add = [&](std::string name, int slot, bool closed, const Mesh& mesh, std::vector<PartPlacement> where) {
    parts.push_back({std::move(name), slot, closed, TrianglesOf(mesh), std::move(where)});
  };
  add("box", 0, true, m.box, {at(layout->boxCentre)});
  // One handle mesh serves all strands, with one placement per strand end.
  std::vector<PartPlacement> starts, ends;
  for (const WK3D& p : layout->starts) starts.push_back(at(p));
  for (const WK3D& p : layout->ends) ends.push_back(at(p));
  add("handle (start)", 3, false, joined({&m.sphere, &m.rodDown}), starts);
  add("handle (end)", 3, false, joined({&m.sphere, &m.rodUp}), ends);
  add("cylinder", 4, true, joined({&m.cylinderWall, &m.cylinderBottom, &m.cylinderTop}), {at(layout->cylinderBase)});
  // Laid flat, then turned about the axis as the layout says.
  const double t = layout->arrowTurn;
  const double h = std::sqrt(0.5);
  PartPlacement arrow = at(layout->arrowBase);
  // The turn about the mesh's y axis is applied first; the quarter turn about x then carries y to
  // z, so the arrow turns about z. For arrowTurn of 90 degrees the product is (0.5, 0.5, 0.5,
  // 0.5).
  arrow.rotation = product({h, 0.0, 0.0, h}, {0.0, std::sin(t / 2), 0.0, std::cos(t / 2)});
  add("arrow", 5, false, joined({&m.shaft, &m.headBase, &m.headCone}), {arrow});
  return parts;
}

}  // namespace torvisk
