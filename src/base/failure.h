#pragma once
// How the libraries fail: a value check's typed answer (which field, which
// value, which limit), and the one exception they raise for a failure the
// caller reports (Failure), carrying that answer when one input is at
// fault. Each front end words them in its own language: the command line
// names its option, Python its function and argument, the window its box.
// TextError stays the exception of the Parts' own constant messages.
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace torvisk {

// The values a number may take: from lo to hi, either end excluded or not,
// and, for a count, whole numbers only. NaN is never inside.
struct ValueLimit {
  double lo = 0;
  double hi = 0;
  bool loExcluded = false;
  bool hiExcluded = false;
  bool whole = false;
  bool Holds(double v) const {
    if (std::isnan(v)) return false;  // before any comparison, which would trap where traps are on
    if (!(loExcluded ? v > lo : v >= lo) || !(hiExcluded ? v < hi : v <= hi)) return false;
    // Within a limit of whole numbers, so the cast is defined.
    return !whole || v == static_cast<double>(static_cast<long long>(v));
  }
};

// A value outside its limit. field is the field's own name ("w",
// "strands", "rope_length", ...): static text.
struct ValueFault {
  const char* field = "";
  double value = 0;
  ValueLimit limit;
};

// value checked against limit: nothing when it holds, else the fault.
inline std::optional<ValueFault> CheckValue(const char* field, double value, const ValueLimit& limit) {
  if (limit.Holds(value)) return std::nullopt;
  return ValueFault{field, value, limit};
}

// The one error of the libraries: a one-line text, and the value at fault
// when there is one.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& text) : std::runtime_error(text) {}
  Failure(const ValueFault& fault, const std::string& text) : std::runtime_error(text), fault_(fault) {}
  const std::optional<ValueFault>& Fault() const { return fault_; }

 private:
  std::optional<ValueFault> fault_;
};

}  // namespace torvisk
