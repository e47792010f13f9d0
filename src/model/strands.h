#pragma once
// Ropes of 1 to 16 strands: the radius and pitch at which n tubes of
// diameter 1, wound about one axis at equal phase offsets, just touch (one
// strand: its own next turn, or its curvature); a straight core strand on
// the axis; then the length per turn, the curvature and the sampled centre
// lines of all strands.
//
// Model. Strand k (k = 0..n-1) is P_k(s) = (R sin(s + a_k), R cos(s + a_k), h s)
// with a_k = 2 pi k / n and h = H / (2 pi). For a point of strand 0 at t and
// one of strand k at s, with the offset v = t - s,
//   |P_0(t) - P_k(s)|^2 = R^2 g_k(v),  g_k(v) = 4 sin^2((v - a_k) / 2) + c^2 v^2,
// where c = h / R = w / sqrt(1 - w^2) follows from w = H / Lav alone. The
// tubes overlap nowhere and touch somewhere when the smallest of
//   - min over v of g_k(v), k = 1..n-1 (two different strands), and
//   - the same strand's next turn: g_0 over the offsets within a quarter turn
//     of one full turn (3 pi / 2 <= v <= 5 pi / 2), the part of it on the
//     same side of the axis,
// is m = 1 / R^2. So R = 1 / sqrt(m), H = 2 pi c R, Lav = sqrt((2 pi R)^2 + H^2)
// (every strand has the same length per turn) and K = R / (R^2 + h^2). With
// two strands or more the curvature radius 1/K = R + h^2 / R >= R >= 1/2
// never binds.
//
// Where the minima lie (so what is searched):
//   - g_{n-k}(-v) = g_k(v): the pair (0, n-k) is the pair (0, k) seen from the
//     other strand, so only k = 1..n/2 are searched; then a_k <= pi.
//   - g_k(a_k) = c^2 a_k^2 and g_k(v) >= c^2 v^2, so the global minimum lies in
//     |v| <= a_k; and g_k(-v) - g_k(v) = 4 sin v sin a_k <= 0 for v in [-a_k, 0),
//     so it lies in [0, a_k]: between side by side (v = 0) and strand k's
//     nearest turn straight above (v = a_k). There g_k' is convex with
//     g_k'(0) <= 0 < g_k'(a_k), so the minimum there is unique. None of this
//     depends on n.
//   - For k = 0 (NextTurnContact): g_0'/2 = sin v + c^2 v rises on
//     [3 pi / 2, 2 pi] and is positive on [2 pi, 5 pi / 2], so the minimum is
//     its one root in (3 pi / 2, 2 pi) where c^2 < 2 / (3 pi) (flat ropes:
//     the turn straight above comes nearest), else the near end 3 pi / 2.
//     Further turns are farther. With two strands or more its value exceeds
//     c^2 (3 pi / 2)^2 > c^2 a_1^2 >= g_1(a_1), so it never binds; it is
//     searched all the same.
// Each range is scanned for a sign change of g_k' from <= 0 to > 0 and the
// root bisected to the limit of double precision; both ends of each range are
// candidates too. For n = 2 this search reproduces the closed forms of
// ComputeHelixParameters (contact angle u = pi - v); the parameters for n = 2
// nevertheless come from those closed forms, bit for bit.
//
// Binding constraint: strands k = 1 and n - 1 (the neighbours) bind for every
// w and n = 3..16. The contact moves continuously from just below the
// neighbour's next turn (v near a_1, small w: strands stacked along the axis,
// H about n) to beside it (v -> 0 as w -> 1: R -> 1 / (2 sin(pi / n)), chords
// of the regular n-gon of side 1, H unbounded).
//
// One strand. The tube of a single helix is embedded when it neither bends
// tighter than its own radius, K <= 2, that is R (1 + c^2) >= 1/2, nor comes
// nearer than a diameter to its next turn, R^2 g_0(v*) >= 1, where v* is the
// root of sin v + c^2 v = 0 in (pi, 2 pi) at which g_0 has a local minimum
// (the larger root; the smaller is a local maximum). That root exists while
// c^2 is below the largest -sin v / v there, 0.2172336... (at tan v = v,
// v = 4.4934...), and lies in (3 pi / 2, 2 pi) for c^2 < 2 / (3 pi); for larger
// c^2 the curvature binds anyway (from w = 0.37123... on, the optimal helix,
// where both bind). So
//   R(w) = max(1 / sqrt(g_0(v*)), 1 / (2 (1 + c^2))),
// the second being (1 - w^2) / 2, with H = pi w sqrt(1 - w^2),
// Lav = pi sqrt(1 - w^2) and K = 2 on that branch. NextTurnContact gives the
// first; below 2 / (3 pi) its range holds v*, above it the curvature wins
// over its value at the near end, which lies below g_0(v*).
//
// A core strand (model/rope_core.h): a straight tube of diameter d on the
// axis. The layer's radius is R(w) = max(R_N(w), (1 + d) / 2), R_N the
// touching rope's above; H = 2 pi c R again. The core binds ("touches") where
// (1 + d) / 2 >= R_N(w): R_N falls with w, so from one w on. The touching
// core ("king wire") has d = 2 R_N(w) - 1 at each w and leaves the strands
// as they are; it exists where that is above 0 (not for two strands from
// w = 1/sqrt(2) on, where they meet on the axis). One strand has no core.
//
// Ends of w, as for two strands:
//   - w at or below ContactRatio(kContactHi), about 0.000564190 (zero and
//     negative w included), uses that w, like the flat end of the two-strand
//     bracket: R about n / (2 pi w), H about n, finite for every input.
//   - w >= 1 has no pitch: TextError
//     "WyznaczTypSkretkiNaDiagramie: dzielenie przez zero (w >= 1)".
//   - NaN: the first comparison raises the invalid-operation error where those
//     trap; elsewhere it takes the flat end.
#include "geometry/wk3d.h"
#include "model/helix_state.h"
#include "model/rope_core.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace torvisk {

