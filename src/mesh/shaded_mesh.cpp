/*
 * Reduces drawn primitives to an indexed triangle list, and splits the vertices of such a list so
 * that each smooth side gets its own normal. TrianglesOf joins points by place, which gives
 * ShadeMesh the shared vertices it needs to average normals across neighbouring faces. ShadeMesh
 * lists the corners round each vertex, gathers them into groups by face direction and writes one
 * output vertex for each group.
 */
#include "mesh/shaded_mesh.h"

#include "base/constants.h"
#include "mesh/vec3.h"

#include <cmath>
#include <map>
#include <tuple>

namespace torvisk {

namespace {

using Vec = Vec3;

Vec unit(const Vec& v) {
  const double l = std::sqrt(dot(v, v));
  return l > 0 ? Vec{v[0] / l, v[1] / l, v[2] / l} : Vec{0.0, 0.0, 0.0};
}

}  // namespace

ShadedMesh ShadeMesh(const TriangleMesh& mesh, double scale, double creaseDegrees) {
  ShadedMesh out;
  const std::size_t nv = mesh.vertices.size(), nt = mesh.triangles.size();
  // Area-weighted face normals (twice the area long).
  std::vector<Vec> area(nt);
  for (std::size_t f = 0; f < nt; ++f) {
    const auto& t = mesh.triangles[f];
    area[f] = cross(sub(mesh.vertices[t[1]], mesh.vertices[t[0]]), sub(mesh.vertices[t[2]], mesh.vertices[t[0]]));
  }
  // The corners round each vertex, as face * 3 + corner.
  std::vector<std::uint32_t> start(nv + 1, 0);
  // Counting one slot ahead lets the running sum turn counts into offsets: the corners of v then
  // lie from start[v] up to start[v + 1]. An unused vertex has an empty range and so yields no
  // output.
  for (const auto& t : mesh.triangles)
    for (std::uint32_t v : t) ++start[v + 1];
  for (std::size_t v = 0; v < nv; ++v) start[v + 1] += start[v];
  // Face * 3 + corner fits: the triangles' indices are 32-bit.
  std::vector<std::uint32_t> corners(start[nv]);
  {
    // Write cursors are a copy, since start must stay intact for the grouping loop.
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t f = 0; f < nt; ++f)
      for (std::uint32_t c = 0; c < 3; ++c) corners[fill[mesh.triangles[f][c]]++] = static_cast<std::uint32_t>(f * 3 + c);
  }
  const double cosCrease = std::cos(creaseDegrees * kPi / 180.0);
  out.triangles.resize(nt);
  struct Group {
    Vec first;  // the direction of the group's first face
    Vec sum;
    std::uint32_t index;
  };
  std::vector<Group> groups;
  for (std::size_t v = 0; v < nv; ++v) {
    groups.clear();
    const auto& p = mesh.vertices[v];
    for (std::uint32_t i = start[v]; i < start[v + 1]; ++i) {
      const std::size_t f = corners[i] / 3;
      const Vec dir = unit(area[f]);
      Group* g = nullptr;
      // The test is against the group's first face, not its running sum, so the grouping can
      // depend on the order of the triangles. At 80 degrees the limit is about 0.174: a box's
      // perpendicular faces give 0 and stay apart.
      for (Group& h : groups)
        if (dot(h.first, dir) >= cosCrease) {
          g = &h;
          break;
        }
      if (!g) {
        groups.push_back({dir, {0.0, 0.0, 0.0}, static_cast<std::uint32_t>(out.positions.size())});
        g = &groups.back();
        out.positions.push_back({static_cast<float>(p[0] * scale), static_cast<float>(p[1] * scale),
                                 static_cast<float>(p[2] * scale)});
        out.normals.push_back({0.0f, 0.0f, 0.0f});
      }
      for (int k = 0; k < 3; ++k) g->sum[k] += area[f][k];
      out.triangles[f][corners[i] % 3] = g->index;
    }
    for (const Group& g : groups) {
      Vec n = unit(g.sum);
      // Opposed faces can cancel out when the crease angle is wide; the first face's direction
      // then stands in.
      if (dot(n, n) == 0) n = g.first;
      out.normals[g.index] = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
    }
  }
  return out;
}

TriangleMesh TrianglesOf(const Mesh& mesh) {
  TriangleMesh out;
  std::map<std::tuple<long long, long long, long long>, std::uint32_t> known;
  const auto vertexAt = [&](const std::vector<float>& v, std::size_t i) {
    const Vec p{v[3 * i], v[3 * i + 1], v[3 * i + 2]};
    // Points join when they round to the same step of 1e-6: 0.5 and 0.5000001 both give 500000.
    // The coordinates of the first one met are kept.
    const auto key = std::make_tuple(std::llround(p[0] * 1e6), std::llround(p[1] * 1e6), std::llround(p[2] * 1e6));
    const auto [at, added] = known.emplace(key, static_cast<std::uint32_t>(out.vertices.size()));
    if (added) out.vertices.push_back(p);
    return at->second;
  };
  for (const MeshPrimitive& prim : mesh.primitives) {
    const std::size_t n = prim.VertexCount();
    std::vector<std::array<std::size_t, 3>> tris;
    switch (prim.mode) {
      case PrimitiveKind::Triangles:
        for (std::size_t i = 0; i + 2 < n; i += 3) tris.push_back({i, i + 1, i + 2});
        break;
      case PrimitiveKind::Quads:
        for (std::size_t i = 0; i + 3 < n; i += 4) {
          tris.push_back({i, i + 1, i + 2});
          tris.push_back({i, i + 2, i + 3});
        }
        break;
      case PrimitiveKind::QuadStrip:
        for (std::size_t i = 0; i + 3 < n; i += 2) {
          // A strip lists its points in pairs, so a quad's outline runs i, i + 1, i + 3, i + 2;
          // four points give (0, 1, 3) and (0, 3, 2).
          tris.push_back({i, i + 1, i + 3});
          tris.push_back({i, i + 3, i + 2});
        }
        break;
      case PrimitiveKind::TriangleFan:
        for (std::size_t i = 1; i + 1 < n; ++i) tris.push_back({0, i, i + 1});
        break;
      case PrimitiveKind::LineStrip:
        break;
    }
    for (const auto& t : tris) {
      std::array<std::uint32_t, 3> idx{vertexAt(prim.vertices, t[0]), vertexAt(prim.vertices, t[1]),
                                       vertexAt(prim.vertices, t[2])};
      // A quad touching a sphere's pole has two corners in one place and loses one of its two
      // triangles here.
      if (idx[0] == idx[1] || idx[1] == idx[2] || idx[0] == idx[2]) continue;
      // The reference is taken only after all three lookups, since adding a vertex may move the
      // storage.
      const Vec& a = out.vertices[idx[0]];
      const Vec face = cross(sub(out.vertices[idx[1]], a), sub(out.vertices[idx[2]], a));
      if (!(dot(face, face) > 0)) continue;
      Vec along{0.0, 0.0, 0.0};
      if (prim.PerVertexNormals()) {
        for (std::size_t c : t)
          for (int k = 0; k < 3; ++k) along[k] += prim.normals[3 * c + k];
      } else if (prim.normals.size() == 3) {
        along = {prim.normals[0], prim.normals[1], prim.normals[2]};
      }
      // Swapping two corners reverses the winding. Without normals, along is zero, the product is
      // 0 and the order stays.
      if (dot(face, along) < 0) std::swap(idx[1], idx[2]);
      out.triangles.push_back(idx);
    }
  }
  return out;
}

}  // namespace torvisk
