/*
 * Turns a sampled rope into the places of its props and core, and builds the meshes to put there.
 * The layouts read the strands' first and last samples and come back empty when the samples they
 * need are absent, so callers must test them before use. Prop meshes depend on the fixed shape
 * sizes alone, so one set serves any rope, while the core's mesh is built from its own layout.
 * Which props are shown is worked out separately from the switches, and neither layout nor meshes
 * take it into account.
 */
#include "mesh/scene_props.h"

#include "base/constants.h"
#include "mesh/solids.h"

#include <cmath>

namespace torvisk {

namespace {

using Shapes = SceneShapes;

// A fan of n segments round the z axis at height z, its centre (or, for a
// cone, its apex) at apexZ first; a flat one gets normalZ along z when
// given.
Mesh fan(double apexZ, double r, int n, double z, std::optional<double> normalZ) {
  MeshPrimitive p;
  p.mode = PrimitiveKind::TriangleFan;
  const auto put = [&](double x, double y, double zz) {
    p.vertices.push_back(static_cast<float>(x));
    p.vertices.push_back(static_cast<float>(y));
    p.vertices.push_back(static_cast<float>(zz));
  };
  put(0.0, 0.0, apexZ);
  // Running to n inclusive repeats the first rim point, which closes the fan: n = 20 gives 22
  // vertices with the centre.
  for (int k = 0; k <= n; ++k) {
    const double a = 2.0 * kPi * k / n;
    put(r * std::cos(a), r * std::sin(a), z);
  }
  // The exact comparison holds because flat discs pass the same value for both heights; a cone has
  // no single normal to give.
  if (normalZ && apexZ == z) p.normals = {0.0f, 0.0f, static_cast<float>(*normalZ)};
  Mesh mesh;
  mesh.primitives.push_back(std::move(p));
  return mesh;
}

}  // namespace

WK3D PropLayout::ArrowDirection() const { return {std::sin(arrowTurn), -std::cos(arrowTurn), 0.0}; }

std::optional<PropLayout> LayOutProps(const HelixState& s) {
  const int n = SampledStrandCount(s);
  if (n < 1) return std::nullopt;
  PropLayout p;
  for (int k = 0; k < n; ++k) {
    const SampledStrand st = StrandAt(s, k);
    if (!st.points || st.count < 1) return std::nullopt;
    p.starts.push_back(st.points[0]);
    p.ends.push_back(st.points[st.count - 1]);
  }
  // The middles of the strands' starts and ends: for two strands
  // 0.5 * (P1 + P2), the same sum and the same factor.
  WK3D S = p.starts[0], E = p.ends[0];
  // Strand 0 already seeds both sums, so adding starts at 1.
  for (std::size_t k = 1; k < p.starts.size(); ++k) {
    S = S + p.starts[k];
    E = E + p.ends[k];
  }
  S = (1.0 / n) * S;
  E = (1.0 / n) * E;
  p.boxCentre = {S.x, S.y, S.z - Shapes::kBoxCentreBelow};
  p.cylinderBase = {E.x, E.y, E.z + Shapes::kCylinderAbove};
  p.cylinderTop = {E.x, E.y, E.z + (Shapes::kCylinderAbove + Shapes::kCylinderHeight)};
  p.arrowBase = {E.x, E.y, E.z + Shapes::kArrowAbove};
  // With strand 0 ending at (0, 1) the turn is pi/2 and the arrow points along (1, 0, 0).
  p.arrowTurn = std::atan2(p.ends[0].y, p.ends[0].x);
  return p;
}

std::optional<CoreLayout> LayOutCore(const HelixState& s) {
  // Written as a negation so that a NaN diameter also means no core.
  if (!(s.CoreDiameter > 0.0)) return std::nullopt;
  const SampledStrand st = StrandAt(s, 0);
  if (!st.points || st.count < 3) return std::nullopt;
  return CoreLayout{0.5 * s.CoreDiameter, st.points[0].z, st.points[st.count - 2].z};
}

Mesh BuildCoreMesh(const CoreLayout& core, int sides) {
  Mesh m = BuildCylinder(core.zFrom, core.zTo, sides, core.radius);
  for (const Mesh& disc :
       {fan(core.zFrom, core.radius, sides, core.zFrom, -1.0), fan(core.zTo, core.radius, sides, core.zTo, 1.0)})
    m.primitives.push_back(disc.primitives[0]);
  return m;
}

PropsShown ShownProps(const SceneSwitches& sw) {
  PropsShown shown;
  shown.box = !sw.hideBox;
  shown.startHandles = !sw.hideHandles;
  // Hiding the tip alone still leaves the start handles standing.
  shown.endHandles = !sw.hideHandles && !sw.hideTip;
  shown.cylinder = shown.arrow = !sw.hideTip;
  return shown;
}

PropMeshes BuildPropMeshes(bool fanNormals) {
  const auto normal = [fanNormals](double z) { return fanNormals ? std::optional<double>(z) : std::nullopt; };
  PropMeshes m;
  m.sphere = BuildSolidSphere(Shapes::kHandleRadius);
  m.rodDown = BuildCylinder(0.0, -Shapes::kRodLength, Shapes::kRodSides, Shapes::kRodRadius);
  m.rodUp = BuildCylinder(0.0, Shapes::kRodLength, Shapes::kRodSides, Shapes::kRodRadius);
  m.box = BuildSolidBox(Shapes::kBoxSide, Shapes::kBoxSide, Shapes::kBoxHeight);
  const double h = Shapes::kCylinderHeight, r = Shapes::kCylinderRadius;
  m.cylinderWall = BuildCylinder(0.0, h, Shapes::kCylinderSides, r);
  m.cylinderBottom = fan(0.0, r, Shapes::kCylinderSides, 0.0, normal(-1.0));
  m.cylinderTop = fan(h, r, Shapes::kCylinderSides, h, normal(1.0));
  m.shaft = BuildCylinder(Shapes::kShaftFrom, Shapes::kShaftTo, Shapes::kArrowSides, Shapes::kShaftRadius);
  // This disc and the cone share their rim at height 3.4, so the head is closed; its normal faces
  // back along the shaft.
  m.headBase = fan(Shapes::kShaftTo, Shapes::kHeadRadius, Shapes::kArrowSides, Shapes::kShaftTo, normal(-1.0));
  m.headCone = fan(Shapes::kHeadTip, Shapes::kHeadRadius, Shapes::kArrowSides, Shapes::kShaftTo, std::nullopt);
  return m;
}

}  // namespace torvisk
