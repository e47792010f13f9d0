#pragma once
// The tube sweep along a sampled strand, a line just outside the tube, and
// the wall of a straight cylinder on the z axis. Each is built as a plain
// mesh value, computed in doubles in drawing order and kept as floats, and
// drawn from that value; drawing a mesh gives the same picture as giving its
// vertices one at a time.
#include "geometry/wk3d.h"

#include <cstdint>
#include <vector>

namespace torvisk {

// How a primitive's vertices join, as the fixed-function pipeline's
// primitive modes of the same names do.
enum class PrimitiveKind { Triangles, Quads, QuadStrip, TriangleFan, LineStrip };

// One glBegin/glEnd primitive. normals holds either one normal per vertex,
// exactly one normal given before the primitive begins, or nothing (the
// primitive is lit with whatever normal is current). A line width of 0 means
// "not touched".
struct MeshPrimitive {
  PrimitiveKind mode = PrimitiveKind::Triangles;
  std::vector<float> normals;   // x, y, z triples
  std::vector<float> vertices;  // x, y, z triples
  float lineWidthBefore = 0.0f;
  float lineWidthAfter = 0.0f;

  std::size_t VertexCount() const { return vertices.size() / 3; }
  bool PerVertexNormals() const { return !normals.empty() && normals.size() == vertices.size(); }
};

struct Mesh {
  std::vector<MeshPrimitive> primitives;
};

// sides quad strips, then one triangle fan closing the far end at
// points[end-2]. Nothing for no points, an empty range, a range of one point
// or sides < 1. Geometry errors (coincident samples, a segment parallel to
// the next mitre plane) raise TextError and yield nothing. A stop request
// (base/stop_request.h) throws StopRequested between two bands.
Mesh BuildSweepTube(const WK3D* points, std::int32_t first, std::int32_t end, std::int32_t sides, double radius);
// One line strip through point 0 of every ring, pushed out to offset, ending
// at the centre point points[end-2]; width 2.0 while drawn, 0.5 afterwards.
Mesh BuildSweepLine(const WK3D* points, std::int32_t first, std::int32_t end, double offset);
// One quad strip of segments + 1 pairs, (x, y, zB) then (x, y, zA), each pair
// after its normal (x, y, 0) of length radius. Nothing for segments < 1.
Mesh BuildCylinder(double zA, double zB, std::int32_t segments, double radius);

}  // namespace torvisk
