// torvisk params: the helix parameters of each w as CSV.
#include "base/constants.h"
#include "base/text_error.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "model/contact.h"
#include "model/helix.h"
#include "model/rope_numbers.h"
#include "model/strands.h"

#include <cstdio>

namespace torvisk {

int CmdParams(const Args& args) {
  RopeInputs rope;
  std::vector<double> ws;
  bool check = false;
  bool derived = false;
  bool strandsGiven = false;
  CommandOptions command{"params", "[options] W...",
                         "Prints the helix parameters of each w as CSV (17 significant digits).", {}, {}, {}, {}};
  command.options = {
      RopeLengthOption(rope),
      GridDensityOption(rope),
      {"--check", "",
       "add contact_distance (closest approach of the sampled centre lines of different strands: 1 when the "
       "tubes just touch, a little less from the chords), bend_radius (1/K) and bend_margin (1/K - 0.5, the "
       "tube radius)",
       Switch(check)},
      StrandsOption(rope,
                    "; adds the strands column, and to --check self_distance (closest approach of a sampled "
                    "strand to its own next turn, 3/4 to 5/4 of a turn on: 1 or more when no tube presses into "
                    "it; empty when the strands are shorter than 5/4 of a turn)"),
      {"--derived", "",
       "add pitch_angle_deg (asin w in degrees), torsion (h / (R1^2 + h^2), h = H / 2pi), packing (n / (4 w "
       "(R1 + 1/2)^2)), rope_diameter (2 R1 + 1) and turns_per_length (1 / H)",
       Switch(derived)},
  };
  // --strands given is what adds the strands column.
  Option& strandsOption = command.options[3];
  strandsOption.take = [&, take = strandsOption.take](const std::string& name, const std::string& v) {
    std::string refusal = take(name, v);
    if (refusal.empty()) strandsGiven = true;
    return refusal;
  };
  const TakeValue takeW = RopeValue(rope, RopeField::W);
  command.operandName = "W";
  command.operandHelp = "the shape ratio w, between 0 and 1 (both excluded); one row each";
  command.takeOperand = [&](const std::string&, const std::string& v) {
    std::string refusal = takeW("w", v);
    if (refusal.empty()) ws.push_back(rope.w);
    return refusal;
  };
  if (const int status = ParseOptions(command, args); status >= 0) return status;
  if (ws.empty()) return RefuseArguments("params", "give at least one w");
  rope = FitRopeToGrid("params", rope);
  const int strands = rope.strandCount;

  // --check adds the measured closest approach of the sampled centre lines
  // of different strands (1 when the tubes just touch), the bending radius
  // 1/K, and its margin over the tube radius 0.5 (negative: the tube would
  // fold into itself). With --strands the rows carry the strand count, and
  // --check also the closest approach of each strand to its own next turn
  // (empty when the strands do not reach it). Without it the columns are
  // those of the two-strand rope as they always were. --derived puts its
  // columns last, so that every other column keeps its place.
  std::string header = "w,R1,R2,H,Lav,K,points";
  if (strandsGiven) header += ",strands";
  if (check) header += strandsGiven ? ",contact_distance,self_distance" : ",contact_distance";
  if (check) header += ",bend_radius,bend_margin";
  if (derived) header += ",pitch_angle_deg,torsion,packing,rope_diameter,turns_per_length";
  std::printf("%s\n", header.c_str());
  for (double wi : ws) {
    rope.w = wi;
    HelixState s;
    try {
      s = MakeRope(rope);
    } catch (const TextError& e) {
      std::fprintf(stderr, "torvisk params: %s\n", e.what());
      return 1;
    }
    const double lav = AverageLength(s.R1, s.R2, s.H);
    const double k = Curvature(s.R1, s.H);
    std::printf("%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%d", s.w, s.R1, s.R2, s.H, lav, k, s.Helix1Count);
    if (strandsGiven) std::printf(",%d", strands);
    if (check) {
      std::printf(",%.17g", SampledContactDistance(s));
      if (strandsGiven) {
        const double self = SampledSelfDistance(s);
        if (self >= 0)
          std::printf(",%.17g", self);
        else
          std::printf(",");
      }
      std::printf(",%.17g,%.17g", 1.0 / k, 1.0 / k - 0.5);
    }
    if (derived) {
      const StrandParameters p{s.R1, s.H, lav, k};
      const DerivedQuantities d = DeriveQuantities(strands, wi, p);
      std::printf(",%.17g,%.17g,%.17g,%.17g,%.17g", d.pitchAngleDeg, d.torsion, d.packing, d.ropeDiameter,
                  d.turnsPerLength);
    }
    std::printf("\n");
  }
  return 0;  // main reports a failed write to standard output
}

}  // namespace torvisk
