#pragma once
// A straight core strand on the rope's axis (the engineers' 1 + N strand):
// none, a tube of a given diameter, or the one that just touches the
// strands at each w (the "king wire", diameter 2 R - 1). The strands rest on
// a core that is wider than the room they leave on the axis; a thinner one
// lies loose inside them.
namespace torvisk {

// Diameters a core may have, in tube diameters: above 0, up to this.
inline constexpr double kMaxCoreDiameter = 100.0;

struct RopeCore {
  enum class Kind { NoCore, Diameter, Touch };
  Kind kind = Kind::NoCore;
  double diameter = 0.0;  // for Diameter, in (0, kMaxCoreDiameter]
  bool operator==(const RopeCore&) const = default;
};

inline bool HasCore(const RopeCore& core) { return core.kind != RopeCore::Kind::NoCore; }

}  // namespace torvisk
