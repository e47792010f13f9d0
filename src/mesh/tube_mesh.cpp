#include "mesh/tube_mesh.h"

#include "base/constants.h"
#include "base/stop_request.h"
#include "mesh/sweep.h"
#include "model/contact.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace torvisk {

namespace {

// Loops over millions of elements look at the stop request this often.
constexpr std::size_t kStopCheckEvery = std::size_t{1} << 18;

// A cap: a fan from the centre over the ring, wound so that its normal points
// along `outward`.
void appendCap(TriangleMesh& mesh, std::uint32_t centre, std::uint32_t ring0, std::int32_t sides, const WK3D& outward) {
  const WK3D& c = mesh.vertices[centre];
  const WK3D n = iloczynWektorowy(mesh.vertices[ring0] - c, mesh.vertices[ring0 + 1] - c);
  const bool flip = iloczynSkalarny(n, outward) < 0;
  for (std::int32_t i = 0; i < sides; ++i) {
    const std::uint32_t a = ring0 + i, b = ring0 + (i + 1) % sides;
    mesh.triangles.push_back(flip ? std::array<std::uint32_t, 3>{centre, b, a} : std::array<std::uint32_t, 3>{centre, a, b});
  }
}

}  // namespace

void AppendCappedTube(TriangleMesh& mesh, const WK3D* points, std::int32_t count, std::int32_t sides, double radius) {
  if (!points || count < 3 || sides < 3) return;
  const Mesh swept = BuildSweepTube(points, 0, count, sides, radius);
  if (swept.primitives.size() < static_cast<std::size_t>(sides)) return;
  const std::int32_t rings = count - 1;  // one ring per sample up to the second to last
  const std::uint32_t base = static_cast<std::uint32_t>(mesh.vertices.size());
  // Ring k, point i is band i's lower edge at sample k: the same numbers the
  // view draws. The band's upper edge is the next band's lower edge.
  for (std::int32_t k = 0; k < rings; ++k) {
    if (k % 256 == 0) ThrowIfStopRequested();
    for (std::int32_t i = 0; i < sides; ++i) {
      const std::vector<float>& v = swept.primitives[static_cast<std::size_t>(i)].vertices;
      const std::size_t at = static_cast<std::size_t>(2 * k) * 3;
      mesh.vertices.push_back({v[at], v[at + 1], v[at + 2]});
    }
  }
  auto idx = [&](std::int32_t k, std::int32_t i) { return base + static_cast<std::uint32_t>(k * sides + (i % sides)); };
  // The side faces wind with the sweep's sense of turning; make them face
  // away from the centre line.
  bool flip = false;
  if (rings > 1) {
    const WK3D& a = mesh.vertices[idx(0, 0)];
    const WK3D n = iloczynWektorowy(mesh.vertices[idx(0, 1)] - a, mesh.vertices[idx(1, 1)] - a);
    flip = iloczynSkalarny(n, a - points[0]) < 0;
  }
  for (std::int32_t k = 0; k + 1 < rings; ++k) {
    if (k % 256 == 0) ThrowIfStopRequested();
    for (std::int32_t i = 0; i < sides; ++i) {
      const std::uint32_t a = idx(k, i), b = idx(k, i + 1), c = idx(k + 1, i + 1), d = idx(k + 1, i);
      if (flip) {
        mesh.triangles.push_back({a, c, b});
        mesh.triangles.push_back({a, d, c});
      } else {
        mesh.triangles.push_back({a, b, c});
        mesh.triangles.push_back({a, c, d});
      }
    }
  }
  const std::uint32_t startCentre = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back(points[0]);
  const std::uint32_t endCentre = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back(points[count - 2]);
  const WK3D t0 = points[1] - points[0];
  const WK3D t1 = points[count - 1] - points[count - 2];
  appendCap(mesh, startCentre, idx(0, 0), sides, WK3D(-t0.x, -t0.y, -t0.z));
  appendCap(mesh, endCentre, idx(rings - 1, 0), sides, t1);
}

