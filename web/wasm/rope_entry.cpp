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
#include "base/failure.h"
#include "model/helix.h"
#include "model/rope.h"
#include "model/picture_settings.h"
#include "model/strands.h"
#include "model/view_framing.h"
#include "page_numbers.h"

#include <emscripten/emscripten.h>

#include <array>
#include <optional>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace torvisk {

namespace {

// What the page asks for: the rope's fields in the order of kRopeFields (w,
// strands, rope length, grid density), as numbers the script gives, whole
// or not, and the core: its kind (0 none, 1 a diameter, 2 touching the
// strands) and diameter. The library's checks say which it refuses, with
// its limits.
struct PageRopeInputs {
  std::array<double, kRopeFields.size()> fields{};
  double coreKind = 0;
  double coreDiameter = 0;
};

// The refusals: 1 + the field's place in kRopeFields; then the core's
// diameter outside its limit, and a core the rope cannot have (its reason
// in torvisk_message()). No budget of the page's own: the library's caps on
// a strand's points and quads keep every rope within about 4 million tube
// vertices (some 800 MB of the module's memory while the densest is made);
// where the browser cannot give that much, the rope fails with a message.
constexpr int kOk = 0, kFailed = -1;
constexpr int kCoreDiameter = static_cast<int>(kRopeFields.size()) + 1, kCoreMisfit = kCoreDiameter + 1;

RopeInputs ropeOf(const PageRopeInputs& in) {
  RopeInputs r;
  for (const RopeFieldInfo& f : kRopeFields) f.set(r, in.fields[static_cast<std::size_t>(f.field)]);
  if (in.coreKind == 1) r.core = {RopeCore::Kind::Diameter, in.coreDiameter};
  if (in.coreKind == 2) r.core = {RopeCore::Kind::Touch, 0.0};
  return r;
}

int check(const PageRopeInputs& in, std::string* why) {
  for (const RopeFieldInfo& f : kRopeFields)
    if (CheckRopeField(f.field, in.fields[static_cast<std::size_t>(f.field)])) return static_cast<int>(f.field) + 1;
  if (in.coreKind == 1 && CheckValue("core", in.coreDiameter, kCoreDiameterLimit)) return kCoreDiameter;
  if (const auto misfit = CoreMisfit(ropeOf(in))) {
    if (why) *why = *misfit;
    return kCoreMisfit;
  }
  return kOk;
}

struct PageRope {
  HelixState state;
  GltfModel model;
  double numbers[kPageColumns] = {};
  // w, strands, rope length, grid density as the rope has them, and the
  // core: its kind (as the page's inputs number them) and diameter.
  double used[6] = {};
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
  if (const int refused = check(in, &r.message); refused != kOk) return refused;
  // The old rope goes first, to make room for the new one.
  r.made = false;
  r.model = {};
  r.state = {};
  std::vector<unsigned char>().swap(r.glb);
  try {
    HelixState s = MakeRope(ropeOf(in));
    std::vector<ScenePart> parts;
    for (int k = 0; k < SampledStrandCount(s); ++k) parts.push_back(BuildStrandPart(s, k));
    if (std::optional<ScenePart> core = BuildCorePart(s)) parts.push_back(std::move(*core));
    for (ScenePart& p : BuildPropParts(s)) parts.push_back(std::move(p));
    r.model = MakeGltfModel(parts, DefaultSceneColors(), NumbersOf(s), 1.0);
    r.state = std::move(s);
    bool core = false;
    r.csv = PageNumbersRow(r.state, r.state.w, r.numbers, &core);
    const RopeInputs used = RopeInputsOf(r.state);
    r.used[0] = used.w;
    r.used[1] = used.strandCount;
    r.used[2] = used.ropeLength;
    r.used[3] = used.gridDensity;
    r.used[4] = static_cast<double>(used.core.kind);
    r.used[5] = used.core.diameter;
    SceneBounds(r.model, r.bounds, r.bounds + 3);
    r.made = true;
    return kOk;
  } catch (const Failure& e) {
    r.message = e.what();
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

// Makes the rope by MakeRope; 0, a refusal as check() numbers them
// (nothing changed), or -1 with torvisk_message() and no rope held (the old
// one was let go to make room for it).
EMSCRIPTEN_KEEPALIVE int torvisk_make(double w, double strands, double ropeLength, double gridDensity, double coreKind,
                                      double coreDiameter) {
  return make(PageRopeInputs{{w, strands, ropeLength, gridDensity}, coreKind, coreDiameter});
}
// The field make would refuse (as torvisk_make numbers it), or 0; nothing made.
EMSCRIPTEN_KEEPALIVE int torvisk_check(double w, double strands, double ropeLength, double gridDensity, double coreKind,
                                       double coreDiameter) {
  PageRope& r = current();
  r.message.clear();
  return check(PageRopeInputs{{w, strands, ropeLength, gridDensity}, coreKind, coreDiameter}, &r.message);
}
// The fields' limits in kRopeFields' order, then the core's diameter, five
// numbers each: lo, hi, lo excluded, hi excluded, whole numbers only.
EMSCRIPTEN_KEEPALIVE const double* torvisk_field_limits() {
  static double limits[(kRopeFields.size() + 1) * 5];
  for (std::size_t k = 0; k <= kRopeFields.size(); ++k) {
    const ValueLimit& l = k < kRopeFields.size() ? kRopeFields[k].limit : kCoreDiameterLimit;
    const double row[5] = {l.lo, l.hi, double(l.loExcluded), double(l.hiExcluded), double(l.whole)};
    for (int c = 0; c < 5; ++c) limits[k * 5 + c] = row[c];
  }
  return limits;
}
EMSCRIPTEN_KEEPALIVE const char* torvisk_message() { return current().message.c_str(); }

// The columns of kPageNumbersHeader, as doubles.
EMSCRIPTEN_KEEPALIVE const double* torvisk_numbers() { return current().numbers; }
EMSCRIPTEN_KEEPALIVE const char* torvisk_csv() { return current().csv.c_str(); }
// w, strands, rope length, grid density, core kind and core diameter of
// the rope made.
EMSCRIPTEN_KEEPALIVE const double* torvisk_used() { return current().used; }
// The scene's box in glTF's axes (y up): min x, y, z, then max.
EMSCRIPTEN_KEEPALIVE const double* torvisk_bounds() { return current().bounds; }

// The rope's scene as a .glb (quantised: the page's own; otherwise what
// `torvisk mesh --scene` writes), without the props hide names (1 the box,
// 2 the handles, 4 the cylinder and the arrow); torvisk_glb_size() bytes.
EMSCRIPTEN_KEEPALIVE const unsigned char* torvisk_glb(int quantized, int hide) {
  PageRope& r = current();
  std::vector<unsigned char>().swap(r.glb);
  if (!r.made) return nullptr;
  r.model.quantized = quantized != 0;
  // The parts left out wait aside, in their order, while the file is made.
  const auto hidden = [hide](const GltfPart& p) {
    return ((hide & 1) && p.colorSlot == 0) || ((hide & 2) && p.colorSlot == 3) ||
           ((hide & 4) && (p.colorSlot == 4 || p.colorSlot == 5));
  };
  std::vector<GltfPart> all = std::move(r.model.parts);
  std::vector<std::size_t> kept;
  r.model.parts.clear();
  for (std::size_t k = 0; k < all.size(); ++k)
    if (!hidden(all[k])) {
      kept.push_back(k);
      r.model.parts.push_back(std::move(all[k]));
    }
  struct PutBack {
    PageRope& r;
    std::vector<GltfPart>& all;
    const std::vector<std::size_t>& kept;
    ~PutBack() {
      for (std::size_t i = 0; i < kept.size(); ++i) all[kept[i]] = std::move(r.model.parts[i]);
      r.model.parts = std::move(all);
    }
  } putBack{r, all, kept};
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

// The window's ends of w: what 0 and 1 become.
EMSCRIPTEN_KEEPALIVE const double* torvisk_w_ends() {
  static const double ends[] = {ClampShapeRatio(0.0), ClampShapeRatio(1.0)};
  return ends;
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
  RopeInputs r;
  r.ropeLength = ropeLength;
  r.gridDensity = torvisk_clamp_grid_density(gridDensity);
  return UsedRopeLength(r);
}

}  // extern "C"
