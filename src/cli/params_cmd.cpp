// torvisk params: the helix parameters of each w as CSV.
#include "base/constants.h"
#include "base/text_error.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "model/contact.h"
#include "model/helix.h"
#include "model/strands.h"

#include <cstdio>

namespace torvisk {

int CmdParams(const Args& args) {
  double rope = 40.0;
  int grid = 40;
  std::vector<double> ws;
  bool check = false;
  int strands = 2;
  bool strandsGiven = false;
  CommandOptions command{"params", "[options] W...",
                         "Prints the helix parameters of each w as CSV (17 significant digits).", {}, {}, {}, {}};
  command.options = {
      RopeLengthOption(rope),
      GridDensityOption(grid),
      {"--check", "", "add the sampled contact distance, the bending radius and its margin", Switch(check)},
      {"--strands", "N",
       "strands of the rope, " + std::to_string(kMinStrandCount) + " to " + std::to_string(kMaxStrandCount) +
           " (default 2); adds the strands column, and self_distance to --check",
       [&, take = WholeFrom(strands, kMinStrandCount, kMaxStrandCount)](const std::string& name,
                                                                         const std::string& v) {
         std::string refusal = take(name, v);
         if (refusal.empty()) strandsGiven = true;
         return refusal;
       }},
  };
  double w = 0;
  const TakeValue takeW = NumberBetween(w, 0.0, 1.0);
  command.operandName = "W";
  command.operandHelp = "the shape ratio w, between 0 and 1 (both excluded); one row each";
  command.takeOperand = [&](const std::string&, const std::string& v) {
    std::string refusal = takeW("w", v);
    if (refusal.empty()) ws.push_back(w);
    return refusal;
  };
  if (const int status = ParseOptions(command, args); status >= 0) return status;
  if (ws.empty()) return RefuseArguments("params", "give at least one w");
  rope = FitRopeToGrid("params", rope, grid);

  // --check adds the measured closest approach of the sampled centre lines
  // of different strands (1 when the tubes just touch), the bending radius
  // 1/K, and its margin over the tube radius 0.5 (negative: the tube would
  // fold into itself). With --strands the rows carry the strand count, and
  // --check also the closest approach of each strand to its own turns half
  // a turn and more away (empty when no strand is that long). Without it the
  // columns are those of the two-strand rope as they always were.
  std::string header = "w,R1,R2,H,Lav,K,points";
  if (strandsGiven) header += ",strands";
  if (check) header += strandsGiven ? ",contact_distance,self_distance" : ",contact_distance";
  if (check) header += ",bend_radius,bend_margin";
  std::printf("%s\n", header.c_str());
  for (double wi : ws) {
    HelixState s;
    s.w = wi;
    s.StrandCount = strands;
    try {
      ComputeRopeParameters(s);
    } catch (const TextError& e) {
      std::fprintf(stderr, "torvisk params: %s\n", e.what());
      return 1;
    }
    const double lav = AverageLength(s.R1, s.R2, s.H);
    const double k = Curvature(s.R1, s.H);
    SetSamplingInputs(s, rope, grid);
    SampleRope(s);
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
    std::printf("\n");
  }
  return 0;  // main reports a failed write to standard output
}

}  // namespace torvisk
