#pragma once
// What a mesh or scene file records of its rope, so that the file carries
// the numbers it was made from: lengths in tube diameters, K per tube
// diameter, as `torvisk params` prints them, the sampling, and the
// clearance the tubes were shrunk by.
#include "model/helix_state.h"
#include "model/rope.h"

#include <string>
#include <utility>
#include <vector>

namespace torvisk {

struct RopeFileNumbers {
  RopeInputs rope;  // w, the strands and the sampling the rope was made with
  double R1 = 0, H = 0, Lav = 0, K = 0;
  double clearance = 0;  // each tube's diameter is 1 - clearance
  double coreDiameter = 0;  // of the core strand; 0 for none (then left out)
};

// The numbers of a rope whose parameters are computed, meshed with that
// clearance.
RopeFileNumbers NumbersOf(const HelixState& s, double clearance = 0.0);

// Each number by its name, in file order (w, R1, H, Lav, K, strands,
// ropeLength, gridDensity, clearance, and coreDiameter for a rope with a
// core), its value as text that reads back exactly (17 significant digits;
// whole numbers as such).
std::vector<std::pair<std::string, std::string>> NumberFields(const RopeFileNumbers& r);

}  // namespace torvisk
