#pragma once
// The props the scene shows round the strands, laid out in one place: their
// sizes (in tube diameters, model units), where each stands for a sampled
// rope, which of them the hide switches leave, and their meshes in their
// own frames. The renderer draws them (render/scene.cpp), the glTF scene
// writes them (mesh/rope_scene.h) and the fit bounds them
// (mesh/scene_fit.h), all from these values.
//
// A sphere with a rod at each strand end (the rods point away from the
// rope), the box under the start (its centre 1.5 below the strands' mean
// start), the cylinder above the strands' mean end (1 above it, 1 high) and
// the arrow over the cylinder, 1.5 above the mean end, lying across the axis
// along strand 0's last turn. A core strand, where the rope has one, is no
// prop but is laid out here as well.
#include "geometry/wk3d.h"
#include "mesh/sweep.h"
#include "model/helix_state.h"
#include "model/picture_settings.h"

#include <optional>
#include <vector>

namespace torvisk {

struct SceneShapes {
  // The strands: each tube, and the line along it just outside.
  static constexpr double kTubeRadius = 0.5, kLineRadius = 0.501;
  static constexpr double kHandleRadius = 0.5, kRodRadius = 0.1, kRodLength = 1.0;
  static constexpr int kRodSides = 10;
  static constexpr double kBoxSide = 6.0, kBoxHeight = 1.0, kBoxCentreBelow = 1.5;
  static constexpr double kCylinderRadius = 1.2, kCylinderAbove = 1.0, kCylinderHeight = 1.0;
  static constexpr int kCylinderSides = 40;
  static constexpr double kArrowAbove = 1.5, kShaftFrom = 1.0, kShaftTo = 3.4, kShaftRadius = 0.2;
  static constexpr double kHeadRadius = 0.4, kHeadTip = 4.4;
  static constexpr int kArrowSides = 20;
};

// Where the props stand for one rope, in model coordinates.
struct PropLayout {
  // The handles' centres: each strand's first and last point, in strand order.
  std::vector<WK3D> starts, ends;
  // The box's centre, the origin of the cylinder (its bottom's centre) and
  // its top's centre, and the origin of the arrow.
  WK3D boxCentre, cylinderBase, cylinderTop, arrowBase;
  // The arrow is laid flat (turned 90 degrees about the model's x axis) and
  // then turned by arrowTurn radians about its own y axis, which is then the
  // rope's axis: the angle of strand 0's last point about the axis.
  double arrowTurn = 0.0;
  // Where the arrow then points, (sin t, -cos t, 0): along the circle about
  // the axis through strand 0's last point, clockwise seen from +z.
  WK3D ArrowDirection() const;
};
// The props of s's sampled strands; nothing when a strand has no points.
std::optional<PropLayout> LayOutProps(const HelixState& s);

// The core strand of a sampled rope: a straight tube on the axis of its
// computed diameter, over the strands' length as their tubes run (from the
// height of their first sample to that of their second to last, where the
// sweep ends them).
struct CoreLayout {
  double radius = 0.0;
  double zFrom = 0.0, zTo = 0.0;
};
// Nothing without a core (CoreDiameter 0) or sampled strands of 3 points.
std::optional<CoreLayout> LayOutCore(const HelixState& s);
// The core as the window draws it and glTF keeps it: the wall as a cylinder
// of `sides` segments (its normals outward), then the bottom and top discs
// with their own normals (-z, +z).
Mesh BuildCoreMesh(const CoreLayout& core, int sides);

// Which props a picture under sw shows: the box unless it is hidden, the
// handles unless they are, those at the strands' ends and the cylinder and
// the arrow also not when the tip is hidden. All the props hidden leave
// the rope alone.
struct PropsShown {
  bool box = true, startHandles = true, endHandles = true, cylinder = true, arrow = true;
};
PropsShown ShownProps(const SceneSwitches& sw);

// The props' meshes, each in its own frame, where the layout's places put
// its origin: the sphere of a handle and its rods, down (from 0 to -1,
// under the start) and up; the box centred; the cylinder's wall from 0 to 1
// with its bottom and top discs; the arrow's shaft, the base disc of its
// head and the head's cone along its own z axis.
struct PropMeshes {
  Mesh sphere, rodDown, rodUp, box, cylinderWall, cylinderBottom, cylinderTop, shaft, headBase, headCone;
};
// With fanNormals the flat discs carry their own normal (for files);
// without it they carry none and are lit by the normal the wall drawn
// before them leaves current, as the window draws them. The cone never
// carries one: its winding faces outwards.
PropMeshes BuildPropMeshes(bool fanNormals);

}  // namespace torvisk
