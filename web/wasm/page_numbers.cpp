#include "page_numbers.h"

#include "model/helix.h"
#include "model/rope_numbers.h"

#include <cstdio>

namespace torvisk {

namespace {
std::string g17(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}
}  // namespace

std::string PageNumbersRow(const HelixState& s, double w, double out[kPageColumns]) {
  const double lav = AverageLength(s.R1, s.R2, s.H);
  const double k = Curvature(s.R1, s.H);
  const DerivedQuantities d = DeriveQuantities(s.StrandCount, w, StrandParameters{s.R1, s.H, lav, k});
  const double row[kPageColumns] = {w, s.R1, s.R2, s.H, lav, k, double(s.Helix1Count), double(s.StrandCount),
                                    d.pitchAngleDeg, d.torsion, d.packing, d.ropeDiameter, d.turnsPerLength,
                                    d.twistPerTurn, d.writhePerTurn};
  std::string csv = std::string(kPageNumbersHeader) + "\n";
  for (int c = 0; c < kPageColumns; ++c) {
    out[c] = row[c];
    csv += (c ? "," : "") + (c == kColPoints || c == kColStrands ? std::to_string(int(row[c])) : g17(row[c]));
  }
  return csv + "\n";
}

}  // namespace torvisk
