// The rope of the page, made in its WebAssembly by the program's own library
// code: the numbers of `torvisk params --derived`, the .glb of
// `torvisk mesh --scene` and the quantised one the page draws (as a frozen
// page holds it), the looks, and the limits the page's controls follow. The
// page's script calls the C names below; each rope made replaces the one
// before, and what they return points into the module's memory until the
// next call.
#include "base/constants.h"
#include "base/text_error.h"
#include "io/gltf_scene.h"
#include "mesh/rope_scene.h"
#include "model/helix.h"
#include "model/picture_settings.h"
#include "model/strands.h"
#include "model/view_framing.h"
#include "page_numbers.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace torvisk {

namespace {

// What the page asks for: the rope's four inputs, as the script gives them
// (numbers, whole or not; the checks below say which are refused).
struct PageRopeInputs {
  double w = 0.707107;
  double strands = 2;
  double ropeLength = 40.0;
  double gridDensity = 40;
};

// The fields of a refusal, in the order of PageRopeInputs. No budget of the
// page's own: the library's caps on a strand's points and quads keep every
// rope within about 4 million tube vertices (some 800 MB of the module's
// memory while the densest is made); where the browser cannot give that
// much, the rope fails with a message.
enum Refused : int { kOk = 0, kW = 1, kStrands = 2, kRopeLength = 3, kGridDensity = 4, kFailed = -1 };

bool whole(double v) { return std::isfinite(v) && v == std::floor(v); }

int check(const PageRopeInputs& in) {
  if (!(in.w > 0.0 && in.w < 1.0)) return kW;
  if (!whole(in.strands) || in.strands < kMinStrandCount || in.strands > kMaxStrandCount) return kStrands;
  if (!(in.ropeLength >= kMinRopeLength && in.ropeLength <= kMaxRopeLength)) return kRopeLength;
  if (!whole(in.gridDensity) || in.gridDensity < kMinGridDensity || in.gridDensity > kMaxGridDensity)
    return kGridDensity;
  return kOk;
}

// The one place the page's rope is made from its inputs: parameters, then
// the sampling inputs (the rope shortened to what its density allows), then
// the strands, as every command makes it.
HelixState makeRope(const PageRopeInputs& in) {
  HelixState s;
  s.w = in.w;
  s.StrandCount = static_cast<std::int32_t>(in.strands);
  ComputeRopeParameters(s);
  SetSamplingInputs(s, in.ropeLength, static_cast<std::int32_t>(in.gridDensity));
  return s;
}

struct PageRope {
  HelixState state;
  GltfModel model;
  double numbers[kPageColumns] = {};
  double used[4] = {};  // w, strands, rope length, grid density as the rope has them
  double bounds[6] = {};
  std::string csv;
  std::vector<unsigned char> glb;
  std::string message;
  bool made = false;
};

PageRope& current() {
  static PageRope rope;
  return rope;
}

int make(const PageRopeInputs& in) {
  PageRope& r = current();
  r.message.clear();
  if (const int refused = check(in); refused != kOk) return refused;
  // The old rope goes first, to make room for the new one.
  r.made = false;
  r.model = {};
  r.state = {};
  std::vector<unsigned char>().swap(r.glb);
  try {
    HelixState s = makeRope(in);
    SampleRope(s);
    std::vector<ScenePart> parts;
    for (int k = 0; k < SampledStrandCount(s); ++k) parts.push_back(BuildStrandPart(s, k));
    for (ScenePart& p : BuildPropParts(s)) parts.push_back(std::move(p));
    r.model = MakeGltfModel(parts, DefaultSceneColors(), NumbersOf(s), 1.0);
    r.state = std::move(s);
    r.csv = PageNumbersRow(r.state, in.w, r.numbers);
    r.used[0] = in.w;
    r.used[1] = r.state.StrandCount;
    r.used[2] = r.state.RopeLength;
    r.used[3] = r.state.GridDensity;
    SceneBounds(r.model, r.bounds, r.bounds + 3);
    r.made = true;
    return kOk;
  } catch (const TextError& e) {
    r.message = e.what();
  } catch (const std::bad_alloc&) {
    r.message = "not enough memory for this rope";
  }
  r.model = {};
  return kFailed;
}

}  // namespace

}  // namespace torvisk

