#include "model/strands.h"

#include "base/text_error.h"
#include "model/contact.h"
#include "model/helix.h"

#include <fenv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

HelixState twoStrandParams(double w) {
  HelixState s;
  s.w = w;
  ComputeHelixParameters(s);
  return s;
}

double slopeRatio(double w) { return w / std::sqrt((1.0 - w) * (1.0 + w)); }

template <class F>
std::string errorText(F f) {
  try {
    f();
  } catch (const TextError& e) {
    return e.what();
  }
  return "no error";
}

TEST(StrandCount, PhasesAndLimits) {
  const std::vector<double> two = StrandPhases(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], 0.0);
  EXPECT_EQ(two[1], kPi);
  for (int n = kMinStrandCount; n <= kMaxStrandCount; ++n) {
    const std::vector<double> a = StrandPhases(n);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) EXPECT_NEAR(a[k], 2 * std::numbers::pi * k / n, 1e-15);
  }
  for (int n : {-1, 0, 17, 100}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(errorText([&] { StrandPhases(n); }), "StrandPhases: strand count outside 1..16");
    EXPECT_EQ(errorText([&] { ComputeStrandParameters(n, 0.3); }),
              "ComputeStrandParameters: strand count outside 1..16");
    EXPECT_EQ(errorText([&] { FindStrandContact(n, 0.3); }), "FindStrandContact: strand count outside 1..16");
    EXPECT_EQ(errorText([&] { SampleRopeStrands(n, 1, 2, 40, 40); }), "SampleRopeStrands: strand count outside 1..16");
  }
}

TEST(StrandParameters, TwoStrandsAreTheHelixModelBitForBit) {
  const double ws[] = {-1.0,   0.0,  0.000001, 0.0005, 0.000564, 0.001,  0.01,
                       0.1,    0.3,  0.5,      0.6,    0.7,      0.7071067811865474,
                       kRegimeThreshold, 0.707107, 0.8, 0.9, 0.999, std::nextafter(1.0, 0.0)};
  for (double w : ws) {
    SCOPED_TRACE(w);
    const HelixState s = twoStrandParams(w);
    const StrandParameters p = ComputeStrandParameters(2, w);
    EXPECT_EQ(p.R1, s.R1);
    EXPECT_EQ(p.H, s.H);
    EXPECT_EQ(p.Lav, AverageLength(s.R1, s.R2, s.H));
    EXPECT_EQ(p.K, Curvature(s.R1, s.H));
  }
}

TEST(StrandParameters, NoPitchFromOneUpForEveryCount) {
  for (int n = kMinStrandCount; n <= kMaxStrandCount; ++n) {
    for (double w : {1.0, 1.5, HUGE_VAL}) {
      SCOPED_TRACE(testing::Message() << n << " " << w);
      EXPECT_EQ(errorText([&] { ComputeStrandParameters(n, w); }),
                "WyznaczTypSkretkiNaDiagramie: dzielenie przez zero (w >= 1)");
    }
  }
}

// The general search has closed forms to meet for two strands (contact angle
// u = pi - v below 1/sqrt(2), side by side above). The closed form's
// 2 cos u + 2 loses digits as u nears pi, hence 1e-10 and not less.
TEST(StrandContactSearch, MeetsTheTwoStrandClosedForms) {
  for (int i = 1; i <= 999; i += 2) {
    const double w = i * 0.001;
    SCOPED_TRACE(w);
    const HelixState s = twoStrandParams(w);
    const StrandContact c = FindStrandContact(2, slopeRatio(w));
    EXPECT_EQ(c.strand, 1);
    EXPECT_NEAR(1.0 / std::sqrt(c.gap), s.R1, 1e-10 * s.R1);
    if (w >= kRegimeThreshold) {
      EXPECT_NEAR(c.offset, 0.0, 1e-12);
    }
  }
}

