// torvisk params: the helix parameters of each w as CSV.
#include "base/constants.h"
#include "base/number_text.h"
#include "base/text_error.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "model/contact.h"
#include "model/helix.h"
#include "model/rope_numbers.h"
#include "model/strands.h"

#include <cstdio>
#include <string>

namespace torvisk {

namespace {

struct ParamsArgs {
  RopeInputs rope;
  std::vector<double> ws;
  bool check = false;
  bool derived = false;
  bool strandsGiven = false;  // adds the strands column
};

RopeInputs& ropeOf(ParamsArgs& a) { return a.rope; }

const CommandTable<ParamsArgs>& paramsTable() {
  static const CommandTable<ParamsArgs> table = [] {
    CommandTable<ParamsArgs> t;
    t.syntax = {"params", "[options] W...", "Prints the helix parameters of each w as CSV (17 significant digits).",
              {}, "W", "the shape ratio w, between 0 and 1 (both excluded); one row each"};
    t.Add(RopeLengthOption(), ropeOf);
    t.Add(GridDensityOption(), ropeOf);
    t.Add(SwitchOption<ParamsArgs>(
        "--check",
        "add contact_distance (closest approach of the sampled centre lines of different strands: 1 when the tubes "
        "just touch, a little less from the chords; empty for one strand), bend_radius (1/K) and bend_margin "
        "(1/K - 0.5, the tube radius: 0, to rounding, where one strand's curvature binds)",
        &ParamsArgs::check));
    t.Add(Noting(Over(StrandsOption("; adds the strands column, and to --check self_distance (closest approach of a "
                                    "sampled strand to its own next turn, 3/4 to 5/4 of a turn on: 1 or more when no "
                                    "tube presses into it, 1 where one strand's next turn binds; empty when the "
                                    "strands are shorter than 5/4 of a turn, and for one strand past its optimal "
                                    "helix, where the distance only rises from 3/4 of a turn on)"),
                      ropeOf),
                 +[](ParamsArgs& a) { a.strandsGiven = true; }));
    t.Add(SwitchOption<ParamsArgs>("--derived",
                                   "add pitch_angle_deg (asin w in degrees), torsion (h / (R1^2 + h^2), h = H / 2pi), "
                                   "packing (n / (4 w (R1 + 1/2)^2), with a core (n / w + d^2) / (4 (R1 + 1/2)^2)), "
                                   "rope_diameter (2 R1 + 1), turns_per_length (1 / H), twist_per_turn (of a "
                                   "strand's frame, w) and writhe_per_turn (about the axis, 1 - w)",
                                   &ParamsArgs::derived));
    t.Add(CoreOption(), ropeOf);
    // The operand: one w a row, named "w" in its refusal.
    const Option<RopeInputs> w = ShapeRatioOption();
    t.operand = [take = w.take](ParamsArgs& a, const std::string&, const std::string& v) {
      std::string refusal = take(a.rope, "w", v);
      if (refusal.empty()) a.ws.push_back(a.rope.w);
      return refusal;
    };
    return t;
  }();
  return table;
}

// The header. --check adds the measured closest approach of the sampled
// centre lines of different strands (1 when the tubes just touch), the
// bending radius 1/K, and its margin over the tube radius 0.5 (negative: the
// tube would fold into itself). With --strands the rows carry the strand
// count, and --check also the closest approach of each strand to its own
// next turn (empty when the strands do not reach it). Without it the
// columns are those of the two-strand rope as they always were. --derived
// puts its columns after those, and --core its own last, so that every
// other column keeps its place.
std::string headerOf(const ParamsArgs& a) {
  std::string header = "w,R1,R2,H,Lav,K,points";
  if (a.strandsGiven) header += ",strands";
  if (a.check) header += a.strandsGiven ? ",contact_distance,self_distance" : ",contact_distance";
  if (a.check) header += ",bend_radius,bend_margin";
  if (a.derived) header += ",pitch_angle_deg,torsion,packing,rope_diameter,turns_per_length,twist_per_turn,writhe_per_turn";
  if (HasCore(a.rope.core)) header += ",core_diameter,core_touches";
  return header;
}

// The row of the rope s, made at w.
void printRow(const ParamsArgs& a, const HelixState& s, double w) {
  const int strands = s.StrandCount;
  const double lav = AverageLength(s.R1, s.R2, s.H);
  const double k = Curvature(s.R1, s.H);
  std::string row;
  const auto put = [&row](double v) { row += (row.empty() ? "" : ",") + FormatDigits(v, 17); };
  for (const double v : {s.w, s.R1, s.R2, s.H, lav, k}) put(v);
  row += ',' + std::to_string(s.Helix1Count);
  if (a.strandsGiven) row += ',' + std::to_string(strands);
  if (a.check) {
    // A distance that was not measured (-1) leaves its column empty: one
    // strand has no other to come near.
    const auto putMeasured = [&](double d) {
      if (d >= 0)
        put(d);
      else
        row += ',';
    };
    putMeasured(SampledContactDistance(s));
    if (a.strandsGiven) putMeasured(SampledSelfDistance(s));
    put(1.0 / k);
    put(1.0 / k - 0.5);
  }
  if (a.derived) {
    const StrandParameters p{s.R1, s.H, lav, k};
    const DerivedQuantities d = DeriveQuantities(strands, w, p, s.CoreDiameter);
    for (const double v : {d.pitchAngleDeg, d.torsion, d.packing, d.ropeDiameter, d.turnsPerLength, d.twistPerTurn,
                           d.writhePerTurn})
      put(v);
  }
  if (HasCore(a.rope.core)) {
    put(s.CoreDiameter);
    row += s.CoreTouches ? ",1" : ",0";
  }
  std::printf("%s\n", row.c_str());
}

}  // namespace

const CommandSyntax& ParamsSyntax() { return paramsTable().syntax; }

int CmdParams(const Args& args) {
  ParamsArgs a;
  if (const int status = ParseCommand(paramsTable(), args, a); status >= 0) return status;
  if (a.ws.empty()) return RefuseArguments("params", "give at least one w");
  if (const std::string refusal = CoreRefusal(a.rope, a.ws); !refusal.empty()) return RefuseArguments("params", refusal);
  RopeInputs rope = FitRopeToGrid("params", a.rope);
  std::printf("%s\n", headerOf(a).c_str());
  for (const double w : a.ws) {
    rope.w = w;
    HelixState s;
    try {
      s = MakeRope(rope);
    } catch (const TextError& e) {
      std::fprintf(stderr, "torvisk params: %s\n", e.what());
      return 1;
    }
    printRow(a, s, w);
  }
  return 0;  // main reports a failed write to standard output
}

}  // namespace torvisk
