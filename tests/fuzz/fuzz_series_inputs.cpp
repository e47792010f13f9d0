// Fuzz target: the three boxes of a picture series. The input is split at NUL
// bytes into the start, end and count texts. Property: no crash; when the
// series may start, every w of it is finite and every file name is well formed.
#include "model/helix.h"
#include "base/number_text.h"
#include "model/series.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace torvisk;

static void require(bool ok) {
  if (!ok) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  SetDecimalSeparator(data[0] & 1 ? ',' : '.');
  std::string parts[3];
  int at = 0;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && at < 2)
      ++at;
    else
      parts[at] += static_cast<char>(data[i]);
  }
  SeriesFields fields;
  SeriesMarks marks;
  SeriesPlan plan;
  if (!PrepareSeries(parts[0], parts[1], parts[2], fields, marks, &plan)) return 0;
  require(!marks.any());
  require(plan.count >= kMinSeriesCount && plan.count <= kMaxSeriesCount);
  for (std::int32_t j = 0; j <= plan.count; j += 1 + plan.count / 16) {
    const double w = plan.w(j);
    require(std::isfinite(w));
    const std::string name = SeriesFileName("/tmp/", "helixes", plan.number(j), ".bmp");
    require(name.size() == std::string("/tmp/helixes.bmp").size() + static_cast<std::size_t>(plan.digits));
    // The helix of every picture can be computed (w = 1 would raise).
    HelixState s;
    s.w = w;
    if (w > 0 && w < 1) {
      ComputeHelixParameters(s);
      require(std::isfinite(s.R1) && std::isfinite(s.H));
    }
  }
  return 0;
}
