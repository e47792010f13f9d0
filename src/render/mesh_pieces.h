#pragma once
// Long meshes cut into pieces with bounding boxes, so that a frame or a tile
// draws only the pieces that can reach its pixels. Every primitive is drawn
// in its own order as runs of whole pieces, each run an exact sub-range of
// the primitive's vertices (quad and triangle strips cut at even vertices,
// line strips sharing their joint), so every pixel that is drawn comes out
// as drawing the whole mesh gives it.
#include "mesh/sweep.h"

#include <cstdint>
#include <vector>

namespace torvisk {

struct MeshPieces {
  struct Piece {
    std::int32_t first = 0, count = 0;  // vertex range within the primitive
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  };
  // pieces[p] for mesh.primitives[p]; one piece for a primitive that is not cut.
  std::vector<std::vector<Piece>> pieces;
};

// Pieces of about piecePrimitives quads (triangles, segments) each.
MeshPieces CutMesh(const Mesh& mesh, std::int32_t piecePrimitives = 16);

// The window rectangle of the framebuffer that is drawn into: width x
// height pixels from (x, y), in window coordinates (rows from the bottom).
struct WindowRect {
  int width = 0, height = 0;
  int x = 0, y = 0;
};

// Draws mesh as DrawMesh does, leaving the same current normal and line
// width, but skips the pieces that lie wholly outside rect under the current
// model-view, projection and viewport (with a margin for wide lines). With a
// projection that is not affine it draws everything.
void DrawMeshPieces(const Mesh& mesh, const MeshPieces& pieces, const WindowRect& rect);
// The pieces [from, to) only, counted over all primitives in drawing order,
// without culling when rect is null: a mesh drawn in slices, one after the
// other, gives what drawing it at once gives. The primitives wholly before
// from leave their state (ApplyPrimitiveState), so a slice drawn on its own
// is drawn with the state it would have had.
void DrawMeshPieces(const Mesh& mesh, const MeshPieces& pieces, const WindowRect* rect, std::int64_t from,
                    std::int64_t to);
// For every piece in drawing order, 1 when DrawMeshPieces with rect would
// draw it under the current matrices and viewport, else 0; appended to out.
void AppendPieceVisibility(const Mesh& mesh, const MeshPieces& pieces, const WindowRect& rect,
                           std::vector<unsigned char>& out);
// All pieces of all primitives.
std::int64_t PieceCount(const MeshPieces& pieces);

}  // namespace torvisk
