// torvisk optimum: the special ropes (least Lav, largest curvature, torsion
// and packing) of a strand count, or of every count, as CSV.
#include "base/number_text.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "model/rope_numbers.h"
#include "model/strands.h"

#include <cstdio>
#include <string>

namespace torvisk {

namespace {

struct OptimumArgs {
  RopeInputs rope;  // its strand count
  bool strandsGiven = false;
  bool all = false;
};

RopeInputs& ropeOf(OptimumArgs& a) { return a.rope; }

const CommandTable<OptimumArgs>& optimumTable() {
  static const CommandTable<OptimumArgs> table = [] {
    CommandTable<OptimumArgs> t;
    t.spec = {"optimum", "[--strands N | --all]",
              "Prints the special ropes of a strand count as CSV (17 significant digits): where Lav is least and K, "
              "the torsion and the packing are largest.",
              {}, {}, {}};
    t.Add(Noting(Over(StrandsOption(), ropeOf), +[](OptimumArgs& a) { a.strandsGiven = true; }));
    t.Add(SwitchOption<OptimumArgs>("--all",
                                    "every strand count from " + std::to_string(kMinStrandCount) + " to " +
                                        std::to_string(kMaxStrandCount),
                                    &OptimumArgs::all));
    return t;
  }();
  return table;
}

}  // namespace

const CommandSpec& OptimumSpec() { return optimumTable().spec; }

int CmdOptimum(const Args& args) {
  OptimumArgs a;
  if (const int status = ParseCommand(optimumTable(), args, a); status >= 0) return status;
  if (a.all && a.strandsGiven) return RefuseArguments("optimum", "--all and --strands N exclude each other");
  const bool all = a.all;
  const int strands = a.rope.strandCount;

  const int first = all ? kMinStrandCount : strands;
  const int last = all ? kMaxStrandCount : strands;
  std::printf("strands,quantity,w,R1,H,Lav,K,torsion,packing,pitch_angle_deg\n");
  for (int n = first; n <= last; ++n) {
    for (RopeQuantity q : kRopeQuantities) {
      const std::string name(RopeQuantityName(q));
      const std::optional<RopeNumbers> row = SpecialRope(q, n);
      if (!row) {
        std::fprintf(stderr, "torvisk optimum: %d strands: no %s row: it has no optimum for 0 < w < 1\n", n,
                     name.c_str());
        continue;
      }
      std::string line = std::to_string(n) + ',' + name;
      for (const double v : {row->w, row->p.R1, row->p.H, row->p.Lav, row->p.K, row->d.torsion, row->d.packing,
                             row->d.pitchAngleDeg})
        line += ',' + FormatDigits(v, 17);
      std::printf("%s\n", line.c_str());
    }
  }
  return 0;  // main reports a failed write to standard output
}

}  // namespace torvisk