// Closest approach of the centre lines, measured on the curves in space: for
// every pair of strands, and for each strand with itself about one turn away,
// a grid over both curve parameters and then alternating golden-section
// refinement in each. Knows nothing of g_k or of where the model puts the
// contact.
struct Approach {
  double closest = 1e300;      // over refined local minima
  double gridClosest = 1e300;  // over every grid point, ends included
};

class CentreLines {
 public:
  CentreLines(int n, const StrandParameters& p) : R_(p.R1), h_(p.H / kTwoPi), a_(StrandPhases(n)) {}

  double dist2(int i, double t, int j, double s) const {
    const double dx = R_ * std::sin(t + a_[i]) - R_ * std::sin(s + a_[j]);
    const double dy = R_ * std::cos(t + a_[i]) - R_ * std::cos(s + a_[j]);
    const double dz = h_ * t - h_ * s;
    return dx * dx + dy * dy + dz * dz;
  }

  // s runs over [t + lo, t + hi].
  Approach closest(int i, int j, double lo, double hi) const {
    Approach r;
    constexpr int kGrid = 4000;
    for (double t0 : {0.0, 2.1, 4.3}) {
      std::vector<double> d(kGrid + 1);
      const double step = (hi - lo) / kGrid;
      for (int q = 0; q <= kGrid; ++q) d[q] = dist2(i, t0, j, t0 + lo + q * step);
      for (int q = 0; q <= kGrid; ++q) r.gridClosest = std::min(r.gridClosest, d[q]);
      for (int q = 1; q < kGrid; ++q) {
        if (!(d[q] <= d[q - 1] && d[q] <= d[q + 1])) continue;
        double t = t0, s = t0 + lo + q * step;
        double span = step;
        for (int round = 0; round < 3; ++round) {
          s = golden([&](double x) { return dist2(i, t, j, x); }, s - span, s + span);
          t = golden([&](double x) { return dist2(i, x, j, s); }, t - span, t + span);
          span *= 0.5;
        }
        r.closest = std::min(r.closest, dist2(i, t, j, s));
      }
    }
    r.closest = std::sqrt(r.closest);
    r.gridClosest = std::sqrt(r.gridClosest);
    return r;
  }

 private:
  template <class F>
  static double golden(F f, double a, double b) {
    const double g = (std::sqrt(5.0) - 1) / 2;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = f(c), fd = f(d);
    for (int k = 0; k < 120; ++k) {
      if (fc < fd) {
        b = d, d = c, fd = fc, c = b - g * (b - a), fc = f(c);
      } else {
        a = c, c = d, fc = fd, d = a + g * (b - a), fd = f(d);
      }
    }
    return (a + b) / 2;
  }

  double R_, h_;
  std::vector<double> a_;
};

class ManyStrands : public testing::TestWithParam<int> {};

TEST_P(ManyStrands, TubesTouchAndNowhereOverlap) {
  const int n = GetParam();
  for (double w : {0.000565, 0.01, 0.05, 0.2, 0.3, 0.5, 0.7071, 0.8, 0.9, 0.99, 0.999}) {
    SCOPED_TRACE(w);
    const StrandParameters p = ComputeStrandParameters(n, w);
    const CentreLines lines(n, p);
    double closest = 1e300;
    for (int i = 0; i < n; ++i) {
      for (int j = i; j < n; ++j) {
        SCOPED_TRACE(testing::Message() << "strands " << i << " " << j);
        // Another strand within a turn either way; the strand itself from
        // half a turn to one and a half turns on.
        const Approach a = i == j ? lines.closest(i, j, kPi, 3 * kPi) : lines.closest(i, j, -kTwoPi, kTwoPi);
        EXPECT_GE(a.gridClosest, 1.0 - 1e-9);
        EXPECT_GE(a.closest, 1.0 - 1e-9);
        closest = std::min(closest, a.closest);
      }
    }
    EXPECT_NEAR(closest, 1.0, 1e-9);
    EXPECT_NEAR(p.H / p.Lav, w, 1e-13);
    EXPECT_NEAR(p.K, p.R1 / (p.R1 * p.R1 + std::pow(p.H / kTwoPi, 2)), 1e-15);
    EXPECT_NEAR(p.Lav, std::hypot(kTwoPi * p.R1, p.H), 1e-13 * p.Lav);
  }
}

