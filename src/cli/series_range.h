#pragma once
// The w range of a series, as series and page take it: --from, --to and
// --count read after all options and checked as the window checks its
// series' boxes, in its order, every failing argument named in one line.
#include "model/series.h"

#include <cstdint>
#include <optional>
#include <string>

namespace torvisk {

struct SeriesRange {
  double start = 0, end = 0;
  std::int32_t count = 0;
};

// The range of the three texts, or nothing after the command's refusal.
// A text that is not a number is shown cut to cut characters.
std::optional<SeriesRange> ReadSeriesRange(const std::string& command, const std::string& fromText,
                                           const std::string& toText, const std::string& countText,
                                           std::size_t cut = std::string::npos);
// -1 when the plan's w rise strictly, else 2 after the refusal naming both
// ends and what the series holds ("pictures", "ropes").
int RefuseRepeatedW(const std::string& command, const std::string& fromText, const std::string& toText,
                    const SeriesPlan& plan, const std::string& what);

}  // namespace torvisk
