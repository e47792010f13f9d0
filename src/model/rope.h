#pragma once
// The rope as one value. RopeInputs is everything that describes a rope;
// kRopeFields gives each of its fields its name, default and limit, once;
// CheckRope says which field is outside which limit; MakeRope is the one
// function that makes the rope from it (the parameter step, the sampling
// inputs fitted to the point caps, the strands sampled). The commands, the
// renderer, the files and the Python module take a rope this way; the
// window runs the same three steps in its own chain of handlers.
//
// A new field of the rope: a member of RopeInputs, its RopeField and its
// line in kRopeFields (name, limit, reading and setting it), and its use in
// MakeRope. Checks, view files and the front ends' limits follow the table.
// The core strand is the one field that is no number (none, a diameter or
// "touch"): it has its own limit, check and text below, and front ends
// take it by name ("core", "--core").
#include "base/constants.h"
#include "base/failure.h"
#include "model/helix_state.h"
#include "model/strands.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace torvisk {

struct RopeInputs {
  double w = 0.707107;       // the shape ratio H/Lav, between 0 and 1 (both excluded)
  int strandCount = 2;       // strands of the rope
  double ropeLength = 40.0;  // the length of all strands together
  int gridDensity = 40;      // sides of each tube's grid
  RopeCore core;             // a straight core strand on the axis, or none
  bool operator==(const RopeInputs&) const = default;
};

// The core's diameter: above 0, up to 100.
inline constexpr ValueLimit kCoreDiameterLimit{0.0, kMaxCoreDiameter, true, false, false};
// The core as its text: "touch", or the diameter in the shortest digits
// that read back to it; "" for none.
std::string CoreText(const RopeCore& core);
// A core's text as CoreText writes it (the diameter read as ReadNumber
// reads numbers): nothing for any other text or a diameter outside its
// limit; "" is no core.
std::optional<RopeCore> ReadCoreText(const std::string& text);
// Why r cannot have its core, or nothing when it can (or has none): one
// strand has no core, and a touching core needs room on the axis at r's w
// (two strands meet there from w = 1/sqrt(2) on). The text follows
// "--core ...: " or "core=...: " in the front ends' words.
std::optional<std::string> CoreMisfit(const RopeInputs& r);

enum class RopeField { W, Strands, RopeLength, GridDensity };

struct RopeFieldInfo {
  RopeField field;
  // The field's name: the view file's key, the Python module's argument
  // and, spelt with '-', the command line's option.
  const char* name;
  ValueLimit limit;
  // Written into a view file also when it is at its default (a field that
  // is not is left out there, so that a program that does not know it
  // reads the file as before and one that does refuses nothing).
  bool writtenAtDefault;
  double (*get)(const RopeInputs&);
  // Sets the field from a value its limit holds.
  void (*set)(RopeInputs&, double);
};

inline constexpr std::array<RopeFieldInfo, 4> kRopeFields = {{
    {RopeField::W, "w", {0.0, 1.0, true, true, false}, true, [](const RopeInputs& r) { return r.w; },
     [](RopeInputs& r, double v) { r.w = v; }},
    {RopeField::Strands, "strands", {kMinStrandCount, kMaxStrandCount, false, false, true}, false,
     [](const RopeInputs& r) { return double(r.strandCount); },
     [](RopeInputs& r, double v) { r.strandCount = static_cast<int>(v); }},
    {RopeField::RopeLength, "rope_length", {kMinRopeLength, kMaxRopeLength, false, false, false}, true,
     [](const RopeInputs& r) { return r.ropeLength; }, [](RopeInputs& r, double v) { r.ropeLength = v; }},
    {RopeField::GridDensity, "grid_density", {kMinGridDensity, kMaxGridDensity, false, false, true}, true,
     [](const RopeInputs& r) { return double(r.gridDensity); },
     [](RopeInputs& r, double v) { r.gridDensity = static_cast<int>(v); }},
}};

inline const RopeFieldInfo& RopeFieldOf(RopeField f) { return kRopeFields[static_cast<std::size_t>(f)]; }
inline const ValueLimit& RopeLimit(RopeField f) { return RopeFieldOf(f).limit; }
// The field's value in RopeInputs{}.
inline double RopeDefault(RopeField f) { return RopeFieldOf(f).get(RopeInputs{}); }

// v as the value of field f: nothing when its limit holds it, else the fault.
std::optional<ValueFault> CheckRopeField(RopeField f, double v);
// The first field of r (in the table's order, then the core's diameter)
// outside its limit.
std::optional<ValueFault> CheckRope(const RopeInputs& r);

// The rope length r is made with: its own, shortened to the longest rope
// whose strands stay within the point caps at r's grid density
// (ClampRopeLength).
double UsedRopeLength(const RopeInputs& r);

// The rope of r: ComputeRopeParameters, SetSamplingInputs and SampleRope, in
// that order, as the window's apply runs them. Raises Failure with the
// fault when a field of r is outside its limit, Failure with CoreMisfit's
// text when r cannot have its core, and what those raise.
HelixState MakeRope(const RopeInputs& r);
// The same rope's numbers without its points, for callers that want the
// numbers of many ropes: MakeRope's steps but the sampling, with
// Helix1Count and Helix2Count the points each strand would have and no
// point arrays. Raises as MakeRope does.
HelixState MakeRopeNumbers(const RopeInputs& r);

// The inputs a made rope (or the window's state) stands for: its w, strand
// count, rope length, grid density and core as they are now.
RopeInputs RopeInputsOf(const HelixState& s);

// The ropes MakeRope has made in this process so far: for tests and
// benchmarks that check a rope is made once.
std::uint64_t RopesMade();

}  // namespace torvisk
