/*
 * Collects the numbers recorded with a rope's mesh and turns them into pairs of name and text.
 * NumbersOf fills the record from a rope's state, and NumberFields fixes the order and spelling in
 * which numberLines puts them into OBJ and PLY comments.
 */
#include "io/rope_file_numbers.h"

#include "base/number_text.h"
#include "model/helix.h"

#include <cstdio>

namespace torvisk {

namespace {

// -0.0 compares equal to 0.0, so the literal takes its place.
std::string num(double v) { return FormatDigits(v == 0.0 ? 0.0 : v, 17); }  // no "-0"

}  // namespace

RopeFileNumbers NumbersOf(const HelixState& s, double clearance) {
  RopeFileNumbers r;
  r.rope = RopeInputsOf(s);
  r.R1 = s.R1;
  r.H = s.H;
  // R2 is not recorded by itself; it enters only through this length.
  r.Lav = AverageLength(s.R1, s.R2, s.H);
  r.K = Curvature(s.R1, s.H);
  r.clearance = clearance;
  r.coreDiameter = s.CoreDiameter;
  return r;
}

std::vector<std::pair<std::string, std::string>> NumberFields(const RopeFileNumbers& r) {
  std::vector<std::pair<std::string, std::string>> fields = {{"w", num(r.rope.w)},
                                                             {"R1", num(r.R1)},
                                                             {"H", num(r.H)},
                                                             {"Lav", num(r.Lav)},
                                                             {"K", num(r.K)},
                                                             {"strands", std::to_string(r.rope.strandCount)},
                                                             {"ropeLength", num(r.rope.ropeLength)},
                                                             {"gridDensity", std::to_string(r.rope.gridDensity)},
                                                             {"clearance", num(r.clearance)}};
  // A diameter of 0 leaves the field out, while a clearance of 0 is still listed.
  if (r.coreDiameter > 0) fields.emplace_back("coreDiameter", num(r.coreDiameter));
  return fields;
}

}  // namespace torvisk
