/*
 * Works out the numbers of one rope and gives them twice, as an array of doubles and as CSV text
 * with a header line; the array is filled whole, while the text drops the core columns for a rope
 * without a core.
 */
#include "page_numbers.h"

#include "model/helix.h"
#include "model/rope_numbers.h"
#include "base/number_text.h"

#include <cstring>

namespace torvisk {

std::string PageNumbersRow(const HelixState& s, double w, double out[kPageColumns], bool* core) {
  const double lav = AverageLength(s.R1, s.R2, s.H);
  const double k = Curvature(s.R1, s.H);
  const DerivedQuantities d =
      DeriveQuantities(s.StrandCount, w, StrandParameters{s.R1, s.H, lav, k}, s.CoreDiameter);
  // The order must match the kCol indices and the header, as columns are picked by position.
  const double row[kPageColumns] = {w, s.R1, s.R2, s.H, lav, k, double(s.Helix1Count), double(s.StrandCount),
                                    d.pitchAngleDeg, d.torsion, d.packing, d.ropeDiameter, d.turnsPerLength,
                                    d.twistPerTurn, d.writhePerTurn, s.CoreDiameter, s.CoreTouches ? 1.0 : 0.0};
  *core = HasCore(s.Core);
  // Cutting by length works only while kCoreColumns is the tail of the header.
  const std::size_t header = std::strlen(kPageNumbersHeader) - (*core ? 0 : std::strlen(kCoreColumns));
  const int columns = *core ? kPageColumns : kColCoreDiameter;
  std::string csv = std::string(kPageNumbersHeader, header) + "\n";
  for (int c = 0; c < kPageColumns; ++c) out[c] = row[c];
  for (int c = 0; c < columns; ++c)
    csv += (c ? "," : "") + (c == kColPoints || c == kColStrands || c == kColCoreTouches ? std::to_string(int(row[c]))
                                                                                          : FormatDigits(row[c], 17));
  return csv + "\n";
}

}  // namespace torvisk
