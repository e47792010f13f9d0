// sin, cos and asin for the page's WebAssembly, correctly rounded: computed
// in double-double (about 106 bits) and rounded once. The C library that
// emscripten brings gets the last bit of these wrong for about 3% of
// arguments; the program's own (glibc's) for about 0.1%. The rope's numbers
// come from bisections to the limit of double precision over them, which
// carry such a bit into the result, so the page's numbers would stray from
// the program's by a few units in the last place. With these they agree
// but where glibc itself is not correctly rounded.
//
// Built into the page's module only: these definitions take the place of
// the C library's, which the linker then leaves out. Arguments beyond
// 2^19 pi/2 in size (no rope comes near them) use a plain reduction.
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct DD {
  double hi, lo;
};

DD twoSum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
DD quickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}
// Dekker's split and product: WebAssembly has no fused multiply-add.
void split(double a, double& h, double& l) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  h = c - (c - a);
  l = a - h;
}
DD twoProd(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}
DD add(DD a, DD b) {
  DD s = twoSum(a.hi, b.hi);
  const DD t = twoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = quickTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return quickTwoSum(s.hi, s.lo);
}
DD neg(DD a) { return {-a.hi, -a.lo}; }
DD mul(DD a, DD b) {
  DD p = twoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return quickTwoSum(p.hi, p.lo);
}

// 1/n! for n = 2..27, each as the sum of two doubles.
constexpr DD kInverseFactorial[26] = {
    {0.5, 0.0},
    {0.16666666666666666, 9.25185853854297e-18},
    {0.041666666666666664, 2.3129646346357427e-18},
    {0.008333333333333333, 1.1564823173178714e-19},
    {0.001388888888888889, -5.300543954373577e-20},
    {0.0001984126984126984, 1.7209558293420705e-22},
    {2.48015873015873e-05, 2.1511947866775882e-23},
    {2.7557319223985893e-06, -1.858393274046472e-22},
    {2.755731922398589e-07, 2.3767714622250297e-23},
    {2.505210838544172e-08, -1.448814070935912e-24},
    {2.08767569878681e-09, -1.20734505911326e-25},
    {1.6059043836821613e-10, 1.2585294588752098e-26},
    {1.1470745597729725e-11, 2.0655512752830745e-28},
    {7.647163731819816e-13, 7.03872877733453e-30},
    {4.779477332387385e-14, 4.399205485834081e-31},
    {2.8114572543455206e-15, 1.6508842730861433e-31},
    {1.5619206968586225e-16, 1.1910679660273754e-32},
    {8.22063524662433e-18, 2.2141894119604265e-34},
    {4.110317623312165e-19, 1.4412973378659527e-36},
    {1.9572941063391263e-20, -1.3643503830087908e-36},
    {8.896791392450574e-22, -7.911402614872376e-38},
    {3.868170170630684e-23, -8.843177655482344e-40},
    {1.6117375710961184e-24, -3.6846573564509766e-41},
    {6.446950284384474e-26, -1.9330404233703465e-42},
    {2.4795962632247976e-27, -1.2953730964765229e-43},
    {9.183689863795546e-29, 1.4303150396787322e-45},
};
const DD& inverseFactorial(int n) { return kInverseFactorial[n - 2]; }

// sin r and cos r for |r| a little over pi/4, by their series to r^27 and
// r^26 (the next terms are below 1e-32 of the result).
DD sinSeries(DD r) {
  const DD r2 = mul(r, r);
  DD sum = neg(inverseFactorial(27));
  for (int n = 25; n >= 3; n -= 2) {
    sum = mul(sum, r2);
    sum = (((n - 1) / 2) % 2 == 0) ? add(inverseFactorial(n), sum) : add(neg(inverseFactorial(n)), sum);
  }
  // r (1 + r^2 (-1/3! + r^2 (1/5! ...))): the loop left -1/3! + ...
  return mul(r, add({1.0, 0.0}, mul(sum, r2)));
}
DD cosSeries(DD r) {
  const DD r2 = mul(r, r);
  DD sum = neg(inverseFactorial(26));
  for (int n = 24; n >= 2; n -= 2) {
    sum = mul(sum, r2);
    sum = ((n / 2) % 2 == 0) ? add(inverseFactorial(n), sum) : add(neg(inverseFactorial(n)), sum);
  }
  return add({1.0, 0.0}, mul(sum, r2));
}