// One strand: its tube neither comes nearer than a diameter to its own turns
// (the local minima of the distance, measured on the curve in space, from
// half a turn to one and a half on) nor bends tighter than its radius
// (K <= 2); one of the two just holds, the next turn below the optimal
// helix and the curvature above it. (A tight coil's points half a turn apart
// may lie nearer than 1 where no minimum is: the curvature keeps them apart.)
TEST(OneStrand, ClearsItsTurnsAndBendsNoTighterThanItsRadius) {
  int touching = 0, bending = 0;
  for (double w : {0.000565, 0.01, 0.1, 0.2, 0.3, 0.36, 0.371, 0.372, 0.38, 0.41, 0.42, 0.43, 0.5, 0.8, 0.99}) {
    SCOPED_TRACE(w);
    const StrandParameters p = ComputeStrandParameters(1, w);
    const Approach a = CentreLines(1, p).closest(0, 0, kPi, 3 * kPi);
    EXPECT_GE(a.closest, 1.0 - 1e-9);
    EXPECT_LE(p.K, 2.0 * (1 + 1e-15));
    EXPECT_NEAR(p.H / p.Lav, w, 1e-13);
    const bool nextTurn = SingleStrandBound(w) == HelixBound::NextTurn;
    if (nextTurn) {
      EXPECT_GE(a.gridClosest, 1.0 - 1e-9);
      EXPECT_NEAR(a.closest, 1.0, 1e-9);
      ++touching;
    } else {
      EXPECT_NEAR(p.K, 2.0, 1e-15);
      EXPECT_NEAR(p.R1, 0.5 * (1 - w * w), 1e-16);
      ++bending;
    }
  }
  EXPECT_EQ(touching, 7);
  EXPECT_EQ(bending, 8);
}

TEST_P(ManyStrands, SideBySideAsWApproachesOne) {
  const int n = GetParam();
  const double limit = 1.0 / (2.0 * std::sin(kPi / n));
  double previous = 1e300;
  for (double w : {0.9, 0.99, 0.999, 0.999999, std::nextafter(1.0, 0.0)}) {
    SCOPED_TRACE(w);
    const StrandParameters p = ComputeStrandParameters(n, w);
    EXPECT_GE(p.R1, limit * (1 - 1e-15));
    EXPECT_LT(p.R1, previous);
    EXPECT_NEAR(p.R1, limit, 2.0 * limit / std::pow(slopeRatio(w), 2) + 1e-15);
    previous = p.R1;
  }
  EXPECT_NEAR(ComputeStrandParameters(n, std::nextafter(1.0, 0.0)).R1, limit, 1e-14);
}

// Small w: the strands lie one diameter above each other, so the pitch tends
// to n; at and below the two-strand bracket's flat end the values stop there.
TEST_P(ManyStrands, StackedAsWApproachesZero) {
  const int n = GetParam();
  const double wFlat = ContactRatio(kContactHi);
  const StrandParameters flat = ComputeStrandParameters(n, wFlat);
  EXPECT_NEAR(flat.H, n, 1e-5 * n);
  EXPECT_NEAR(flat.R1 * kTwoPi * wFlat / n, 1.0, 1e-6);
  for (double w : {std::nextafter(wFlat, 0.0), 0.0005, 1e-9, 0.0, -0.0, -0.3, -HUGE_VAL}) {
    SCOPED_TRACE(w);
    const StrandParameters p = ComputeStrandParameters(n, w);
    EXPECT_EQ(p.R1, flat.R1);
    EXPECT_EQ(p.H, flat.H);
    EXPECT_EQ(p.Lav, flat.Lav);
    EXPECT_EQ(p.K, flat.K);
  }
  // Continuous with the w just above.
  EXPECT_NEAR(ComputeStrandParameters(n, wFlat * (1 + 1e-9)).R1, flat.R1, 1e-6 * flat.R1);

  // With the invalid-operation trap off (it is on in this program), NaN gives
  // finite values too.
  fedisableexcept(FE_INVALID);
  const StrandParameters nan = ComputeStrandParameters(n, std::nan(""));
  feclearexcept(FE_INVALID);
  feenableexcept(FE_INVALID);
  EXPECT_TRUE(std::isfinite(nan.R1) && std::isfinite(nan.H) && std::isfinite(nan.Lav) && std::isfinite(nan.K));
}

