// torvisk params: the helix parameters of each w as CSV.
#include "base/constants.h"
#include "base/text_error.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "model/contact.h"
#include "model/helix.h"

#include <cstdio>

int CmdParams(const Args& args) {
  double rope = 40.0;
  int grid = 40;
  std::vector<double> ws;
  bool check = false;
  CommandOptions command{"params", "[options] W...",
                         "Prints the helix parameters of each w as CSV (17 significant digits).", {}, {}, {}, {}};
  command.options = {
      {"--rope-length", "L",
       "rope length from " + NumberText(kMinRopeLength) + " to " + NumberText(kMaxRopeLength) + " (default 40)",
       NumberFrom(rope, kMinRopeLength, kMaxRopeLength)},
      {"--grid-density", "G",
       "tube sides from " + std::to_string(kMinGridDensity) + " to " + std::to_string(kMaxGridDensity) +
           " (default 40)",
       WholeFrom(grid, kMinGridDensity, kMaxGridDensity)},
      {"--check", "", "add the sampled contact distance, the bending radius and its margin", Switch(check)},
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

  // --check adds the measured closest approach of the two sampled centre
  // lines (1 when the tubes just touch), the bending radius 1/K, and its
  // margin over the tube radius 0.5 (negative: the tube would fold into itself).
  std::printf(check ? "w,R1,R2,H,Lav,K,points,contact_distance,bend_radius,bend_margin\n" : "w,R1,R2,H,Lav,K,points\n");
  for (double wi : ws) {
    HelixState s;
    s.w = wi;
    try {
      ComputeHelixParameters(s);
    } catch (const TextError& e) {
      std::fprintf(stderr, "torvisk params: %s\n", e.what());
      return 1;
    }
    const double lav = AverageLength(s.R1, s.R2, s.H);
    const double k = Curvature(s.R1, s.H);
    SetSamplingInputs(s, rope, grid);
    SampleStrands(s);
    std::printf("%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%d", s.w, s.R1, s.R2, s.H, lav, k, s.Helix1Count);
    if (check) std::printf(",%.17g,%.17g,%.17g", SampledContactDistance(s), 1.0 / k, 1.0 / k - 0.5);
    std::printf("\n");
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
