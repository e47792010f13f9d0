#include "mesh/sweep.h"

#include "base/constants.h"
#include "base/stop_request.h"
#include "geometry/rotations.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

namespace torvisk {

namespace {

void put(std::vector<float>& out, const WK3D& v) {
  out.push_back(static_cast<float>(v.x));
  out.push_back(static_cast<float>(v.y));
  out.push_back(static_cast<float>(v.z));
}

// Fixes the sweep's own rotation state so that obrotWW(a, state) is the
// radius vector r0 turned by a about the first segment.
void frameSetUp(const WK3D* P, std::int32_t first, double r, RotationState& state) {
  const WK3D t0 = P[first + 1] - P[first];
  WK3D p(t0.y, -t0.x, 0.0);
  // A first segment along z (or nearly) has no horizontal normal of its own.
  if (dlugosc(p) < 1e-5) p = WK3D(1.0, 0.0, 0.0);
  const WK3D r0 = r * wersor(p);
  (void)obrot(t0, r0, 0.0, state);
}

// Moves q along the incoming segment of sample k into its mitre plane.
WK3D carry(const WK3D* P, std::int32_t k, const WK3D& q) {
  const WK3D bisector = wersor(P[k] - P[k - 1]) + wersor(P[k + 1] - P[k]);
  return PPrPl(P[k] - P[k - 1], q, bisector, P[k]);
}

bool usableRange(const WK3D* points, std::int32_t first, std::int32_t end) {
  // A single point has no first segment to set up a frame along.
  return points != nullptr && first >= 0 && end - first >= 2;
}

}  // namespace

namespace {

// Band i of the tube: the quad strip from starts[i] and starts[i + 1] along
// the strand; its last lower point goes into ring[i].
MeshPrimitive sweepBand(const WK3D* P, std::int32_t first, std::int32_t end, const WK3D& start0, const WK3D& start1,
                        WK3D& ringPoint) {
  const std::size_t perBand = 6 * static_cast<std::size_t>(end - first - 1);
  WK3D q0 = start0, q1 = start1;
  MeshPrimitive strip;
  strip.mode = PrimitiveKind::QuadStrip;
  strip.normals.reserve(perBand);
  strip.vertices.reserve(perBand);
  put(strip.normals, wersor(q0 - P[first]));
  put(strip.vertices, q0);
  put(strip.normals, wersor(q1 - P[first]));
  put(strip.vertices, q1);
  for (std::int32_t k = first + 1; k < end - 1; ++k) {
    q0 = carry(P, k, q0);
    q1 = carry(P, k, q1);
    put(strip.normals, wersor(q0 - P[k]));
    put(strip.vertices, q0);
    put(strip.normals, wersor(q1 - P[k]));
    put(strip.vertices, q1);
    if (k == end - 2) ringPoint = q0;
  }
  return strip;
}

// Below this many points a band, a tube is swept on the calling thread
// alone: starting threads would cost more.
constexpr std::int64_t kPointsForThreads = 200000;

}  // namespace

Mesh BuildSweepTube(const WK3D* P, std::int32_t first, std::int32_t end, std::int32_t sides, double radius) {
  Mesh mesh;
  if (!usableRange(P, first, end) || sides < 1) return mesh;
  RotationState ring0;
  frameSetUp(P, first, radius, ring0);
  const double step = kTwoPi / sides;
  // The bands' first points, from the rotation state the set-up left; then
  // each band is carried along the strand on its own, and the bands are
  // shared among threads. Every band's numbers are those of sweeping the
  // bands one after the other.
  std::vector<WK3D> starts(static_cast<std::size_t>(sides) + 1);
  for (std::int32_t i = 0; i <= sides; ++i) starts[static_cast<std::size_t>(i)] = P[first] + obrotWW(i * step, ring0);
  std::vector<WK3D> ring(static_cast<std::size_t>(sides));
  mesh.primitives.resize(static_cast<std::size_t>(sides));
  const std::int64_t work = static_cast<std::int64_t>(sides) * (end - first);
#ifdef TORVISK_NO_THREADS
  constexpr unsigned cores = 1;
#else
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
#endif
  const int threads = work < kPointsForThreads ? 1 : static_cast<int>(std::min<std::int64_t>({cores, 8, sides}));
  // The first error in band order is the one raised, as one thread raises it.
  std::vector<std::exception_ptr> failed(static_cast<std::size_t>(sides));
  const auto sweep = [&](int t) {
    for (std::int32_t i = t; i < sides; i += threads) {
      const std::size_t b = static_cast<std::size_t>(i);
      try {
        ThrowIfStopRequested();  // a long tube is many bands: a signal stops it between two
        mesh.primitives[b] = sweepBand(P, first, end, starts[b], starts[b + 1], ring[b]);
      } catch (...) {
        failed[b] = std::current_exception();
        return;
      }
    }
  };
  if (threads == 1) {
    sweep(0);
  } else {
    std::vector<std::thread> pool;
    int started = 1;
    try {
      for (; started < threads; ++started) pool.emplace_back(sweep, started);
    } catch (const std::system_error&) {
      // No more threads to be had (under a memory limit, say): the bands of
      // those not started are swept here, so the mesh is the same.
    }
    for (int t = started; t < threads; ++t) sweep(t);
    sweep(0);
    for (std::thread& th : pool) th.join();
  }
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
  MeshPrimitive disc;
  disc.mode = PrimitiveKind::TriangleFan;
  put(disc.normals, wersor(P[end - 1] - P[end - 2]));
  put(disc.vertices, P[end - 2]);
  for (const WK3D& q : ring) put(disc.vertices, q);
  put(disc.vertices, ring[0]);
  mesh.primitives.push_back(std::move(disc));
  return mesh;
}

Mesh BuildSweepLine(const WK3D* P, std::int32_t first, std::int32_t end, double offset) {
  Mesh mesh;
  if (!usableRange(P, first, end)) return mesh;
  RotationState ring0;
  frameSetUp(P, first, offset, ring0);
  MeshPrimitive line;
  line.mode = PrimitiveKind::LineStrip;
  line.lineWidthBefore = 2.0f;
  line.lineWidthAfter = 0.5f;
  WK3D q = P[first] + obrotWW(0.0, ring0);
  put(line.vertices, q);
  for (std::int32_t k = first + 1; k < end - 1; ++k) {
    q = carry(P, k, q);
    put(line.vertices, q);
  }
  put(line.vertices, P[end - 2]);
  mesh.primitives.push_back(std::move(line));
  return mesh;
}

Mesh BuildCylinder(double zA, double zB, std::int32_t segments, double radius) {
  Mesh mesh;
  if (segments < 1) return mesh;
  const double step = kTwoPi / segments;
  MeshPrimitive strip;
  strip.mode = PrimitiveKind::QuadStrip;
  for (std::int32_t i = 0; i <= segments; ++i) {
    const double theta = step * i;
    const double x = radius * std::cos(theta);
    const double y = radius * std::sin(theta);
    const WK3D n(x, y, 0.0);
    put(strip.normals, n);
    put(strip.vertices, WK3D(x, y, zB));
    put(strip.normals, n);
    put(strip.vertices, WK3D(x, y, zA));
  }
  mesh.primitives.push_back(std::move(strip));
  return mesh;
}

}  // namespace torvisk
