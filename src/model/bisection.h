#pragma once
// The one bisection of the model: halves a bracket until its midpoint stops
// moving, with no tolerance, so the root is found to the limit of double
// precision. The contact angle of two strands, the closest approach of more
// and the special ropes' slopes all use it.
namespace torvisk {

// Halves [lo, hi] with rootAbove(m) telling whether the root lies above the
// midpoint m (then lo moves to m, otherwise hi does), until m is the
// midpoint of the step before; returns the midpoint of what is left.
// rootAbove is called once for each midpoint, in order.
template <class RootAbove>
double BisectToLimit(double lo, double hi, RootAbove&& rootAbove) {
  double m = lo;
  for (;;) {
    const double p = m;
    m = (lo + hi) * 0.5;
    if (rootAbove(m))
      lo = m;
    else
      hi = m;
    if (m == p) break;
  }
  return (lo + hi) * 0.5;
}

}  // namespace torvisk