inline constexpr int kMinStrandCount = 1;
inline constexpr int kMaxStrandCount = 16;

// Phase offsets a_k = 2 pi k / n, k = 0..n-1 (for n = 2 exactly 0 and kPi).
// Raises TextError "StrandPhases: strand count outside 1..16".
std::vector<double> StrandPhases(int strandCount);

struct StrandParameters {
  double R1 = 0.0;   // radius of every strand's centre line
  double H = 0.0;    // pitch
  double Lav = 0.0;  // length of one turn of a strand
  double K = 0.0;    // curvature of a centre line
};

// The touching rope of strandCount strands at shape ratio w (one strand: the
// tightest helix its tube makes). For two strands the values of
// ComputeHelixParameters, AverageLength and Curvature, bit for bit. Raises TextError "ComputeStrandParameters: strand count outside 1..16",
// or the w >= 1 error above.
StrandParameters ComputeStrandParameters(int strandCount, double w);

// Which bound makes a single helix's radius (the larger wins; both at the
// optimal helix, reported as the next turn).
enum class HelixBound { NextTurn, Curvature };
// For one strand at w, as ComputeStrandParameters takes w.
HelixBound SingleStrandBound(double w);

// The rope with a core strand: the strands' parameters (R1 the layer's
// radius, which follows the core where it binds), the core's diameter (0 for
// none) and whether the core binds (the strands rest on it; always for the
// touching core). Without a core, ComputeStrandParameters' values bit for
// bit. Raises TextError "ComputeCoredParameters: one strand has no core",
// "ComputeCoredParameters: core diameter outside (0, 100]", and, for the
// touching core where 2 R - 1 is not above 0,
// "ComputeCoredParameters: the strands meet on the axis: no core fits", or as
// ComputeStrandParameters does.
struct CoredParameters {
  StrandParameters p;
  double coreDiameter = 0.0;
  bool coreTouches = false;
};
CoredParameters ComputeCoredParameters(int strandCount, double w, const RopeCore& core);
// The first two of those refusals (and a strand count outside 1..16), for a
// core that is not None, before any w is looked at.
void CheckRopeCore(int strandCount, const RopeCore& core);

// The least w at which a core of the given diameter binds a layer of
// strandCount strands (2..16), to the limit of double precision: from there
// on ComputeCoredParameters reports it touching. Nothing when it never does
// (it is no wider than the room the strands leave on the axis even as they
// straighten: 1 / sin(pi / n) - 1, 0 for two strands); the flat end's w when
// it binds everywhere. Raises as ComputeCoredParameters does.
std::optional<double> CoreTouchThreshold(int strandCount, double diameter);

// The binding constraint found by the general search at c = h / R >= 0.
struct StrandContact {
  int strand = 0;       // k of g_k; 0 is the same strand one turn up; of k and n - k the lower
  double offset = 0.0;  // v at the minimum
  double gap = 0.0;     // m = g_k(v) = 1 / R^2
};
// Raises TextError "FindStrandContact: strand count outside 1..16".
StrandContact FindStrandContact(int strandCount, double c);

// The same strand's next turn at c > 0 (strand 0 of the result): the least
// of g_0 over 3 pi / 2 <= v <= 5 pi / 2. A strand's centre line comes within
// R sqrt(gap) of its own next turn.
StrandContact NextTurnContact(double c);

// Centre lines of all strands, sampled as SampleStrands samples two: the rope
// length is shared equally by the strands, each gets StrandPointCount points
// at equal angle and height steps from height 0, and strand k is strand 0
// turned by a_k about the axis. The strand half a turn round (k = n / 2 for
// even n) is written as the point reflection (-R sin t, -R cos t), so for
// n = 2 the arrays are SampleStrands' Helix1Points and Helix2Points, bit for
// bit. Expects ropeLength and gridDensity clamped as SetSamplingInputs does.
// Raises TextError "SampleRopeStrands: strand count outside 1..16".
std::vector<std::vector<WK3D>> SampleRopeStrands(int strandCount, double R1, double H, double ropeLength,
                                                 std::int32_t gridDensity);

// The parameter step for s.StrandCount and s.Core: ComputeHelixParameters for
// two strands without a core; else ComputeCoredParameters' R1 and H, with
// R2 = -R1 (every strand has the radius R1, so AverageLength and Curvature
// give the rope's Lav and K from the state as for two), and the core's
// diameter and contact. Raises as those do; a strand count outside 1..16
// raises before anything is written.
void ComputeRopeParameters(HelixState& s);

// The sampling step for s.StrandCount: SampleStrands for two strands; for
// more, SampleRopeStrands into Helix1Points (strand 0), Helix2Points
// (strand 1) and MoreStrandPoints (strands 2..n-1), with Helix1Count =
// Helix2Count the points of each; for one, Helix1Points alone, with
// Helix2Points empty and Helix2Count 0. Bumps PointsVersion. The core is no
// sampled strand: its tube is drawn from CoreDiameter and the strands' ends.
void SampleRope(HelixState& s);

// The points of each strand SampleRope gives s (its Helix1Count), from the
// same numbers, without sampling them.
std::int32_t RopePointCount(const HelixState& s);

}  // namespace torvisk