using namespace torvisk;

extern "C" {

// Makes the rope; 0, the field refused (1 w, 2 strands, 3 rope length, 4
// grid density: nothing changed), or -1 with torvisk_message() and no rope
// held (the old one was let go to make room for it).
EMSCRIPTEN_KEEPALIVE int torvisk_make(double w, double strands, double ropeLength, double gridDensity) {
  return make(PageRopeInputs{w, strands, ropeLength, gridDensity});
}
EMSCRIPTEN_KEEPALIVE const char* torvisk_message() { return current().message.c_str(); }

// The columns of kPageNumbersHeader, as doubles.
EMSCRIPTEN_KEEPALIVE const double* torvisk_numbers() { return current().numbers; }
EMSCRIPTEN_KEEPALIVE const char* torvisk_csv() { return current().csv.c_str(); }
// w, strands, rope length and grid density of the rope made.
EMSCRIPTEN_KEEPALIVE const double* torvisk_used() { return current().used; }
// The scene's box in glTF's axes (y up): min x, y, z, then max.
EMSCRIPTEN_KEEPALIVE const double* torvisk_bounds() { return current().bounds; }

// The rope's scene as a .glb (quantised: the page's own; otherwise what
// `torvisk mesh --scene` writes); torvisk_glb_size() bytes.
EMSCRIPTEN_KEEPALIVE const unsigned char* torvisk_glb(int quantized) {
  PageRope& r = current();
  std::vector<unsigned char>().swap(r.glb);
  if (!r.made) return nullptr;
  r.model.quantized = quantized != 0;
  try {
    const bool whole = EmitGlb(r.model, [&r](const void* d, std::size_t n) {
      const auto* b = static_cast<const unsigned char*>(d);
      r.glb.insert(r.glb.end(), b, b + n);
      return true;
    });
    if (!whole) r.glb.clear();
  } catch (const std::bad_alloc&) {
    r.glb.clear();
  }
  return r.glb.data();
}
EMSCRIPTEN_KEEPALIVE double torvisk_glb_size() { return double(current().glb.size()); }

// The view matrix of a look (0 start, 1 side, 2 end, 3 oblique), column-major.
EMSCRIPTEN_KEEPALIVE const double* torvisk_look(int look) {
  static double m[16];
  static constexpr ViewLook kLooks[] = {ViewLook::Start, ViewLook::Side, ViewLook::End, ViewLook::Oblique};
  LookViewMatrix(kLooks[look >= 0 && look < 4 ? look : 0], m);
  return m;
}

// The limits: strands min, max; grid density min, max; rope length min,
// max; w for 0 and for 1 (the window's ends).
EMSCRIPTEN_KEEPALIVE const double* torvisk_limits() {
  static const double limits[] = {double(kMinStrandCount), double(kMaxStrandCount), double(kMinGridDensity),
                                  double(kMaxGridDensity), kMinRopeLength,          kMaxRopeLength,
                                  ClampShapeRatio(0.0),    ClampShapeRatio(1.0)};
  return limits;
}
// The window's rules for what a box holds: w kept inside (0, 1); the grid
// density within its limits; the rope length the rope gets at a density.
EMSCRIPTEN_KEEPALIVE double torvisk_clamp_w(double w) { return ClampShapeRatio(w); }
EMSCRIPTEN_KEEPALIVE int torvisk_clamp_grid_density(double g) {
  if (!(g >= kMinGridDensity)) return kMinGridDensity;
  if (g > kMaxGridDensity) return kMaxGridDensity;
  return ClampGridDensity(static_cast<std::int32_t>(g));
}
EMSCRIPTEN_KEEPALIVE double torvisk_rope_length_used(double ropeLength, double gridDensity) {
  return ClampRopeLength(ropeLength, torvisk_clamp_grid_density(gridDensity));
}

}  // extern "C"