void AppendCoreTube(TriangleMesh& mesh, const HelixState& s, double clearance) {
  const std::optional<CoreLayout> core = LayOutCore(s);
  const std::int32_t sides = s.GridDensity;
  if (!core || sides < 3) return;
  const double radius = (1.0 - clearance) * core->radius;
  const std::uint32_t base = static_cast<std::uint32_t>(mesh.vertices.size());
  // Ring 0 at the start, ring 1 at the end, then the two centres.
  for (const double z : {core->zFrom, core->zTo})
    for (std::int32_t i = 0; i < sides; ++i) {
      const double a = kTwoPi * i / sides;
      mesh.vertices.push_back({radius * std::cos(a), radius * std::sin(a), z});
    }
  const std::uint32_t from = base + 2 * static_cast<std::uint32_t>(sides), to = from + 1;
  mesh.vertices.push_back({0.0, 0.0, core->zFrom});
  mesh.vertices.push_back({0.0, 0.0, core->zTo});
  // Counter-clockwise about +z: a, b along the start ring, c, d above them.
  for (std::int32_t i = 0; i < sides; ++i) {
    const std::uint32_t a = base + static_cast<std::uint32_t>(i);
    const std::uint32_t b = base + static_cast<std::uint32_t>((i + 1) % sides);
    const std::uint32_t c = b + static_cast<std::uint32_t>(sides), d = a + static_cast<std::uint32_t>(sides);
    mesh.triangles.push_back({a, b, c});
    mesh.triangles.push_back({a, c, d});
    mesh.triangles.push_back({from, b, a});
    mesh.triangles.push_back({to, d, c});
  }
}

TriangleMesh BuildRopeMesh(const HelixState& s, double clearance) {
  TriangleMesh mesh;
  // Room for every tube at once: growing would copy hundreds of MB and fault
  // in twice the pages.
  std::size_t vertices = 0, triangles = 0;
  const std::size_t sides = static_cast<std::size_t>(std::max<std::int32_t>(s.GridDensity, 0));
  for (int k = 0; k < SampledStrandCount(s); ++k) {
    const SampledStrand st = StrandAt(s, k);
    if (!st.points || st.count < 3 || sides < 3) continue;
    const std::size_t rings = static_cast<std::size_t>(st.count - 1);
    vertices += rings * sides + 2;
    triangles += 2 * sides * rings;
  }
  mesh.vertices.reserve(vertices);
  mesh.triangles.reserve(triangles);
  for (int k = 0; k < SampledStrandCount(s); ++k) {
    const SampledStrand st = StrandAt(s, k);
    AppendCappedTube(mesh, st.points, st.count, s.GridDensity, TubeRadius(clearance));
  }
  AppendCoreTube(mesh, s, clearance);
  return mesh;
}

double StrandsGapBound(const HelixState& s, const std::vector<const TriangleMesh*>& tubes, double within) {
  struct Segment {
    WK3D a, b, lo, hi;
    double reach = 0.0;
    int strand = 0;
  };
  std::vector<Segment> segments;
  const std::int32_t sides = s.GridDensity;
  double widest = 0.0;
  for (int k = 0; k < SampledStrandCount(s) && k < static_cast<int>(tubes.size()); ++k) {
    const SampledStrand st = StrandAt(s, k);
    const TriangleMesh& tube = *tubes[static_cast<std::size_t>(k)];
    if (!st.points || st.count < 3 || sides < 3) continue;
    const std::int32_t rings = st.count - 1;
    // The layout AppendCappedTube gives: ring after ring, then the two centres.
    if (tube.vertices.size() != static_cast<std::size_t>(rings) * sides + 2) return -1.0;
    const auto ringReach = [&](std::int32_t ring, const WK3D& a, const WK3D& b) {
      double r = 0.0;
      for (std::int32_t i = 0; i < sides; ++i) {
        const WK3D& v = tube.vertices[static_cast<std::size_t>(ring) * sides + i];
        r = std::max(r, SegmentDistance(v, v, a, b));
      }
      return r;
    };
    for (std::int32_t j = 0; j + 1 < rings; ++j) {
      if (j % 256 == 0) ThrowIfStopRequested();
      Segment g;
      g.a = st.points[j];
      g.b = st.points[j + 1];
      g.reach = std::max(ringReach(j, g.a, g.b), ringReach(j + 1, g.a, g.b));
      g.strand = k;
      g.lo = {std::min(g.a.x, g.b.x), std::min(g.a.y, g.b.y), std::min(g.a.z, g.b.z)};
      g.hi = {std::max(g.a.x, g.b.x), std::max(g.a.y, g.b.y), std::max(g.a.z, g.b.z)};
      widest = std::max(widest, g.reach);
      segments.push_back(g);
    }
  }
  // The segments filed by cells as wide as the farthest pair looked at.
  const double cell = std::max(within + 2.0 * widest, 1e-3);
  const auto key = [cell](double x, double y, double z) {
    const auto c = [cell](double v) { return static_cast<std::int64_t>(std::floor(v / cell)) & 0x1FFFFF; };
    return (c(x) << 42) | (c(y) << 21) | c(z);
  };
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> cells;
  for (std::uint32_t i = 0; i < segments.size(); ++i) {
    const Segment& g = segments[i];
    for (double x = std::floor(g.lo.x / cell); x <= std::floor(g.hi.x / cell); ++x)
      for (double y = std::floor(g.lo.y / cell); y <= std::floor(g.hi.y / cell); ++y)
        for (double z = std::floor(g.lo.z / cell); z <= std::floor(g.hi.z / cell); ++z)
          cells[key((x + 0.5) * cell, (y + 0.5) * cell, (z + 0.5) * cell)].push_back(i);
  }
  double gap = within;
  for (std::uint32_t i = 0; i < segments.size(); ++i) {
    if (i % 1024 == 0) ThrowIfStopRequested();
    const Segment& g = segments[i];
    // Every segment within one cell of this one's box lies in these cells.
    for (double x = std::floor(g.lo.x / cell) - 1; x <= std::floor(g.hi.x / cell) + 1; ++x)
      for (double y = std::floor(g.lo.y / cell) - 1; y <= std::floor(g.hi.y / cell) + 1; ++y)
        for (double z = std::floor(g.lo.z / cell) - 1; z <= std::floor(g.hi.z / cell) + 1; ++z) {
          const auto it = cells.find(key((x + 0.5) * cell, (y + 0.5) * cell, (z + 0.5) * cell));
          if (it == cells.end()) continue;
          for (const std::uint32_t j : it->second) {
            const Segment& h = segments[j];
            if (h.strand <= g.strand) continue;
            gap = std::min(gap, SegmentDistance(g.a, g.b, h.a, h.b) - g.reach - h.reach);
          }
        }
  }
  return gap;
}

