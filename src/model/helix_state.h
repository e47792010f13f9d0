#pragma once
// The helix part of the program-wide state: the shape ratio, strand count
// and core, the parameters computed from them, the user's rope length and grid
// density, and the sampled strand centre lines. The window's AppState
// extends this record.
#include "geometry/wk3d.h"
#include "model/rope_core.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace torvisk {

struct HelixState {
  double w = 0.707107;             // shape ratio H/Lav
  std::int32_t StrandCount = 2;    // strands of the rope, 1..16 (strands.h)
  RopeCore Core;                   // a straight core strand on the axis, or none
  double R1 = 0.5;                 // signed radius of strand 1
  double R2 = 0.5;                 // signed radius of strand 2 (-R1 once computed)
  double H = 3.141592653589793;    // pitch: rise per full turn
  double CoreDiameter = 0.0;       // of the core as computed (0: none)
  bool CoreTouches = false;        // the core binds the strands' radius
  double RopeLength = 40.0;        // both strands together
  std::int32_t GridDensity = 100;  // divisions round a tube's circumference
  std::int32_t Helix1Count = 0;
  std::int32_t Helix2Count = 0;
  std::unique_ptr<WK3D[]> Helix1Points;  // none before the first apply
  std::unique_ptr<WK3D[]> Helix2Points;
  // Strands 2..n-1 of a rope of n >= 3 strands, Helix1Count points each;
  // Helix1Points and Helix2Points are then strands 0 and 1. Empty for two
  // and for one (whose Helix2Points is empty too).
  std::vector<std::vector<WK3D>> MoreStrandPoints;
  // Bumped whenever the point arrays are replaced, so that renderers can keep
  // meshes built from them until they change.
  std::uint64_t PointsVersion = 0;
};

// Strand k of the sampled arrays, 0 <= k < SampledStrandCount(s). A rope of
// one strand has Helix1Points alone; before the first sampling both arrays
// are empty and the count is two, as it always was.
struct SampledStrand {
  const WK3D* points = nullptr;
  std::int32_t count = 0;
};
inline int SampledStrandCount(const HelixState& s) {
  if (s.Helix1Points && !s.Helix2Points) return 1;
  return 2 + static_cast<int>(s.MoreStrandPoints.size());
}
inline SampledStrand StrandAt(const HelixState& s, int k) {
  if (k == 0) return {s.Helix1Points.get(), s.Helix1Count};
  if (k == 1) return {s.Helix2Points.get(), s.Helix2Count};
  const std::vector<WK3D>& p = s.MoreStrandPoints[static_cast<std::size_t>(k - 2)];
  return {p.data(), static_cast<std::int32_t>(p.size())};
}

}  // namespace torvisk
