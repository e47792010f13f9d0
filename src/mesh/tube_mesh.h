#pragma once
// Closed triangle meshes of the rope's strands for printing: each strand's tube
// from the same sweep that the 3D view draws, with both ends capped, as one
// indexed surface whose faces all face outwards.
#include "model/helix_state.h"

#include <array>
#include <cstdint>
#include <vector>

namespace torvisk {

struct TriangleMesh {
  std::vector<WK3D> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;  // counter-clockwise seen from outside
};

struct MeshCheck {
  bool closed = false;      // every edge has exactly two faces
  bool oriented = false;    // and the two use it in opposite directions
  std::size_t badEdges = 0;
  double volume = 0;        // by the divergence theorem; positive when the faces face outwards
};

// The tube round points[0..count-1] with `sides` sides of the given radius,
// capped at its first sample and at the sample where the view's tube ends
// (the second to last). Appends to mesh. Raises TextError where the sweep does.
void AppendCappedTube(TriangleMesh& mesh, const WK3D* points, std::int32_t count, std::int32_t sides, double radius);
// The core strand of s (mesh/scene_props.h: LayOutCore) as a closed straight
// tube of GridDensity sides with flat ends; nothing without a core. Appends
// to mesh.
void AppendCoreTube(TriangleMesh& mesh, const HelixState& s);
// Every sampled strand of s (StrandCount of them) as a tube of radius 0.5
// with GridDensity sides, in strand order, then the core strand if s has
// one.
// These three look at the stop request (base/stop_request.h) as they go and
// throw StopRequested when a signal asks for a stop.
TriangleMesh BuildRopeMesh(const HelixState& s);
MeshCheck CheckMesh(const TriangleMesh& mesh);

}  // namespace torvisk
