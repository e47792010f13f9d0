/*
 * Turns a RopeInputs into a HelixState: the inputs are checked, the parameters computed, the
 * length and grid set, and the strands sampled last. MakeRope and MakeRopeNumbers share
 * ropeNumbers, so both refuse the same inputs. The checks hand back what they find as optionals,
 * and ropeNumbers turns that into a Failure. The one state shared between calls is an atomic
 * count.
 */
#include "model/rope.h"

#include "base/number_text.h"
#include "model/helix.h"

#include <atomic>
#include <string>

namespace torvisk {

namespace {

std::atomic<std::uint64_t> ropesMade{0};

// The fault in plain words, for a caller that shows the exception's text.
std::string faultText(const ValueFault& f) {
  const ValueLimit& l = f.limit;
  // A round bracket marks an end that is itself refused: w excludes 0 and 1, so both its brackets
  // are round.
  return std::string("MakeRope: ") + f.field + " = " + ShortestText(f.value) + " is outside " + (l.loExcluded ? "(" : "[") +
         ShortestText(l.lo) + ", " + ShortestText(l.hi) + (l.hiExcluded ? ")" : "]");
}

}  // namespace

std::optional<ValueFault> CheckRopeField(RopeField f, double v) {
  // The lookup indexes by the enum's value, so kRopeFields must keep RopeField's order.
  const RopeFieldInfo& info = RopeFieldOf(f);
  return CheckValue(info.name, v, info.limit);
}

std::optional<ValueFault> CheckRope(const RopeInputs& r) {
  for (const RopeFieldInfo& info : kRopeFields)
    if (auto fault = CheckValue(info.name, info.get(r), info.limit)) return fault;
  // A touching core carries diameter 0, which this limit excludes, so other kinds skip the check.
  if (r.core.kind == RopeCore::Kind::Diameter) return CheckValue("core", r.core.diameter, kCoreDiameterLimit);
  return std::nullopt;
}

std::string CoreText(const RopeCore& core) {
  switch (core.kind) {
    case RopeCore::Kind::NoCore: return "";
    case RopeCore::Kind::Touch: return "touch";
    case RopeCore::Kind::Diameter: return ShortestText(core.diameter);
  }
  return "";
}

std::optional<RopeCore> ReadCoreText(const std::string& text) {
  if (text.empty()) return RopeCore{};
  if (text == "touch") return RopeCore{RopeCore::Kind::Touch, 0.0};
  const std::optional<double> d = ReadNumber(text);
  // "0" is refused here, not read as no core.
  if (!d || !kCoreDiameterLimit.Holds(*d)) return std::nullopt;
  return RopeCore{RopeCore::Kind::Diameter, *d};
}

std::optional<std::string> CoreMisfit(const RopeInputs& r) {
  if (!HasCore(r.core)) return std::nullopt;
  if (r.strandCount == 1) return "one strand has no core";
  // An out-of-range w gives no misfit; CheckRope reports it. Two strands at w = 0.8 have R1 = 0.5,
  // leaving 2 * 0.5 - 1 = 0, so no core fits.
  if (r.core.kind == RopeCore::Kind::Touch && RopeLimit(RopeField::W).Holds(r.w) &&
      !(2.0 * ComputeStrandParameters(r.strandCount, r.w).R1 - 1.0 > 0.0))
    return "at w " + ShortestText(r.w) + " the " + std::to_string(r.strandCount) +
           " strands meet on the axis: no core fits between them";
  return std::nullopt;
}

double UsedRopeLength(const RopeInputs& r) { return ClampRopeLength(r.ropeLength, r.gridDensity); }

namespace {

// The parameter step and the sampling inputs, checked first.
HelixState ropeNumbers(const RopeInputs& r) {
  // Fields come first because CoreMisfit computes with the strand count.
  if (const auto fault = CheckRope(r)) throw Failure(*fault, faultText(*fault));
  if (const auto misfit = CoreMisfit(r)) throw Failure("MakeRope: " + *misfit);
  HelixState s;
  s.w = r.w;
  s.StrandCount = r.strandCount;
  s.Core = r.core;
  ComputeRopeParameters(s);
  SetSamplingInputs(s, r.ropeLength, r.gridDensity);
  return s;
}

}  // namespace

HelixState MakeRope(const RopeInputs& r) {
  HelixState s = ropeNumbers(r);
  // Counted before sampling, so a rope whose sampling throws still counts.
  ropesMade.fetch_add(1, std::memory_order_relaxed);
  SampleRope(s);
  return s;
}

HelixState MakeRopeNumbers(const RopeInputs& r) {
  HelixState s = ropeNumbers(r);
  s.Helix1Count = s.Helix2Count = RopePointCount(s);
  return s;
}

RopeInputs RopeInputsOf(const HelixState& s) {
  RopeInputs r;
  r.w = s.w;
  r.strandCount = s.StrandCount;
  // This may be shorter than the length asked for, so the result need not equal MakeRope's
  // argument.
  r.ropeLength = s.RopeLength;
  r.gridDensity = s.GridDensity;
  r.core = s.Core;
  return r;
}

std::uint64_t RopesMade() { return ropesMade.load(std::memory_order_relaxed); }

}  // namespace torvisk
