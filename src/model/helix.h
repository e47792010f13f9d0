#pragma once
// The helix model: from the shape ratio w to the radius and pitch at which
// two tubes of diameter 1, half a turn apart, just touch; then the length per
// turn, the curvature and the sampled centre lines.
#include "base/constants.h"
#include "model/helix_state.h"

#include <cstdint>

namespace torvisk {

// 1/sqrt(2): at and above it the rope is steep (radius 0.5).
inline constexpr double kRegimeThreshold = 0.7071067811865476;
// The bisection bracket for the contact angle, 1e-6 clear of both ends of (0, pi).
inline constexpr double kContactLo = 0.000001;
inline constexpr double kContactHi = 3.141591653589793;

// Shape ratio belonging to the contact angle u: sqrt(1 / (u / sin u + 1)).
// Falls strictly from 1/sqrt(2) towards 0 on (0, pi).
double ContactRatio(double u);

// Bisection to the limit of double precision, no tolerance. Writes result
// only when f(lo) - target and f(hi) - target do not have the same sign.
void FindRoot(double& result, double (*f)(double), double lo, double hi, double target);

// The parameter step: R1, R2 = -R1 and H from w. Below the threshold the
// contact angle is found by bisection; where the bracket holds no root (w at
// or below about 0.000564, or within 2e-15 below the threshold) the nearer end
// of the bracket is used, which keeps the parameters continuous in w.
// For w >= 1 the pitch has no value: R1 and R2 are set, then TextError
// "WyznaczTypSkretkiNaDiagramie: dzielenie przez zero (w >= 1)" is raised
// before H is touched.
void ComputeHelixParameters(HelixState& s);

// Curvature of strand 1's centre line: R1 / (R1^2 + (H / 2pi)^2).
double Curvature(double R1, double H);
// Average length of one turn of the two strands.
double AverageLength(double R1, double R2, double H);

// A w the user typed or pointed at, kept inside (0, 1): 0.000001 for 0, a
// negative value or NaN, 0.999999 for 1 and above.
inline double ClampShapeRatio(double w) {
  if (!(w > 0)) return 0.000001;
  if (w >= 1) return 0.999999;
  return w;
}

// The accepted inputs of the apply step are in base/constants.h.
inline std::int32_t ClampGridDensity(std::int32_t g) {
  return g < kMinGridDensity ? kMinGridDensity : (g > kMaxGridDensity ? kMaxGridDensity : g);
}
// Clamps to [kMinRopeLength, kMaxRopeLength] and then to the longest rope
// whose strands stay within the point caps at this grid density.
double ClampRopeLength(double ropeLength, std::int32_t gridDensity);

// Point count of a strand of length S at grid density g: 2*trunc(0.5*S*(1/pi)*g) + 3.
std::int32_t StrandPointCount(double strandLength, std::int32_t gridDensity);

// Steps 7 to 11 of the apply step, from R1, R2, H, RopeLength and GridDensity
// as they stand (the caller has clamped them): counts, then both arrays
// replaced whole, and the arrays of any further strands dropped. Bumps
// PointsVersion.
void SampleStrands(HelixState& s);
// The Helix1Count SampleStrands gives s, without sampling.
std::int32_t FirstStrandPointCount(const HelixState& s);

// Stores the rope length and grid density after clamping them to the limits
// above (the density first, then the rope to what that density allows).
struct ClampReport {
  bool ropeLengthChanged = false;
  bool gridDensityChanged = false;
};
ClampReport SetSamplingInputs(HelixState& s, double ropeLength, std::int32_t gridDensity);

}  // namespace torvisk