// A fine sweep of w: no jump in R, H or K anywhere (a jump shows as one step
// much larger than both its neighbours), and the contact slides steadily from
// just under the neighbour's next turn (v near a_1) to beside it (v near 0).
TEST_P(ManyStrands, ContinuousInW) {
  const int n = GetParam();
  const double a1 = kTwoPi / n;
  std::vector<StrandParameters> ps;
  double previousOffset = a1;
  for (int i = 10; i <= 9900; ++i) {
    const double w = i * 1e-4;
    ps.push_back(ComputeStrandParameters(n, w));
    const StrandContact c = FindStrandContact(n, slopeRatio(w));
    EXPECT_EQ(c.strand, 1) << w;
    EXPECT_LT(c.offset, previousOffset) << w;
    EXPECT_GT(c.offset, 0.0) << w;
    previousOffset = c.offset;
  }
  for (double StrandParameters::*field : {&StrandParameters::R1, &StrandParameters::H, &StrandParameters::K}) {
    for (std::size_t i = 1; i + 2 < ps.size(); ++i) {
      const double before = std::fabs(ps[i].*field - ps[i - 1].*field);
      const double step = std::fabs(ps[i + 1].*field - ps[i].*field);
      const double after = std::fabs(ps[i + 2].*field - ps[i + 1].*field);
      ASSERT_LE(step, 2.0 * std::max(before, after) + 1e-13) << "step " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ThreeToSixteen, ManyStrands, testing::Range(3, kMaxStrandCount + 1),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Strands"; });

TEST(RopeStrands, TwoStrandsAreTheHelixArraysBitForBit) {
  struct Case {
    double w, rope;
    int density;
  };
  const Case cases[] = {{0.001, 40, 40}, {0.3, 40, 40}, {0.707107, 40, 10}, {0.999, 400, 200}, {0.5, 0.01, 3},
                        {0.5, 100000, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " " << c.rope << " " << c.density);
    HelixState s = twoStrandParams(c.w);
    SetSamplingInputs(s, c.rope, c.density);
    SampleStrands(s);
    const auto strands = SampleRopeStrands(2, s.R1, s.H, s.RopeLength, s.GridDensity);
    ASSERT_EQ(strands.size(), 2u);
    ASSERT_EQ(strands[0].size(), static_cast<std::size_t>(s.Helix1Count));
    ASSERT_EQ(strands[1].size(), static_cast<std::size_t>(s.Helix2Count));
    for (std::int32_t i = 0; i < s.Helix1Count; ++i) {
      ASSERT_EQ(strands[0][i].x, s.Helix1Points[i].x) << i;
      ASSERT_EQ(strands[0][i].y, s.Helix1Points[i].y) << i;
      ASSERT_EQ(strands[0][i].z, s.Helix1Points[i].z) << i;
      ASSERT_EQ(strands[1][i].x, s.Helix2Points[i].x) << i;
      ASSERT_EQ(strands[1][i].y, s.Helix2Points[i].y) << i;
      ASSERT_EQ(strands[1][i].z, s.Helix2Points[i].z) << i;
    }
  }
}

// Smallest distance between the polylines of two strands. All strands share
// their steps, so segments farther apart along the rope only repeat offsets
// that a middle segment of one already has with the whole other one.
double polylineDistance(const std::vector<WK3D>& p, const std::vector<WK3D>& q) {
  double best = 1e300;
  const std::size_t m = p.size() / 2;
  for (std::size_t j = 0; j + 1 < q.size(); ++j) best = std::min(best, SegmentDistance(p[m], p[m + 1], q[j], q[j + 1]));
  return best;
}

TEST_P(ManyStrands, SampledStrandsShareTheRopeAndJustTouch) {
  const int n = GetParam();
  for (double w : {0.05, 0.3, 0.7071, 0.99}) {
    SCOPED_TRACE(w);
    const StrandParameters p = ComputeStrandParameters(n, w);
    // Three turns per strand, so a middle segment sees a turn and a half either way.
    const double each = 3.0 * p.Lav;
    const auto strands = SampleRopeStrands(n, p.R1, p.H, each * n, 200);
    ASSERT_EQ(strands.size(), static_cast<std::size_t>(n));
    const std::size_t count = strands[0].size();
    EXPECT_EQ(count, static_cast<std::size_t>(StrandPointCount(each, 200)));
    const std::vector<double> a = StrandPhases(n);
    double closest = 1e300;
    for (int k = 0; k < n; ++k) {
      SCOPED_TRACE(k);
      const std::vector<WK3D>& pts = strands[k];
      ASSERT_EQ(pts.size(), count);
      // Strand 0 turned by a_k, starting at height 0 and ending at w times its length.
      for (std::size_t i = 0; i < count; i += 7) {
        const WK3D& q = strands[0][i];
        EXPECT_NEAR(pts[i].x, q.x * std::cos(a[k]) + q.y * std::sin(a[k]), 1e-12 * p.R1);
        EXPECT_NEAR(pts[i].y, q.y * std::cos(a[k]) - q.x * std::sin(a[k]), 1e-12 * p.R1);
        EXPECT_EQ(pts[i].z, q.z);
      }
      EXPECT_EQ(pts[0].z, 0.0);
      EXPECT_NEAR(pts[count - 1].z, w * each, 1e-12 * each);
      // Chords are a little shorter than the arcs they span.
      double length = 0;
      for (std::size_t i = 1; i < count; ++i) length += dlugosc(pts[i] - pts[i - 1]);
      EXPECT_LE(length, each);
      EXPECT_NEAR(length, each, 1e-4 * each);
      for (int j = k + 1; j < n; ++j) closest = std::min(closest, polylineDistance(pts, strands[j]));
    }
    // Chords cut inside the helix, so the sampled lines come slightly closer.
    EXPECT_LE(closest, 1.0 + 1e-12);
    EXPECT_GT(closest, 0.9999);
  }
}

TEST(RopeStrands, HalfTurnStrandIsTheExactPointReflection) {
  for (int n : {4, 6, 8}) {
    const StrandParameters p = ComputeStrandParameters(n, 0.4);
    const auto strands = SampleRopeStrands(n, p.R1, p.H, 40, 40);
    const auto& a = strands[0];
    const auto& b = strands[n / 2];
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(b[i].x, -a[i].x);
      ASSERT_EQ(b[i].y, -a[i].y);
      ASSERT_EQ(b[i].z, a[i].z);
    }
  }
}

// The state's steps, which the window, the pictures and the meshes run:
// for two strands the two-strand steps exactly, for more the rope's arrays,
// with nothing left over when the count goes down again.
TEST(RopeState, StepsFollowTheStrandCount) {
  for (double w : {0.05, 0.5, 0.707107, 0.95}) {
    SCOPED_TRACE(w);
    HelixState rope;
    rope.w = w;
    for (int n : {3, 8, 2, 1, 16, 5}) {
      SCOPED_TRACE(n);
      rope.StrandCount = n;
      const std::uint64_t version = rope.PointsVersion;
      ComputeRopeParameters(rope);
      SetSamplingInputs(rope, 40, 40);
      SampleRope(rope);
      EXPECT_EQ(rope.PointsVersion, version + 1);
      ASSERT_EQ(SampledStrandCount(rope), n);
      if (n == 2) {
        HelixState two = twoStrandParams(w);
        SetSamplingInputs(two, 40, 40);
        SampleStrands(two);
        EXPECT_EQ(rope.R1, two.R1);
        EXPECT_EQ(rope.R2, two.R2);
        EXPECT_EQ(rope.H, two.H);
        ASSERT_EQ(rope.Helix1Count, two.Helix1Count);
        ASSERT_EQ(rope.Helix2Count, two.Helix2Count);
        for (std::int32_t i = 0; i < two.Helix1Count; ++i) {
          ASSERT_EQ(std::memcmp(&rope.Helix1Points[i], &two.Helix1Points[i], sizeof(WK3D)), 0) << i;
          ASSERT_EQ(std::memcmp(&rope.Helix2Points[i], &two.Helix2Points[i], sizeof(WK3D)), 0) << i;
        }
        continue;
      }
      const StrandParameters p = ComputeStrandParameters(n, w);
      EXPECT_EQ(rope.R1, p.R1);
      EXPECT_EQ(rope.R2, -p.R1);
      EXPECT_EQ(rope.H, p.H);
      EXPECT_EQ(AverageLength(rope.R1, rope.R2, rope.H), p.Lav);
      EXPECT_EQ(Curvature(rope.R1, rope.H), p.K);
      const auto strands = SampleRopeStrands(n, p.R1, p.H, 40, 40);
      if (n == 1) {
        EXPECT_EQ(rope.Helix2Count, 0);
        EXPECT_FALSE(rope.Helix2Points);
        EXPECT_TRUE(rope.MoreStrandPoints.empty());
      } else {
        EXPECT_EQ(rope.Helix2Count, rope.Helix1Count);
      }
      for (int k = 0; k < n; ++k) {
        const SampledStrand st = StrandAt(rope, k);
        ASSERT_EQ(st.count, static_cast<std::int32_t>(strands[k].size())) << k;
        EXPECT_EQ(std::memcmp(st.points, strands[k].data(), strands[k].size() * sizeof(WK3D)), 0) << k;
      }
    }
  }
  HelixState bad;
  bad.StrandCount = 17;
  bad.R1 = 0.25;
  EXPECT_EQ(errorText([&] { ComputeRopeParameters(bad); }), "ComputeStrandParameters: strand count outside 1..16");
  EXPECT_EQ(bad.R1, 0.25);
  EXPECT_EQ(errorText([&] { SampleRope(bad); }), "SampleRopeStrands: strand count outside 1..16");
  EXPECT_EQ(bad.PointsVersion, 0u);
}

// What `params --check` measures on the arrays the scene draws: the tubes
// just touch across strands (chords cut a little inside), and no strand's
// next turn comes nearer than a diameter.
TEST_P(ManyStrands, SampledRopeTouchesAcrossStrandsAndClearsItsOwnTurns) {
  const int n = GetParam();
  for (double w : {0.05, 0.2, 0.5, 0.7071, 0.9, 0.999}) {
    SCOPED_TRACE(w);
    HelixState s;
    s.w = w;
    s.StrandCount = n;
    ComputeRopeParameters(s);
    // Six turns of every strand (fewer where the point caps allow no more
    // at density 20, but always beyond the next turn), at the finest density
    // that allows them.
    double turns = 6.0;
    while (ClampRopeLength(turns * n * AverageLength(s.R1, s.R2, s.H), 20) != turns * n * AverageLength(s.R1, s.R2, s.H))
      turns -= 1.0;
    ASSERT_GE(turns, 2.0);
    const double rope = turns * n * AverageLength(s.R1, s.R2, s.H);
    std::int32_t density = 200;
    while (ClampRopeLength(rope, density) != rope) density -= 10;
    ASSERT_GE(density, 20);
    SetSamplingInputs(s, rope, density);
    SampleRope(s);
    const double across = SampledContactDistance(s);
    EXPECT_LE(across, 1.0 + 1e-12);
    EXPECT_GT(across, 0.9999);
    EXPECT_GE(SampledSelfDistance(s), 1.0);
  }
}

}  // namespace
