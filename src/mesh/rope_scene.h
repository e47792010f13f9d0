#pragma once
// The 3D scene of the rope as separate parts, for files that keep the parts
// apart (glTF): each strand as its closed tube, the core strand, and the props the picture
// shows round it (the box under the rope, the handles at the strand ends, the
// cylinder and the arrow above), each with its colour slot and where it
// stands. The parts and their places are the ones the window draws.
#include "mesh/tube_mesh.h"
#include "model/helix_state.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace torvisk {

// Where one copy of a part stands: turned by a unit quaternion (x, y, z, w)
// about its own origin, then moved by translation.
struct PartPlacement {
  std::array<double, 3> translation{0.0, 0.0, 0.0};
  std::array<double, 4> rotation{0.0, 0.0, 0.0, 1.0};
};

struct ScenePart {
  std::string name;   // "strand 1", "box", "handle (start)", ...
  int colorSlot = 0;  // into SceneColorTable: 0 box, 1 helix 1, 2 helix 2, 3 handle, 4 cylinder, 5 arrow, 7 core
  bool closed = false;  // a closed solid (seen from outside only)
  TriangleMesh mesh;
  std::vector<PartPlacement> placements;  // one a copy; the strands stand at the origin
};

// Strand k of the sampled rope as its closed tube with end caps (the triangles
// BuildRopeMesh gives for it with that clearance, numbered from 0), "strand
// k+1", in the "helix 1" colour for even k and "helix 2" for odd k. Raises
// TextError where the sweep does.
ScenePart BuildStrandPart(const HelixState& s, int k, double clearance = 0.0);

// The core strand as its closed tube (AppendCoreTube's triangles), "core", in
// its own colour (slot 7); nothing for a rope without one.
std::optional<ScenePart> BuildCorePart(const HelixState& s, double clearance = 0.0);

// The box, the handles at the strands' starts and at their ends, the cylinder
// and the arrow, in that order, placed as the picture places them. Needs the
// sampled strands.
std::vector<ScenePart> BuildPropParts(const HelixState& s);

}  // namespace torvisk
