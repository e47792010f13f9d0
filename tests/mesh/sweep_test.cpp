// The sweep, the cylinder wall and the solids as mesh values, without GL.
#include "base/text_error.h"
#include "mesh/solids.h"
#include "mesh/sweep.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace torvisk;

namespace {

// Vertices lie in one flat array, three numbers each, so vertex 2 is read from entries 6, 7 and 8.
// The index is not checked here; the tests settle the vertex count first or loop below it.
WK3D vertexOf(const MeshPrimitive& p, std::size_t i) {
  return {p.vertices[3 * i], p.vertices[3 * i + 1], p.vertices[3 * i + 2]};
}
// Valid for any i only when the primitive has a normal per vertex. A fan with a single normal
// given before it can be asked for i = 0 alone.
WK3D normalOf(const MeshPrimitive& p, std::size_t i) {
  return {p.normals[3 * i], p.normals[3 * i + 1], p.normals[3 * i + 2]};
}
double dist(const WK3D& a, const WK3D& b) { return dlugosc(a - b); }

// Each sample is computed from the start rather than from the one before, so rounding does not
// build up along the strand.
std::vector<WK3D> straight(WK3D start, WK3D step, int n) {
  std::vector<WK3D> p;
  for (int i = 0; i < n; ++i) p.push_back(start + static_cast<double>(i) * step);
  return p;
}

// The angle runs from +y towards +x, starting at (0, radius, 0). With the usual dt = 0.25 and dz =
// 0.12, a full turn takes about 25 samples and rises about 3.0.
std::vector<WK3D> helix(int n, double radius, double dz, double dt) {
  std::vector<WK3D> p;
  for (int i = 0; i < n; ++i) p.push_back({radius * std::sin(i * dt), radius * std::cos(i * dt), i * dz});
  return p;
}

// Strand i of a tube: the vertex pairs, one per ring.
struct Band {
  // Held by reference, so the mesh must outlive the Band; a Band on a temporary mesh would dangle.
  const MeshPrimitive& strip;
  WK3D lower(std::size_t ring) const { return vertexOf(strip, 2 * ring); }
  WK3D upper(std::size_t ring) const { return vertexOf(strip, 2 * ring + 1); }
};

TEST(SweepTube, StraightStrandKeepsCircularRingsAtRightAnglesToIt) {
  const WK3D step(0.3, -0.2, 0.1);
  const auto P = straight({1, 2, 3}, step, 7);
  const int sides = 12;
  const Mesh m = BuildSweepTube(P.data(), 0, 7, sides, 0.5);
  ASSERT_EQ(m.primitives.size(), static_cast<std::size_t>(sides) + 1);
  const WK3D dir = wersor(step);
  for (int i = 0; i < sides; ++i) {
    const MeshPrimitive& s = m.primitives[i];
    EXPECT_EQ(s.mode, PrimitiveKind::QuadStrip);
    ASSERT_EQ(s.VertexCount(), 2u * 6u);  // one pair per sample but the last
    ASSERT_TRUE(s.PerVertexNormals());
    for (std::size_t v = 0; v < s.VertexCount(); ++v) {
      // Integer division takes both vertices of a pair to their sample: v = 6 and v = 7 both
      // belong to P[3].
      const WK3D centre = P[v / 2];
      const WK3D off = vertexOf(s, v) - centre;
      EXPECT_NEAR(dlugosc(off), 0.5, 1e-6);
      EXPECT_NEAR(iloczynSkalarny(off, dir), 0.0, 1e-6);
      // Comparing with the unit offset checks the normal's direction and its length at once.
      EXPECT_NEAR(dist(normalOf(s, v), wersor(off)), 0.0, 1e-6);
    }
  }
}

TEST(SweepTube, NeighbouringBandsShareTheirEdges) {
  const auto P = helix(40, 0.6, 0.12, 0.25);
  const int sides = 9;
  const Mesh m = BuildSweepTube(P.data(), 0, 40, sides, 0.5);
  for (int i = 0; i < sides; ++i) {
    // The modulo pairs the last band with the first, so the seam of the tube is checked too.
    Band a{m.primitives[i]}, b{m.primitives[(i + 1) % sides]};
    for (std::size_t r = 0; r < 39; ++r) EXPECT_NEAR(dist(a.upper(r), b.lower(r)), 0.0, 1e-5) << i << " " << r;
  }
}

TEST(SweepTube, QuadsFaceOutwards) {
  // Along a helix the carried rings tilt; the geometric normal of every quad
  // must still point away from the centre line, like the vertex normals.
  const auto P = helix(30, 0.6, 0.12, 0.25);
  const Mesh m = BuildSweepTube(P.data(), 0, 30, 8, 0.5);
  for (int i = 0; i < 8; ++i) {
    const MeshPrimitive& s = m.primitives[i];
    // Written as q + 3 < count so that the unsigned arithmetic cannot wrap on a short strip. Here
    // 30 samples give 29 rings, 58 vertices and 28 quads, the last at q = 54.
    for (std::size_t q = 0; q + 3 < s.VertexCount(); q += 2) {
      // Quad q of a strip: v0, v1, v3, v2.
      const WK3D v0 = vertexOf(s, q), v1 = vertexOf(s, q + 1), v3 = vertexOf(s, q + 3);
      const WK3D face = iloczynWektorowy(v1 - v0, v3 - v0);
      // v0 and v3 are opposite corners, so the sum of their normals takes in both rings and both
      // edges of the quad and leans to neither side.
      EXPECT_GT(iloczynSkalarny(face, normalOf(s, q) + normalOf(s, q + 3)), 0.0) << i << " " << q;
    }
  }
}

// A strand along z needs a rule of its own: the start direction (y, -x, 0) that the next test
// expects would be the zero vector here.
TEST(SweepTube, FirstSegmentAlongZPutsRingPointZeroAtPlusX) {
  const auto P = straight({0.5, -1, 2}, {0, 0, 0.7}, 4);
  const Mesh m = BuildSweepTube(P.data(), 0, 4, 6, 0.5);
  EXPECT_NEAR(dist(vertexOf(m.primitives[0], 0), P[0] + WK3D(0.5, 0, 0)), 0.0, 1e-7);
}

TEST(SweepTube, FourSidesMakeASquareStartingAlongP) {
  const WK3D t0(1, 2, 0.5);
  const auto P = straight({0, 0, 0}, t0, 3);
  const Mesh m = BuildSweepTube(P.data(), 0, 3, 4, 1.0);
  // For t0 = (1, 2, 0.5) this is (2, -1, 0) / sqrt(5), at right angles to t0 because 2 - 2 = 0.
  const WK3D p = wersor(WK3D(t0.y, -t0.x, 0));
  std::vector<WK3D> ring;
  // The strand starts at the origin and the radius is 1, so these vertices are themselves the unit
  // offsets from the centre line. That is why they can be compared with p directly and used in the
  // cross product below.
  for (int i = 0; i < 4; ++i) ring.push_back(vertexOf(m.primitives[i], 0));
  EXPECT_NEAR(dist(ring[0], p), 0.0, 1e-6);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(dist(ring[i], ring[(i + 1) % 4]), std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(dist(ring[i], ring[(i + 2) % 4]), 2.0, 1e-6);
  }
  // Right-handed about the first segment.
  EXPECT_GT(iloczynSkalarny(iloczynWektorowy(ring[0], ring[1]), t0), 0.0);
}

TEST(SweepTube, TwoPointsGiveOneRingAndACollapsedDisc) {
  const auto P = straight({1, 1, 1}, {0, 1, 0}, 2);
  const Mesh m = BuildSweepTube(P.data(), 0, 2, 5, 0.5);
  ASSERT_EQ(m.primitives.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.primitives[i].VertexCount(), 2u);
  const MeshPrimitive& disc = m.primitives[5];
  // The centre, five rim points and the first rim point again. The strand starts at (1, 1, 1), so
  // rim points equal to a default WK3D can be told apart from ones lying round P[0].
  ASSERT_EQ(disc.VertexCount(), 7u);
  EXPECT_EQ(vertexOf(disc, 0), P[0]);
  for (std::size_t v = 1; v < 7; ++v) EXPECT_EQ(vertexOf(disc, v), WK3D());

  const Mesh line = BuildSweepLine(P.data(), 0, 2, 0.501);
  ASSERT_EQ(line.primitives.size(), 1u);
  // One ring point for the only sample that has a ring, then the centre of that sample.
  ASSERT_EQ(line.primitives[0].VertexCount(), 2u);
  EXPECT_NEAR(dist(vertexOf(line.primitives[0], 0), P[0]), 0.501, 1e-6);
  EXPECT_EQ(vertexOf(line.primitives[0], 1), P[0]);
}

TEST(SweepTube, EndDiscClosesTheLastRingAtTheSecondToLastSample) {
  const auto P = helix(25, 0.6, 0.12, 0.25);
  const int sides = 7;
  const Mesh m = BuildSweepTube(P.data(), 0, 25, sides, 0.5);
  const MeshPrimitive& disc = m.primitives.back();
  EXPECT_EQ(disc.mode, PrimitiveKind::TriangleFan);
  ASSERT_EQ(disc.VertexCount(), static_cast<std::size_t>(sides) + 2);
  EXPECT_NEAR(dist(vertexOf(disc, 0), P[23]), 0.0, 1e-6);
  // Exact equality, not a tolerance: the rim must reuse the very values of the last ring, or a
  // hairline gap could show between wall and disc. With 25 samples the last ring is number 23.
  for (int i = 0; i < sides; ++i) EXPECT_EQ(vertexOf(disc, 1 + i), Band{m.primitives[i]}.lower(23));
  EXPECT_EQ(vertexOf(disc, sides + 1), vertexOf(disc, 1));
  // One normal, given before the fan: the last segment's direction.
  ASSERT_EQ(disc.normals.size(), 3u);
  // Three stored numbers make one normal, so only index 0 may be read.
  EXPECT_NEAR(dist(normalOf(disc, 0), wersor(P[24] - P[23])), 0.0, 1e-6);
}

TEST(SweepLine, StraightAndEndingInTheCentreWithWidthHalf) {
  const WK3D step(0.1, 0.4, -0.3);
  const auto P = straight({2, 0, -1}, step, 8);
  const Mesh m = BuildSweepLine(P.data(), 0, 8, 0.501);
  ASSERT_EQ(m.primitives.size(), 1u);
  const MeshPrimitive& l = m.primitives[0];
  EXPECT_EQ(l.mode, PrimitiveKind::LineStrip);
  EXPECT_TRUE(l.normals.empty());
  EXPECT_EQ(l.lineWidthBefore, 2.0f);
  EXPECT_EQ(l.lineWidthAfter, 0.5f);
  ASSERT_EQ(l.VertexCount(), 8u);  // samples 0..6, then the centre of sample 6
  // The offset is taken from the line itself, as its direction is not what is tested here; on a
  // straight strand it must be carried along unchanged.
  const WK3D off = vertexOf(l, 0) - P[0];
  for (std::size_t v = 0; v < 7; ++v) EXPECT_NEAR(dist(vertexOf(l, v), P[v] + off), 0.0, 1e-6);
  EXPECT_NEAR(dist(vertexOf(l, 7), P[6]), 0.0, 1e-6);
}

TEST(SweepLine, FollowsPointZeroOfTheTubeRingsPushedOut) {
  const auto P = helix(30, 0.6, 0.12, 0.25);
  const Mesh tube = BuildSweepTube(P.data(), 0, 30, 10, 0.5);
  const Mesh line = BuildSweepLine(P.data(), 0, 30, 0.501);
  const Band band0{tube.primitives[0]};
  for (std::size_t k = 0; k < 29; ++k) {
    const WK3D expected = P[k] + (0.501 / 0.5) * (band0.lower(k) - P[k]);
    EXPECT_NEAR(dist(vertexOf(line.primitives[0], k), expected), 0.0, 1e-5) << k;
  }
}

// The range runs from first up to but not including end, so {2, 3} holds one sample, too few to
// give a direction.
struct EmptyCase {
  const char* name;
  bool noPoints;
  int first, end, sides;
};
class SweepNothing : public testing::TestWithParam<EmptyCase> {};
TEST_P(SweepNothing, DrawsNothing) {
  const auto P = straight({0, 0, 0}, {1, 0, 0}, 5);
  const EmptyCase& c = GetParam();
  const WK3D* pts = c.noPoints ? nullptr : P.data();
  EXPECT_TRUE(BuildSweepTube(pts, c.first, c.end, c.sides, 0.5).primitives.empty());
  // The line takes no side count, so the ZeroSides case, with its full range of five samples,
  // would be an ordinary line.
  if (c.sides > 0) {
    EXPECT_TRUE(BuildSweepLine(pts, c.first, c.end, 0.501).primitives.empty());
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, SweepNothing,
                         testing::Values(EmptyCase{"NoPoints", true, 0, 5, 6}, EmptyCase{"EmptyRange", false, 3, 3, 6},
                                         EmptyCase{"Reversed", false, 4, 1, 6}, EmptyCase{"OnePoint", false, 2, 3, 6},
                                         EmptyCase{"ZeroSides", false, 0, 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SweepTube, CoincidentSamplesRaiseAndBuildNothing) {
  std::vector<WK3D> P = straight({0, 0, 0}, {1, 0, 0}, 5);
  // Makes the segment from sample 2 to sample 3 a zero vector, which has no direction to
  // normalise.
  P[3] = P[2];
  // Caught by hand rather than with EXPECT_THROW because the message is compared as well.
  try {
    (void)BuildSweepTube(P.data(), 0, 5, 6, 0.5);
    FAIL() << "no error";
  } catch (const TextError& e) {
    EXPECT_STREQ(e.what(), "wersor(WK3D): Wektor zerowy");
  }
  EXPECT_THROW((void)BuildSweepLine(P.data(), 0, 5, 0.501), TextError);
}

// A tube large enough to be swept on several threads: its bands still join
// exactly, stay round the strand, and a fault anywhere raises as before.
TEST(SweepTube, ManyBandsOnThreadsJoinExactlyAndRaiseAsOne) {
  const int n = 400, sides = 1000;
  const auto H = helix(n, 0.6, 0.12, 0.25);
  const Mesh m = BuildSweepTube(H.data(), 0, n, sides, 0.5);
  ASSERT_EQ(m.primitives.size(), static_cast<std::size_t>(sides) + 1);
  // Each band's upper edge is carried from the same start as the next
  // band's lower edge, bit for bit; the last band's closes the ring a full
  // turn round, equal to the first band's lower edge up to rounding.
  for (int i = 0; i < sides; ++i) {
    Band a{m.primitives[i]}, b{m.primitives[(i + 1) % sides]};
    ASSERT_EQ(a.strip.VertexCount(), 2u * (n - 1));
    for (std::size_t r = 0; r + 1 < static_cast<std::size_t>(n); ++r) {
      // Band 999 meets band 0 here, the one seam where the two edges come from different angles, a
      // full turn and zero.
      if (i + 1 == sides) {
        ASSERT_NEAR(dist(a.upper(r), b.lower(r)), 0.0, 1e-6) << r;
        continue;
      }
      // ASSERT stops at the first mismatch; with 999 bands of 399 rings, EXPECT could print
      // hundreds of thousands of failures.
      ASSERT_EQ(a.upper(r).x, b.lower(r).x) << i << " " << r;
      ASSERT_EQ(a.upper(r).y, b.lower(r).y) << i << " " << r;
      ASSERT_EQ(a.upper(r).z, b.lower(r).z) << i << " " << r;
    }
  }
  const WK3D step(0.2, 0.1, -0.3);
  const auto S = straight({1, 1, 1}, step, n);
  const Mesh t = BuildSweepTube(S.data(), 0, n, sides, 0.5);
  // A sample of the vertices keeps the test quick. The odd stride of 53 lands on lower and upper
  // vertices in turn.
  for (int i = 0; i < sides; i += 37)
    for (std::size_t v = 0; v < t.primitives[i].VertexCount(); v += 53) {
      // Kept as floats up to 120 from the origin: a few millionths.
      const WK3D off = vertexOf(t.primitives[i], v) - S[v / 2];
      EXPECT_NEAR(dlugosc(off), 0.5, 1e-4);
      EXPECT_NEAR(iloczynSkalarny(off, wersor(step)), 0.0, 1e-4);
    }
  std::vector<WK3D> bad = S;
  // Samples 394 and 395 coincide, so the fault lies near the far end of the strand, after hundreds
  // of good segments.
  bad[n - 5] = bad[n - 6];
  try {
    (void)BuildSweepTube(bad.data(), 0, n, sides, 0.5);
    FAIL() << "no error";
  } catch (const TextError& e) {
    EXPECT_STREQ(e.what(), "wersor(WK3D): Wektor zerowy");
  }
}

TEST(BuildCylinder, ElevenPairsFromTopToBottom) {
  const Mesh m = BuildCylinder(0, 1, 10, 0.1);
  ASSERT_EQ(m.primitives.size(), 1u);
  const MeshPrimitive& s = m.primitives[0];
  EXPECT_EQ(s.mode, PrimitiveKind::QuadStrip);
  // Ten slices need eleven pairs, since the last pair repeats the first to close the wall. Even
  // vertices are at the top, z = 1, odd ones at the bottom.
  ASSERT_EQ(s.VertexCount(), 22u);
  EXPECT_NEAR(dist(vertexOf(s, 0), {0.1, 0, 1}), 0.0, 1e-7);
  EXPECT_NEAR(dist(vertexOf(s, 1), {0.1, 0, 0}), 0.0, 1e-7);
  EXPECT_NEAR(dist(vertexOf(s, 20), vertexOf(s, 0)), 0.0, 1e-7);
  // The last normal, which the discs after it use, is (radius, ~0, 0).
  EXPECT_NEAR(dist(normalOf(s, 21), {0.1, 0, 0}), 0.0, 1e-7);
  // The normals are as long as the radius, not unit length, so a change that normalises them fails
  // here.
  for (std::size_t v = 0; v < 22; ++v) EXPECT_NEAR(dlugosc(normalOf(s, v)), 0.1, 1e-7);
}

// Every face of a closed solid centred at the origin must wind
// anticlockwise seen from outside and carry outward normals.
void expectOutward(const Mesh& m) {
  for (const MeshPrimitive& p : m.primitives) {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(p.PerVertexNormals());
    std::vector<std::array<std::size_t, 3>> tris;
    if (p.mode == PrimitiveKind::Quads) {
      // One triangle settles the winding of a flat quad, so the other half is not tested.
      for (std::size_t q = 0; q + 3 < p.VertexCount(); q += 4) tris.push_back({q, q + 1, q + 2});
    } else {
      ASSERT_EQ(p.mode, PrimitiveKind::QuadStrip);
      for (std::size_t q = 0; q + 3 < p.VertexCount(); q += 2) {
        // Both halves are tested, because at a pole two corners of a quad meet and one half has no
        // area.
        tris.push_back({q, q + 1, q + 3});
        tris.push_back({q, q + 3, q + 2});
      }
    }
    for (const auto& t : tris) {
      const WK3D a = vertexOf(p, t[0]), b = vertexOf(p, t[1]), c = vertexOf(p, t[2]);
      const WK3D face = iloczynWektorowy(b - a, c - a);
      // The squared length of the cross product is four times the squared area; a sliver's
      // direction would be mere rounding.
      if (kwadratDlugosci(face) < 1e-12) continue;  // at a pole
      const WK3D centre = (1.0 / 3.0) * (a + b + c);
      // The origin is inside the solid, so the vector to a face's centre also points out through
      // that face. This would not hold for a solid placed elsewhere.
      EXPECT_GT(iloczynSkalarny(face, centre), 0.0);
      EXPECT_GT(iloczynSkalarny(normalOf(p, t[0]), vertexOf(p, t[0])), 0.0);
    }
  }
}

TEST(Solids, SphereOnItsRadiusFacingOut) {
  const Mesh m = BuildSolidSphere(0.5);
  for (const MeshPrimitive& p : m.primitives)
    for (std::size_t v = 0; v < p.VertexCount(); ++v) {
      EXPECT_NEAR(dlugosc(vertexOf(p, v)), 0.5, 1e-6);
      // The factor 2.0 is 1 / 0.5, which turns a vertex into its unit normal; it has to change
      // with the radius.
      EXPECT_NEAR(dist(normalOf(p, v), 2.0 * vertexOf(p, v)), 0.0, 1e-6);
    }
  expectOutward(m);
}

TEST(Solids, BoxHasItsEdgesAndFacesOut) {
  const Mesh m = BuildSolidBox(6, 4, 1);
  ASSERT_EQ(m.primitives.size(), 1u);
  ASSERT_EQ(m.primitives[0].VertexCount(), 24u);
  for (std::size_t v = 0; v < 24; ++v) {
    const WK3D p = vertexOf(m.primitives[0], v);
    // Half of each edge, 6, 4 and 1. These values are exact in binary, so no tolerance is needed.
    EXPECT_EQ(std::abs(p.x), 3.0);
    EXPECT_EQ(std::abs(p.y), 2.0);
    EXPECT_EQ(std::abs(p.z), 0.5);
  }
  expectOutward(m);
}

}  // namespace
