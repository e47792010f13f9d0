#pragma once
// The helix part of the program-wide state: the shape ratio, the parameters
// computed from it, the user's rope length and grid density, and the two
// sampled strand centre lines. The window's AppState extends this record.
#include "geometry/wk3d.h"

#include <cstdint>
#include <memory>

struct HelixState {
  double w = 0.707107;             // shape ratio H/Lav
  double R1 = 0.5;                 // signed radius of strand 1
  double R2 = 0.5;                 // signed radius of strand 2 (-R1 once computed)
  double H = 3.141592653589793;    // pitch: rise per full turn
  double RopeLength = 40.0;        // both strands together
  std::int32_t GridDensity = 100;  // divisions round a tube's circumference
  std::int32_t Helix1Count = 0;
  std::int32_t Helix2Count = 0;
  std::unique_ptr<WK3D[]> Helix1Points;  // none before the first apply
  std::unique_ptr<WK3D[]> Helix2Points;
  // Bumped whenever the point arrays are replaced, so that renderers can keep
  // meshes built from them until they change.
  std::uint64_t PointsVersion = 0;
};