// pi/2 as 33 + 33 + 53 + 53 bits: n P1 and n P2 are exact for |n| < 2^20.
constexpr double kP1 = 1.5707963267341256, kP2 = 6.077100506303966e-11, kP3 = 2.0222662487959506e-21,
                 kP4 = 1.0085854035872483e-37;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kLargest = 823549.6;  // 2^19 pi/2

// x = n pi/2 + r, |r| <= pi/4 (a hair more where x * 2/pi rounds), r in
// double-double; quadrant n mod 4.
DD reduce(double x, int& quadrant) {
  const double n = std::nearbyint(x * kTwoOverPi);
  const DD a = twoSum(x - n * kP1, -n * kP2);  // x - n P1 is exact (Sterbenz)
  const DD b = twoProd(n, kP3);
  const DD r = add(add(a, neg(b)), {-n * kP4, 0.0});
  quadrant = static_cast<int>(static_cast<std::int64_t>(n) & 3);
  return r;
}

double round(DD v) { return v.hi + v.lo; }

double crSin(double x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) < 1.4901161193847656e-08) return x;  // 2^-26: x - x^3/6 rounds to x
  if (std::fabs(x) > kLargest) return std::sin(std::remainder(x, 2.0 * 3.141592653589793));
  int q = 0;
  const DD r = reduce(x, q);
  switch (q) {
    case 0: return round(sinSeries(r));
    case 1: return round(cosSeries(r));
    case 2: return -round(sinSeries(r));
    default: return -round(cosSeries(r));
  }
}

double crCos(double x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) < 7.450580596923828e-09) return 1.0;  // 2^-27: 1 - x^2/2 rounds to 1
  if (std::fabs(x) > kLargest) return std::cos(std::remainder(x, 2.0 * 3.141592653589793));
  int q = 0;
  const DD r = reduce(x, q);
  switch (q) {
    case 0: return round(cosSeries(r));
    case 1: return -round(sinSeries(r));
    case 2: return -round(cosSeries(r));
    default: return round(sinSeries(r));
  }
}

// One Newton step on sin y = x from the C library's y0, in double-double:
// y = y0 + (x - sin y0) / cos y0. Where cos y0 is too small for the step to
// be exact enough (|x| within 1e-6 of 1), y0 as it is.
double crAsin(double x) {
  if (!(std::fabs(x) <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
  if (std::fabs(x) < 1.4901161193847656e-08) return x;
  const double y0 = 2.0 * std::atan(x / (1.0 + std::sqrt((1.0 - x) * (1.0 + x))));
  if (std::fabs(x) > 0.999999) return y0;
  int q = 0;
  const DD r = reduce(y0, q);  // |y0| < pi/2: quadrant 0, or 1 and -1 near the ends
  DD s, c;
  switch (q) {
    case 0: s = sinSeries(r), c = cosSeries(r); break;
    case 1: s = cosSeries(r), c = neg(sinSeries(r)); break;
    case 3: s = neg(cosSeries(r)), c = sinSeries(r); break;
    default: return y0;
  }
  const DD gap = add({x, 0.0}, neg(s));
  const double step = (gap.hi + gap.lo) / (c.hi + c.lo);
  return round(add({y0, 0.0}, {step, 0.0}));
}

}  // namespace

#ifdef __EMSCRIPTEN__
extern "C" {
double sin(double x) { return crSin(x); }
double cos(double x) { return crCos(x); }
double asin(double x) { return crAsin(x); }
}
#else
// For checking the functions against high-precision arithmetic on the host.
double ExactSin(double x) { return crSin(x); }
double ExactCos(double x) { return crCos(x); }
double ExactAsin(double x) { return crAsin(x); }
#endif
