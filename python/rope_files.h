#pragma once
// The rope's glTF binary and web page for the Python module, as `torvisk
// mesh --out FILE.glb` and `torvisk page` make them: plain C++, apart from
// the module's Python code.
#include "model/rope.h"

#include <string>
#include <vector>

namespace torvisk {

struct RopeGlb {
  std::vector<unsigned char> bytes;  // empty unless the scene was made
  bool closed = true;                // every strand's tube closed
  bool collapses = false;            // the scale leaves triangles without area
  bool meets = false;                // with a clearance, the strands' facets may still meet
  bool tooLarge = false;             // past the 4 GiB of a glTF binary
};
// The strands' tubes, each of diameter 1 - clearance (and with scene the
// picture's props), at scale metres a tube diameter. Raises StopRequested
// on a stop, and what MakeRope raises.
RopeGlb MakeRopeGlb(const RopeInputs& rope, double scale, bool scene, double clearance);

// Tube vertices a page may hold: about 250 MB of page, about what a
// browser still reads into one text (as `torvisk page` counts them).
inline constexpr double kMaxPageVertices = 10e6;
// The tube vertices of rope's page.
double PageVertices(const RopeInputs& rope);

// The page of one rope with title, as text: written by the page writer into
// a folder of its own in the temporary folder ($TMPDIR, else /tmp), read
// back and removed. Raises Failure (base/failure.h) with a one-line text.
std::string MakeRopePage(const RopeInputs& rope, const std::string& title);

}  // namespace torvisk
