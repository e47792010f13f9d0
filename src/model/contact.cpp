#include "model/contact.h"

#include "model/helix.h"

#include <algorithm>
#include <cmath>

namespace torvisk {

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

namespace {

// The common point count of every sampled strand, or 0 when an array is
// missing, shorter than 2 or of another count.
int commonCount(const HelixState& s) {
  const int n = s.Helix1Count;
  if (n < 2) return 0;
  for (int k = 0; k < SampledStrandCount(s); ++k) {
    const SampledStrand st = StrandAt(s, k);
    if (!st.points || st.count != n) return 0;
  }
  return n;
}

// Smallest distance between segment i of p and segment i + k of q over the
// offsets |k| <= n - 2, one segment per offset.
double offsetDistance(const WK3D* p, const WK3D* q, int n) {
  const int segs = n - 1;
  double best = INFINITY;
  for (int k = -(segs - 1); k <= segs - 1; ++k) {
    const int i = std::max(0, -k);
    const int j = i + k;
    best = std::min(best, SegmentDistance(p[i], p[i + 1], q[j], q[j + 1]));
  }
  return best;
}

}  // namespace

double SampledContactDistance(const HelixState& s) {
  const int n = commonCount(s);
  if (n == 0) return -1;
  const int strands = SampledStrandCount(s);
  if (strands < 2) return -1;
  double best = INFINITY;
  for (int a = 0; a < strands; ++a)
    for (int b = a + 1; b < strands; ++b)
      best = std::min(best, offsetDistance(StrandAt(s, a).points, StrandAt(s, b).points, n));
  return best;
}

double SampledSelfDistance(const HelixState& s) {
  const int n = commonCount(s);
  if (n == 0) return -1;
  // Every strand turns by the same angle per sample: that of strand 0 about
  // the axis, from its first two points.
  const WK3D& p0 = s.Helix1Points[0];
  const WK3D& p1 = s.Helix1Points[1];
  const double step = std::fabs(std::remainder(std::atan2(p1.x, p1.y) - std::atan2(p0.x, p0.y), kTwoPi));
  if (!(step > 0)) return -1;
  // The next turn's stretch in samples from the first point; a part of it
  // would say nothing of the rest.
  const double from = 1.5 * kPi / step;
  const double to = 2.5 * kPi / step;
  if (!(to <= n - 1)) return -1;
  const int first = static_cast<int>(std::ceil(from));
  const int last = static_cast<int>(std::floor(to));
  double best = INFINITY;
  for (int k = 0; k < SampledStrandCount(s); ++k) {
    const WK3D* p = StrandAt(s, k).points;
    // The polyline's point at sample position x, 0 <= x <= n - 1.
    auto along = [&](double x) {
      const int i = std::min(static_cast<int>(x), n - 2);
      return operator+(p[i], operator*(x - i, p[i + 1] - p[i]));
    };
    const WK3D start = along(from), end = along(to);
    auto reach = [&](const WK3D& a, const WK3D& b) { best = std::min(best, SegmentDistance(p[0], p[0], a, b)); };
    if (first > last) {
      reach(start, end);
    } else {
      reach(start, p[first]);
      for (int i = first; i < last; ++i) reach(p[i], p[i + 1]);
      reach(p[last], end);
    }
    // A single strand past its optimal helix comes nearest at the stretch's
    // near end: the distance only rises from there, the next turn makes no
    // approach of its own and only the curvature keeps the turns apart.
    if (SampledStrandCount(s) == 1 && !(best < SegmentDistance(p[0], p[0], start, start))) return -1;
  }
  return best;
}

}  // namespace torvisk