MeshCheck CheckMesh(const TriangleMesh& mesh) {
  MeshCheck c;
  // The directed edges grouped by their first vertex (4 bytes an edge, and
  // one offset a vertex): a vertex has a handful of edges, and its
  // neighbours' lists lie close by in a mesh built ring after ring, so
  // counting an edge and its reverse is a short scan, with no sort.
  const std::size_t nv = mesh.vertices.size();
  std::vector<std::uint32_t> start(nv + 1, 0);
  for (std::size_t n = 0; n < mesh.triangles.size(); ++n) {
    if (n % kStopCheckEvery == 0) ThrowIfStopRequested();
    const auto& t = mesh.triangles[n];
    for (int e = 0; e < 3; ++e) {
      if (t[e] >= nv) {
        // An index past the vertices: no edge of it can be sound.
        c.badEdges = mesh.triangles.size() * 3;
        return c;
      }
      ++start[t[e] + 1];
    }
    const WK3D &a = mesh.vertices[t[0]], &b = mesh.vertices[t[1]], &d = mesh.vertices[t[2]];
    c.volume += iloczynSkalarny(a, iloczynWektorowy(b, d)) / 6.0;
  }
  for (std::size_t v = 0; v < nv; ++v) start[v + 1] += start[v];
  std::vector<std::uint32_t> to(static_cast<std::size_t>(start[nv]));
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& t : mesh.triangles)
      for (int e = 0; e < 3; ++e) to[fill[t[e]]++] = t[(e + 1) % 3];
  }
  const auto count = [&](std::uint32_t a, std::uint32_t b) {
    std::size_t n = 0;
    for (std::uint32_t k = start[a]; k < start[a + 1]; ++k) n += to[k] == b;
    return n;
  };
  // Each distinct directed edge once: it must occur once, and so must its
  // reverse.
  for (std::uint32_t a = 0; a < nv; ++a) {
    if (a % kStopCheckEvery == 0) ThrowIfStopRequested();
    for (std::uint32_t k = start[a]; k < start[a + 1]; ++k) {
      const std::uint32_t b = to[k];
      bool seen = false;
      for (std::uint32_t q = start[a]; q < k && !seen; ++q) seen = to[q] == b;
      if (seen) continue;
      if (count(a, b) != 1 || count(b, a) != 1) ++c.badEdges;
    }
  }
  c.closed = c.oriented = c.badEdges == 0 && !mesh.triangles.empty();
  return c;
}

}  // namespace torvisk
