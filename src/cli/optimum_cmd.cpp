// torvisk optimum: the special ropes (least Lav, largest curvature, torsion
// and packing) of a strand count, or of the counts 2 to 8, as CSV; for one
// strand the optimal and the close-packed helix in their place.
#include "base/number_text.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "model/rope_numbers.h"
#include "model/strands.h"

#include <cstdio>
#include <string>

namespace torvisk {

namespace {

// --all: the counts whose table the command has always printed.
constexpr int kAllFirst = 2;
// Both ends are printed: CmdOptimum loops while n <= last, so --all gives the seven counts 2, 3,
// 4, 5, 6, 7 and 8.
constexpr int kAllLast = 8;

struct OptimumArgs {
  RopeInputs rope;  // its strand count and core
  // The strand count has a default, so its value alone cannot tell whether --strands was typed;
  // CmdOptimum needs that to refuse it beside --all.
  bool strandsGiven = false;
  bool all = false;
};

RopeInputs& ropeOf(OptimumArgs& a) { return a.rope; }

const CommandTable<OptimumArgs>& optimumTable() {
  static const CommandTable<OptimumArgs> table = [] {
    CommandTable<OptimumArgs> t;
    t.syntax = {"optimum", "[--strands N | --all] [--core D|touch]",
              "Prints the special ropes of a strand count as CSV (17 significant digits): where Lav is least and K, "
              "the torsion and the packing are largest (for one strand, which has none of these, the optimal helix, "
              "where its curvature bound and its next turn bind together, and the close-packed helix).",
              {}, {}, {}};
    t.Add(Noting(Over(StrandsOption(), ropeOf), +[](OptimumArgs& a) { a.strandsGiven = true; }));
    t.Add(SwitchOption<OptimumArgs>("--all",
                                    "every strand count from " + std::to_string(kAllFirst) + " to " +
                                        std::to_string(kAllLast),
                                    &OptimumArgs::all));
    t.Add(CoreOption(), ropeOf);
    return t;
  }();
  return table;
}

// The order of the values must match the header line CmdOptimum prints. Seventeen significant
// digits are enough for a reader to get the same double back.
void printRow(int n, std::string_view name, const RopeNumbers& row) {
  std::string line = std::to_string(n) + ',' + std::string(name);
  for (const double v : {row.w, row.p.R1, row.p.H, row.p.Lav, row.p.K, row.d.torsion, row.d.packing,
                         row.d.pitchAngleDeg})
    line += ',' + FormatDigits(v, 17);
  std::printf("%s\n", line.c_str());
}

}  // namespace

const CommandSyntax& OptimumSyntax() { return optimumTable().syntax; }

int CmdOptimum(const Args& args) {
  OptimumArgs a;
  if (const int status = ParseCommand(optimumTable(), args, a); status >= 0) return status;
  if (a.all && a.strandsGiven) return RefuseArguments("optimum", "--all and --strands N exclude each other");
  // This and the check above come before the CSV header, so a refused command leaves standard
  // output empty.
  if (const std::string refusal = CoreRefusal(a.rope); !refusal.empty()) return RefuseArguments("optimum", refusal);
  const bool all = a.all;
  const int strands = a.rope.strandCount;

  // One loop serves both forms: without --all, first and last are the same count and it runs once.
  const int first = all ? kAllFirst : strands;
  const int last = all ? kAllLast : strands;
  std::printf("strands,quantity,w,R1,H,Lav,K,torsion,packing,pitch_angle_deg\n");
  for (int n = first; n <= last; ++n) {
    for (RopeQuantity q : kRopeQuantities) {
      const std::string_view name = RopeQuantityName(q);
      // No value means this count has no such rope. The row is then left out of the CSV, the
      // reason goes to standard error so that the table stays readable by a program, and the exit
      // status is still 0.
      const std::optional<RopeNumbers> row = SpecialRope(q, n, a.rope.core);
      if (!row) {
        const std::string_view why = NoSpecialRopeReason(q, n);
        // A string_view need not end in a null byte, so the length is passed as the precision,
        // which printf takes as an int.
        std::fprintf(stderr, "torvisk optimum: %d %s: no %.*s row: %.*s\n", n, n == 1 ? "strand" : "strands",
                     static_cast<int>(name.size()), name.data(), static_cast<int>(why.size()), why.data());
        continue;
      }
      printRow(n, name, *row);
    }
    // --all starts at 2, so these rows come only for a single strand chosen without it.
    if (n == 1)
      for (SpecialHelix h : kSpecialHelices) printRow(n, SpecialHelixName(h), SingleStrandHelix(h));
  }
  return 0;  // main reports a failed write to standard output
}

}  // namespace torvisk
