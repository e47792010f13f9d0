#include "model/contact.h"

#include <algorithm>
#include <cmath>

namespace {
double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
}  // namespace

double SegmentDistance(const WK3D& p0, const WK3D& p1, const WK3D& q0, const WK3D& q1) {
  const WK3D d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const double a = iloczynSkalarny(d1, d1), e = iloczynSkalarny(d2, d2), f = iloczynSkalarny(d2, r);
  double s = 0, t = 0;
  if (a == 0 && e == 0) return dlugosc(r);
  if (a == 0) {
    t = clamp01(f / e);
  } else {
    const double c = iloczynSkalarny(d1, r);
    if (e == 0) {
      s = clamp01(-c / a);
    } else {
      const double b = iloczynSkalarny(d1, d2), denom = a * e - b * b;
      s = denom > 0 ? clamp01((b * f - c * e) / denom) : 0.0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = clamp01(-c / a);
      } else if (t > 1) {
        t = 1;
        s = clamp01((b - c) / a);
      }
    }
  }
  return dlugosc(operator-(operator+(p0, operator*(s, d1)), operator+(q0, operator*(t, d2))));
}

double SampledContactDistance(const HelixState& s) {
  const int n = s.Helix1Count;
  if (!s.Helix1Points || !s.Helix2Points || n < 2 || s.Helix2Count != n) return -1;
  const int segs = n - 1;
  double best = INFINITY;
  for (int k = -(segs - 1); k <= segs - 1; ++k) {
    const int i = std::max(0, -k);
    const int j = i + k;
    best = std::min(best, SegmentDistance(s.Helix1Points[i], s.Helix1Points[i + 1], s.Helix2Points[j],
                                          s.Helix2Points[j + 1]));
  }
  return best;
}
