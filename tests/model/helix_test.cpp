/*
 * Checks the two-strand rope model from the numeric solver up to the sampled centre lines. Most
 * tests go through paramsFor, which sets w and lets ComputeHelixParameters fill in the radii and
 * the pitch H; the sampling tests then call SetSamplingInputs and SampleStrands on that same
 * state, in that order. Results are compared with a table of reference values and with a numerical
 * distance search that shares no formula with the model. The rest cover both sides of the regime
 * threshold, the ends where the solver has no root, the error for w of 1 or more, and the clamping
 * of the sampling inputs.
 */
#include "model/helix.h"

#include "base/text_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace torvisk;

namespace {

HelixState paramsFor(double w) {
  HelixState s;
  s.w = w;
  ComputeHelixParameters(s);
  return s;
}

// Smallest distance between strand 1's point at angle 0 and strand 2's centre
// line, searched numerically over the angular offset (independent of the
// closed formulas): a coarse scan, then golden-section refinement.
double minCentreLineDistance(const HelixState& s) {
  // Squared distance, which has its minimum at the same t as the distance itself, so the root is
  // taken just once at the end. Example: at w = 0.001, H is about 2, and at t = pi the second
  // strand passes the same x and y, H / 2 = 1 higher.
  auto d2 = [&](double t) {
    const double x = s.R2 * std::sin(t) - 0.0, y = s.R2 * std::cos(t) - s.R1, z = s.H * t / kTwoPi;
    return x * x + y * y + z * z;
  };
  // The scan runs over t from -4 pi to 4 pi in steps of 4 pi / 20000, about 0.00063. It has to
  // come first because the distance can have several local minima, and golden-section search only
  // narrows down the one it is given.
  const int n = 20000;
  double best = 1e300, bestT = 0;
  for (int i = -n; i <= n; ++i) {
    const double t = 2 * kTwoPi * i / n;
    if (d2(t) < best) best = d2(t), bestT = t;
  }
  // One scan step on either side of the best sample brackets the minimum.
  double a = bestT - 2 * kTwoPi / n, b = bestT + 2 * kTwoPi / n;
  const double g = (std::sqrt(5.0) - 1) / 2;
  // Each round keeps about 0.618 of the bracket, so 200 rounds shrink it to the limit of double
  // precision.
  for (int k = 0; k < 200; ++k) {
    const double c = b - g * (b - a), d = a + g * (b - a);
    (d2(c) < d2(d) ? b : a) = (d2(c) < d2(d) ? d : c);
  }
  return std::sqrt(d2((a + b) / 2));
}

struct Ref {
  double w, R1, H, Lav, K;  // Lav and K 0 where no reference value is given
};

// The reference values carry about six significant digits. Rounding there costs at most 5e-6
// relative, which is why the tolerance is 6e-6.
TEST(HelixParameters, ReferenceTable) {
  const Ref refs[] = {
      {0.001, 318.310, 2.00000, 0, 0},  {0.1, 3.18310, 2.01008, 0, 0},         {0.3, 1.06136, 2.09721, 6.99071, 0.857392},
      {0.5, 0.641456, 2.32694, 4.65389, 1.16922}, {0.6, 0.545045, 2.56846, 4.28077, 1.17421},
      {0.7, 0.500291, 3.08117, 0, 0},   {0.707107, 0.5, 3.14159, 4.44288, 0.999999},
      {0.8, 0.5, 4.18879, 5.23599, 0.72}, {0.9, 0.5, 6.48658, 7.20731, 0.38},  {0.999, 0.5, 70.1955, 0, 0},
  };
  for (const Ref& r : refs) {
    SCOPED_TRACE(r.w);
    const HelixState s = paramsFor(r.w);
    EXPECT_NEAR(s.R1, r.R1, 6e-6 * r.R1);
    EXPECT_NEAR(s.H, r.H, 6e-6 * r.H);
    if (r.Lav) {
      EXPECT_NEAR(AverageLength(s.R1, s.R2, s.H), r.Lav, 6e-6 * r.Lav);
    }
    if (r.K) {
      EXPECT_NEAR(Curvature(s.R1, s.H), r.K, 6e-6);
    }
  }
  // This w lies about 2.2e-7 above sqrt(1/2), so H is already 1.9e-6 above pi; the tight tolerance
  // tells the two apart.
  EXPECT_NEAR(paramsFor(0.707107).H, 3.1415946, 1e-7);
}

TEST(HelixParameters, InvariantsAcrossBothRegimes) {
  for (int i = 1; i <= 999; i += 7) {
    const double w = i * 0.001;
    SCOPED_TRACE(w);
    const HelixState s = paramsFor(w);
    EXPECT_EQ(s.R2, -s.R1);
    EXPECT_GT(s.R1, 0.0);
    // H over the length of one turn must give w back. For w = 0.8: R1 = 0.5, H = 4.18879, turn
    // length 5.23599, ratio 0.8.
    EXPECT_NEAR(s.H / std::sqrt(std::pow(kTwoPi * s.R1, 2) + s.H * s.H), w, 1e-12);
    // The strands touch exactly when their centre lines are 1 apart at the closest point.
    EXPECT_NEAR(minCentreLineDistance(s), 1.0, 1e-9);
  }
}

TEST(HelixParameters, ContinuousAcrossTheThreshold) {
  // The threshold itself belongs to the steep regime, where R1 is exactly 0.5, hence the exact
  // comparison.
  const HelixState at = paramsFor(kRegimeThreshold);
  EXPECT_EQ(at.R1, 0.5);
  EXPECT_NEAR(at.H, kPi, 1e-12);
  // The largest double below the threshold takes the other regime, and the two must meet without a
  // jump.
  const HelixState below = paramsFor(std::nextafter(kRegimeThreshold, 0.0));
  EXPECT_NEAR(below.R1, 0.5, 1e-9);
  EXPECT_NEAR(below.H, kPi, 1e-6);
  EXPECT_NEAR(paramsFor(0.7).R1, 0.500291, 1e-6);
}

TEST(HelixParameters, NoRootInTheBracketUsesTheNearerEnd) {
  // Below ContactRatio(hi) (~0.000564) and in the sliver just under the threshold.
  for (double w : {0.000001, 0.0005, 0.000564, 0.7071067811865470, 0.7071067811865474}) {
    SCOPED_TRACE(w);
    const HelixState s = paramsFor(w);
    // The ratio of H to turn length is not compared with w here, because the rope belongs to the
    // end of the bracket and not to w itself.
    EXPECT_TRUE(std::isfinite(s.R1) && std::isfinite(s.H));
    EXPECT_EQ(s.R2, -s.R1);
    EXPECT_NEAR(minCentreLineDistance(s), 1.0, 1e-6);
  }
  // Continuous with the neighbouring w that do have a root.
  EXPECT_NEAR(paramsFor(0.000563).H, paramsFor(0.000566).H, 1e-6);
  EXPECT_NEAR(paramsFor(0.7071067811865474).H, kPi, 1e-5);
  // Nearly flat strands stack on each other, so one turn climbs two strand diameters of 1.
  EXPECT_NEAR(paramsFor(0.000001).H, 2.0, 1e-5);
}

TEST(HelixParameters, WOfOneRaisesAfterTheRadiiAndBeforeThePitch) {
  for (double w : {1.0, 1.5}) {
    // The odd starting values show afterwards which fields were written before the throw: both
    // radii are, while H keeps its 9.
    HelixState s;
    s.w = w;
    s.R1 = 7;
    s.R2 = 7;
    s.H = 9;
    try {
      ComputeHelixParameters(s);
      ADD_FAILURE() << "no error";
    } catch (const TextError& e) {
      EXPECT_EQ(std::string(e.what()), "WyznaczTypSkretkiNaDiagramie: dzielenie przez zero (w >= 1)");
    }
    EXPECT_EQ(s.R1, 0.5);
    EXPECT_EQ(s.R2, -0.5);
    EXPECT_EQ(s.H, 9);
  }
}

// The identity, so the root of countingF(u) = target is the target itself.
double countingF(double u) { return u; }

TEST(FindRoot, LeavesResultUnwrittenWithoutSignChangeAndCountsZeroAsOne) {
  double r = -42;
  // Both ends lie below the target: (1 - 5) * (2 - 5) = 12 is positive, so there is no sign change
  // and r keeps its old value. A caller can therefore preset a fallback.
  FindRoot(r, countingF, 1, 2, 5);
  EXPECT_EQ(r, -42);
  FindRoot(r, countingF, 1, 2, 2);  // product exactly 0
  EXPECT_NEAR(r, 2, 1e-15);
  FindRoot(r, countingF, 0, 4, std::sqrt(2.0));
  EXPECT_NEAR(r, std::sqrt(2.0), 1e-15);
}

TEST(ContactRatio, FallsFromTheThreshold) {
  EXPECT_NEAR(ContactRatio(1e-6), kRegimeThreshold, 1e-12);
  // The smallest w that has a root; below it the flat end of the bracket is used.
  EXPECT_NEAR(ContactRatio(kContactHi), 0.000564190, 1e-9);
  double prev = 1;
  for (double u = 0.01; u < 3.14; u += 0.01) {
    EXPECT_LT(ContactRatio(u), prev);
    prev = ContactRatio(u);
  }
}

HelixState sampled(double w, double rope, int density) {
  HelixState s = paramsFor(w);
  SetSamplingInputs(s, rope, density);
  SampleStrands(s);
  return s;
}

TEST(StrandSampling, CountsForTheInitialAndFallbackInputs) {
  for (double w : {0.001, 0.3, 0.707107, 0.999}) {
    // 256 steps plus the starting point. A quarter of the density gives a quarter of the steps, 64
    // + 1, and w has no influence on either count.
    EXPECT_EQ(sampled(w, 40, 40).Helix1Count, 257);
    EXPECT_EQ(sampled(w, 40, 10).Helix1Count, 65);
  }
}

TEST(StrandSampling, GeometryOfTheStrands) {
  const HelixState s = sampled(0.707107, 40, 40);
  ASSERT_EQ(s.Helix1Count, s.Helix2Count);
  EXPECT_EQ(s.Helix1Count % 2, 1);
  EXPECT_TRUE(s.Helix1Points[0] == WK3D(0, s.R1, 0));
  EXPECT_EQ(s.Helix2Points[0].z, 0.0);
  const int n = s.Helix1Count;
  // Each strand gets half of the rope length, 20, and climbs w per unit of its length.
  EXPECT_NEAR(s.Helix1Points[n - 1].z, 0.707107 * 20, 1e-9);
  // The number of turns: 20 / 4.44288, the strand length over the length of one turn.
  EXPECT_NEAR(40 / (2 * AverageLength(s.R1, s.R2, s.H)), 4.50158, 1e-5);
  for (int i = 0; i < n; ++i) {
    // Strand 2 is strand 1 turned half way round the axis, and the mirrored coordinates must match
    // to the last bit.
    EXPECT_EQ(s.Helix2Points[i].x, -s.Helix1Points[i].x);
    EXPECT_EQ(s.Helix2Points[i].y, -s.Helix1Points[i].y);
    EXPECT_EQ(s.Helix2Points[i].z, s.Helix1Points[i].z);
  }
  // Equal steps along the strand; clockwise seen from +z (from +y towards +x).
  const double step = dlugosc(s.Helix1Points[1] - s.Helix1Points[0]);
  for (int i = 1; i < n; ++i) EXPECT_NEAR(dlugosc(s.Helix1Points[i] - s.Helix1Points[i - 1]), step, 1e-12);
  EXPECT_GT(s.Helix1Points[1].x, 0.0);
}

TEST(StrandSampling, ArraysAreReplacedWholeAndVersioned) {
  HelixState s = paramsFor(0.5);
  SetSamplingInputs(s, 40, 40);
  SampleStrands(s);
  const auto v = s.PointsVersion;
  SampleStrands(s);
  // Each call raises the version by one, even with unchanged inputs; the count staying at 257
  // shows that points are not appended.
  EXPECT_EQ(s.PointsVersion, v + 1);
  EXPECT_EQ(s.Helix1Count, 257);
}

TEST(SamplingLimits, OutOfRangeInputsAreClampedAndStayInMemory) {
  struct Case {
    double rope;
    int density;
    bool ropeChanged, densityChanged;
  };
  // A huge density reports both changes: even after the density is clamped, a rope of 40 needs too
  // many quads and is shortened too.
  const Case cases[] = {
      {40, 40, false, false}, {0, 40, true, false},     {-5, 40, true, false},   {1e308, 40, true, false},
      {40, 0, false, true},   {40, -7, false, true},    {40, 2147483647, true, true}, {100000, 1000, true, false},
      {0.01, 3, false, false}, {7000, 40, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rope << " " << c.density);
    HelixState s = paramsFor(0.3);
    const ClampReport r = SetSamplingInputs(s, c.rope, c.density);
    EXPECT_EQ(r.ropeLengthChanged, c.ropeChanged);
    EXPECT_EQ(r.gridDensityChanged, c.densityChanged);
    EXPECT_GE(s.GridDensity, kMinGridDensity);
    EXPECT_LE(s.GridDensity, kMaxGridDensity);
    EXPECT_GE(s.RopeLength, kMinRopeLength);
    SampleStrands(s);
    EXPECT_GE(s.Helix1Count, 3);
    EXPECT_LE(s.Helix1Count, kMaxStrandPoints);
    // Widened before multiplying so that the product cannot overflow int.
    EXPECT_LE(static_cast<long long>(s.Helix1Count) * s.GridDensity, kMaxStrandQuads);
    // No two neighbouring samples coincide, so the tube sweep can run.
    EXPECT_GT(dlugosc(s.Helix1Points[1] - s.Helix1Points[0]), 0.0);
  }
}

}  // namespace
