// Fuzz target: every reader of typed text that lies below the window.
// Property: no crash, every accepted value is finite, the helix computed
// from it is finite, and the sampled strands stay within the limits.
#include "base/number_text.h"
#include "model/helix.h"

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
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  if (const auto v = TextToFloat(text)) {
    require(std::isfinite(*v));
    const std::string shown = FormatNumber(*v);
    require(!shown.empty() && shown.size() < 400);
    // The w box: clamp as the window does, then the whole model chain.
    double w = *v;
    if (!(w > 0)) w = 0.000001;
    if (w >= 1) w = 0.999999;
    HelixState s;
    s.w = w;
    ComputeHelixParameters(s);
    require(std::isfinite(s.R1) && std::isfinite(s.H) && s.R1 > 0 && s.R2 == -s.R1);
    // The same number as a rope length.
    SetSamplingInputs(s, *v, 40);
    require(s.RopeLength >= kMinRopeLength && s.RopeLength <= kMaxRopeLength);
    SampleStrands(s);
    require(s.Helix1Count >= 3 && s.Helix1Count <= kMaxStrandPoints);
    require(std::isfinite(s.Helix1Points[s.Helix1Count - 1].z));
  }
  // The command line's reader and the window's agree wherever the window
  // uses '.': the same value, but for numbers below the smallest double,
  // which only the window reads (as 0).
  const auto strict = ReadNumber(text);
  if (strict) require(std::isfinite(*strict));
  if (DecimalSeparator() == '.') {
    const auto window = TextToFloat(text);
    require(strict ? (window && *window == *strict) : (!window || *window == 0.0));
    const auto whole = ReadInteger(text);
    const auto windowWhole = TextToInt(text);
    if (windowWhole) require(whole && *whole == *windowWhole);
  }
  if (const auto g = TextToInt(text)) {
    HelixState s;
    ComputeHelixParameters(s);
    SetSamplingInputs(s, 40, *g);
    require(s.GridDensity >= kMinGridDensity && s.GridDensity <= kMaxGridDensity);
    SampleStrands(s);
    require(static_cast<std::int64_t>(s.Helix1Count) * s.GridDensity <= kMaxStrandQuads);
  }
  return 0;
}
