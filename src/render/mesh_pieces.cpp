#include "render/mesh_pieces.h"

#include "render/draw_mesh.h"
#include "render/gl.h"

#include <algorithm>
#include <cmath>

namespace torvisk {

namespace {

// Vertices a piece of n primitives takes, and the vertices one piece shares
// with the next.
struct Cut {
  std::int32_t step = 0, overlap = 0;
};
Cut cutFor(PrimitiveKind mode, std::int32_t n) {
  switch (mode) {
    case PrimitiveKind::QuadStrip: return {2 * n, 2};
    case PrimitiveKind::LineStrip: return {n, 1};
    case PrimitiveKind::Triangles: return {3 * n, 0};
    case PrimitiveKind::Quads: return {4 * n, 0};
    case PrimitiveKind::TriangleFan: break;  // drawn whole
  }
  return {0, 0};
}

// Pixels beyond its vertices a piece can reach: wide lines, outlines.
constexpr double kMarginPixels = 4.0;

}  // namespace

MeshPieces CutMesh(const Mesh& mesh, std::int32_t piecePrimitives) {
  MeshPieces out;
  out.pieces.reserve(mesh.primitives.size());
  for (const MeshPrimitive& p : mesh.primitives) {
    std::vector<MeshPieces::Piece> list;
    const std::int32_t n = static_cast<std::int32_t>(p.VertexCount());
    const Cut cut = cutFor(p.mode, std::max<std::int32_t>(piecePrimitives, 1));
    const std::int32_t step = cut.step > 0 ? cut.step : std::max<std::int32_t>(n, 1);
    for (std::int32_t first = 0; first < n || (n == 0 && list.empty()); first += step) {
      MeshPieces::Piece piece;
      piece.first = first;
      piece.count = std::min(n - first, step + cut.overlap);
      if (n == 0) piece.count = 0;
      for (int c = 0; c < 3; ++c) {
        piece.lo[c] = INFINITY;
        piece.hi[c] = -INFINITY;
      }
      for (std::int32_t v = first; v < first + piece.count; ++v)
        for (int c = 0; c < 3; ++c) {
          const float x = p.vertices[3 * static_cast<std::size_t>(v) + static_cast<std::size_t>(c)];
          piece.lo[c] = std::min(piece.lo[c], x);
          piece.hi[c] = std::max(piece.hi[c], x);
        }
      list.push_back(piece);
      if (n == 0) break;
      // The last vertices are shared, not a piece of their own.
      if (first + step + cut.overlap >= n) break;
    }
    out.pieces.push_back(std::move(list));
  }
  return out;
}

std::int64_t PieceCount(const MeshPieces& pieces) {
  std::int64_t n = 0;
  for (const auto& list : pieces.pieces) n += static_cast<std::int64_t>(list.size());
  return n;
}

namespace {

// Window x and y as affine functions of object coordinates.
struct WindowMap {
  bool affine = false;
  double x[4] = {}, y[4] = {};
};

WindowMap currentWindowMap() {
  double mv[16], pr[16];
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  WindowMap map;
  // clip = pr * mv; column-major.
  double m[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double v = 0;
      for (int k = 0; k < 4; ++k) v += pr[k * 4 + r] * mv[c * 4 + k];
      m[c * 4 + r] = v;
    }
  if (m[3] != 0.0 || m[7] != 0.0 || m[11] != 0.0 || m[15] != 1.0) return map;
  for (int c = 0; c < 4; ++c) {
    map.x[c] = m[c * 4 + 0] * vp[2] / 2.0;
    map.y[c] = m[c * 4 + 1] * vp[3] / 2.0;
  }
  map.x[3] += vp[0] + vp[2] / 2.0;
  map.y[3] += vp[1] + vp[3] / 2.0;
  map.affine = true;
  return map;
}

bool meets(const WindowMap& map, const MeshPieces::Piece& piece, const WindowRect& rect) {
  if (piece.count == 0) return false;
  const auto range = [&](const double* a, double& lo, double& hi) {
    double centre = a[3], half = 0;
    for (int c = 0; c < 3; ++c) {
      const double mid = 0.5 * (static_cast<double>(piece.lo[c]) + piece.hi[c]);
      const double ext = 0.5 * (static_cast<double>(piece.hi[c]) - piece.lo[c]);
      centre += a[c] * mid;
      half += std::fabs(a[c]) * ext;
    }
    lo = centre - half - kMarginPixels;
    hi = centre + half + kMarginPixels;
  };
  double x0, x1, y0, y1;
  range(map.x, x0, x1);
  range(map.y, y0, y1);
  return x1 >= rect.x && x0 <= rect.x + rect.width && y1 >= rect.y && y0 <= rect.y + rect.height;
}

}  // namespace

void AppendPieceVisibility(const Mesh& mesh, const MeshPieces& pieces, const WindowRect& rect,
                           std::vector<unsigned char>& out) {
  if (pieces.pieces.size() != mesh.primitives.size()) {
    // As DrawMeshPieces: the whole mesh goes with the first piece.
    const std::int64_t n = PieceCount(pieces);
    for (std::int64_t k = 0; k < n; ++k) out.push_back(k == 0 ? 1 : 0);
    return;
  }
  const WindowMap map = currentWindowMap();
  for (const auto& list : pieces.pieces)
    for (const MeshPieces::Piece& piece : list)
      out.push_back(piece.count > 0 && (!map.affine || meets(map, piece, rect)) ? 1 : 0);
}

void DrawMeshPieces(const Mesh& mesh, const MeshPieces& pieces, const WindowRect& rect) {
  DrawMeshPieces(mesh, pieces, &rect, 0, PieceCount(pieces));
}

void DrawMeshPieces(const Mesh& mesh, const MeshPieces& pieces, const WindowRect* rect, std::int64_t from,
                    std::int64_t to) {
  if (pieces.pieces.size() != mesh.primitives.size()) {
    // Pieces of another mesh: no piece is known, the whole mesh is one.
    if (from <= 0 && to > 0) DrawMesh(mesh);
    return;
  }
  const WindowMap map = rect ? currentWindowMap() : WindowMap{};
  const bool all = !rect || !map.affine;
  std::int64_t at = 0;  // the number of the primitive's first piece
  for (std::size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
    const MeshPrimitive& p = mesh.primitives[pi];
    const auto& list = pieces.pieces[pi];
    const std::int64_t firstHere = at, endHere = at + static_cast<std::int64_t>(list.size());
    at = endHere;
    if (endHere <= from) {
      ApplyPrimitiveState(p);
      continue;
    }
    if (firstHere >= to) continue;
    // The state a primitive sets before it is set again for every slice of
    // it (the caller may draw elsewhere in between); what it leaves after
    // it goes with its last piece.
    const bool ends = endHere <= to;
    if (BeginPrimitive(p)) {
      const std::size_t k0 = static_cast<std::size_t>(std::max<std::int64_t>(from - firstHere, 0));
      const std::size_t k1 = static_cast<std::size_t>(std::min<std::int64_t>(to, endHere) - firstHere);
      // Runs of neighbouring pieces are drawn as one range.
      std::int32_t runFirst = -1, runEnd = 0;
      for (std::size_t k = k0; k < k1; ++k) {
        const MeshPieces::Piece& piece = list[k];
        if (piece.count == 0 || (!all && !meets(map, piece, *rect))) continue;
        if (runFirst >= 0 && piece.first <= runEnd) {
          runEnd = std::max(runEnd, piece.first + piece.count);
          continue;
        }
        if (runFirst >= 0) glDrawArrays(PrimitiveGlMode(p.mode), runFirst, runEnd - runFirst);
        runFirst = piece.first;
        runEnd = piece.first + piece.count;
      }
      if (runFirst >= 0) glDrawArrays(PrimitiveGlMode(p.mode), runFirst, runEnd - runFirst);
      // As DrawMesh: the last normal given stays current for the discs.
      EndPrimitive(p, ends);
    }
    if (ends && p.lineWidthAfter > 0.0f) glLineWidth(p.lineWidthAfter);
  }
}

}  // namespace torvisk
