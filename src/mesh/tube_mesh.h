#pragma once
// Closed triangle meshes of the rope's strands for printing: each strand's tube
// from the same sweep that the 3D view draws, with both ends capped, as one
// indexed surface whose faces all face outwards.
#include "mesh/scene_props.h"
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
// A clearance C in [0, kMaxClearance) shrinks every tube's diameter from 1
// (touching its neighbours) to 1 - C, so that neighbouring strands' tubes
// stand apart and can be printed as separate solids.
inline constexpr double kMaxClearance = 0.5;
inline double TubeRadius(double clearance) { return (1.0 - clearance) * SceneShapes::kTubeRadius; }

// The core strand of s (LayOutCore) as a closed straight tube of
// GridDensity sides with flat ends, its diameter shrunk by the clearance as
// the strands' are (times 1 - C: it then stands at least C clear of strands
// resting on it); nothing without a core. Appends to mesh.
void AppendCoreTube(TriangleMesh& mesh, const HelixState& s, double clearance = 0.0);
// Every sampled strand of s (StrandCount of them) as a tube of radius
// TubeRadius(clearance) with GridDensity sides, in strand order, then the
// core strand if s has one.
// These look at the stop request (base/stop_request.h) as they go and
// throw StopRequested when a signal asks for a stop.
TriangleMesh BuildRopeMesh(const HelixState& s, double clearance = 0.0);
MeshCheck CheckMesh(const TriangleMesh& mesh);

// A lower bound of the gap between the tubes of different strands, tubes[k]
// being strand k of s as AppendCappedTube made it (on its own, numbered from
// 0). Each face lies within its segment's reach (the farthest of the rings
// at the segment's ends from the chord between them, the centre line's
// segment) of that chord, as distance to a segment is convex; so two tubes
// keep at least the chords' distance less their two reaches apart. Pairs of
// segments farther than `within` apart are not measured: the result is at
// most within. Negative where the bound cannot rule out that the tubes meet
// (touching tubes always).
double StrandsGapBound(const HelixState& s, const std::vector<const TriangleMesh*>& tubes, double within);

}  // namespace torvisk
