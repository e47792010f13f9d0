// torvisk params: the helix parameters of each w as CSV.
#include "cli/cli_args.h"
#include "cli/commands.h"
#include "geometry/text_error.h"
#include "model/contact.h"
#include "model/helix.h"

#include <cstdio>

int CmdParams(const Args& args) {
  double rope = 40.0;
  long long grid = 40;
  std::vector<double> ws;
  bool check = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--rope-length" || a == "--grid-density") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "torvisk params: %s needs a value\n", a.c_str());
        return 2;
      }
      const std::string& v = args[++i];
      if (a == "--rope-length") {
        const auto d = ArgToDouble(v);
        if (!d || *d < kMinRopeLength || *d > kMaxRopeLength) {
          std::fprintf(stderr, "torvisk params: --rope-length '%s' is not a number from %g to %g\n", v.c_str(),
                       kMinRopeLength, kMaxRopeLength);
          return 2;
        }
        rope = *d;
      } else {
        const auto g = ArgToInteger(v);
        if (!g || *g < kMinGridDensity || *g > kMaxGridDensity) {
          std::fprintf(stderr, "torvisk params: --grid-density '%s' is not a whole number from %d to %d\n", v.c_str(),
                       kMinGridDensity, kMaxGridDensity);
          return 2;
        }
        grid = *g;
      }
    } else if (a == "--check") {
      check = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      std::fprintf(stderr, "torvisk params: unknown option '%s'\n", a.c_str());
      return 2;
    } else {
      const auto w = ArgToDouble(a);
      if (!w || !(*w > 0.0 && *w < 1.0)) {
        std::fprintf(stderr, "torvisk params: w '%s' is not a number between 0 and 1 (both excluded)\n", a.c_str());
        return 2;
      }
      ws.push_back(*w);
    }
  }
  if (ws.empty()) {
    std::fprintf(stderr, "torvisk params: give at least one w\n");
    return 2;
  }
  // --check adds the measured closest approach of the two sampled centre
  // lines (1 when the tubes just touch), the bending radius 1/K, and its
  // margin over the tube radius 0.5 (negative: the tube would fold into itself).
  std::printf(check ? "w,R1,R2,H,Lav,K,points,contact_distance,bend_radius,bend_margin\n" : "w,R1,R2,H,Lav,K,points\n");
  for (double w : ws) {
    HelixState s;
    s.w = w;
    try {
      ComputeHelixParameters(s);
    } catch (const TextError& e) {
      std::fprintf(stderr, "torvisk params: %s\n", e.what());
      return 1;
    }
    const double lav = AverageLength(s.R1, s.R2, s.H);
    const double k = Curvature(s.R1, s.H);
    const ClampReport c = SetSamplingInputs(s, rope, static_cast<std::int32_t>(grid));
    if (c.ropeLengthChanged)
      std::fprintf(stderr, "torvisk params: rope length limited to %.17g at grid density %lld\n", s.RopeLength, grid);
    SampleStrands(s);
    std::printf("%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%d", s.w, s.R1, s.R2, s.H, lav, k, s.Helix1Count);
    if (check) std::printf(",%.17g,%.17g,%.17g", SampledContactDistance(s), 1.0 / k, 1.0 / k - 0.5);
    std::printf("\n");
  }
  return 0;  // main reports a failed write to standard output
}
