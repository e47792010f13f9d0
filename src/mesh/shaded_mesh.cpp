#include "mesh/shaded_mesh.h"

#include "base/constants.h"

#include <cmath>
#include <map>
#include <tuple>

namespace torvisk {

namespace {

WK3D unit(const WK3D& v) {
  const double l = dlugosc(v);
  return l > 0 ? v / l : WK3D();
}

}  // namespace

ShadedMesh ShadeMesh(const TriangleMesh& mesh, double scale, double creaseDegrees) {
  ShadedMesh out;
  const std::size_t nv = mesh.vertices.size(), nt = mesh.triangles.size();
  // Area-weighted face normals (twice the area long).
  std::vector<WK3D> area(nt);
  for (std::size_t f = 0; f < nt; ++f) {
    const auto& t = mesh.triangles[f];
    area[f] = iloczynWektorowy(mesh.vertices[t[1]] - mesh.vertices[t[0]], mesh.vertices[t[2]] - mesh.vertices[t[0]]);
  }
  // The corners round each vertex, as face * 3 + corner.
  std::vector<std::uint32_t> start(nv + 1, 0);
  for (const auto& t : mesh.triangles)
    for (std::uint32_t v : t) ++start[v + 1];
  for (std::size_t v = 0; v < nv; ++v) start[v + 1] += start[v];
  // Face * 3 + corner fits: the triangles' indices are 32-bit.
  std::vector<std::uint32_t> corners(start[nv]);
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t f = 0; f < nt; ++f)
      for (std::uint32_t c = 0; c < 3; ++c) corners[fill[mesh.triangles[f][c]]++] = static_cast<std::uint32_t>(f * 3 + c);
  }
  const double cosCrease = std::cos(creaseDegrees * kPi / 180.0);
  out.triangles.resize(nt);
  struct Group {
    WK3D first;  // the direction of the group's first face
    WK3D sum;
    std::uint32_t index;
  };
  std::vector<Group> groups;
  for (std::size_t v = 0; v < nv; ++v) {
    groups.clear();
    const auto& p = mesh.vertices[v];
    for (std::uint32_t i = start[v]; i < start[v + 1]; ++i) {
      const std::size_t f = corners[i] / 3;
      const WK3D dir = unit(area[f]);
      Group* g = nullptr;
      for (Group& h : groups)
        if (iloczynSkalarny(h.first, dir) >= cosCrease) {
          g = &h;
          break;
        }
      if (!g) {
        groups.push_back({dir, WK3D(), static_cast<std::uint32_t>(out.positions.size())});
        g = &groups.back();
        out.positions.push_back({static_cast<float>(p.x * scale), static_cast<float>(p.y * scale),
                                 static_cast<float>(p.z * scale)});
        out.normals.push_back({0.0f, 0.0f, 0.0f});
      }
      g->sum = g->sum + area[f];
      out.triangles[f][corners[i] % 3] = g->index;
    }
    for (const Group& g : groups) {
      WK3D n = unit(g.sum);
      if (iloczynSkalarny(n, n) == 0) n = g.first;
      out.normals[g.index] = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
    }
  }
  return out;
}

TriangleMesh TrianglesOf(const Mesh& mesh) {
  TriangleMesh out;
  std::map<std::tuple<long long, long long, long long>, std::uint32_t> known;
  const auto vertexAt = [&](const std::vector<float>& v, std::size_t i) {
    const WK3D p(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    const auto key = std::make_tuple(std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6));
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
      if (idx[0] == idx[1] || idx[1] == idx[2] || idx[0] == idx[2]) continue;
      const WK3D& a = out.vertices[idx[0]];
      const WK3D face = iloczynWektorowy(out.vertices[idx[1]] - a, out.vertices[idx[2]] - a);
      if (!(iloczynSkalarny(face, face) > 0)) continue;
      WK3D along;
      if (prim.PerVertexNormals()) {
        for (std::size_t c : t) along = along + WK3D(prim.normals[3 * c], prim.normals[3 * c + 1], prim.normals[3 * c + 2]);
      } else if (prim.normals.size() == 3) {
        along = WK3D(prim.normals[0], prim.normals[1], prim.normals[2]);
      }
      if (iloczynSkalarny(face, along) < 0) std::swap(idx[1], idx[2]);
      out.triangles.push_back(idx);
    }
  }
  return out;
}

}  // namespace torvisk
