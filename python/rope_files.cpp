/*
 * Builds a rope's glTF binary and its web page in memory for callers that want bytes or text
 * instead of a file. Both paths sample the rope with MakeRope, turn strands and core into tube
 * parts, may add the props, and pack everything into a GltfModel. Geometry problems come back as
 * flags in RopeGlb, while stops and page file errors are thrown.
 */
#include "rope_files.h"

#include "base/failure.h"
#include "base/stop_request.h"
#include "io/gltf_file.h"
#include "io/mesh_file.h"
#include "io/page_file.h"
#include "io/rope_file_numbers.h"
#include "mesh/rope_scene.h"
#include "mesh/tube_mesh.h"
#include "model/helix.h"
#include "model/picture_settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fstream>
#include <iterator>

namespace torvisk {

namespace {

// Each strand's tube, then the core's, as the commands order them.
std::vector<ScenePart> tubeParts(const HelixState& s, double clearance = 0.0) {
  std::vector<ScenePart> parts;
  for (int k = 0; k < SampledStrandCount(s); ++k) {
    parts.push_back(BuildStrandPart(s, k, clearance));
    ThrowIfStopRequested();
  }
  if (std::optional<ScenePart> core = BuildCorePart(s, clearance)) parts.push_back(std::move(*core));
  return parts;
}

}  // namespace

RopeGlb MakeRopeGlb(const RopeInputs& rope, double scale, bool scene, double clearance) {
  RopeGlb out;
  const HelixState s = MakeRope(rope);
  std::vector<ScenePart> parts = tubeParts(s, clearance);
  std::vector<const TriangleMesh*> strands;
  // Runs before the props are added, so the flags judge the strands and the core alone.
  for (const ScenePart& p : parts) {
    out.closed = out.closed && CheckMesh(p.mesh).closed;
    out.collapses = out.collapses || !MeshKeepsItsShape(p.mesh, scale);
    if (p.colorSlot != kCoreColorSlot) strands.push_back(&p.mesh);
  }
  // The strands apart by a margin the facets' own error cannot take away (the
  // core, shrunk as they are, stays clear of them; one strand has no other).
  out.meets = clearance > 0.0 && SampledStrandCount(s) > 1 && !(StrandsGapBound(s, strands, clearance) > 0.0);
  // An open mesh does not end the work here: closed is only reported, and the caller decides
  // whether to accept it.
  if (out.collapses || out.meets) return out;
  if (scene)
    for (ScenePart& p : BuildPropParts(s)) parts.push_back(std::move(p));
  const GltfModel model = MakeGltfModel(parts, DefaultSceneColors(), NumbersOf(s, clearance), scale);
  ThrowIfStopRequested();
  const bool whole = EmitGlb(model, [&out](const void* d, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(d);
    out.bytes.insert(out.bytes.end(), b, b + n);
    return StopSignal() == 0;
  });
  // Must come before whole is read: the sink also returns false on a stop, which would otherwise
  // be reported as tooLarge.
  ThrowIfStopRequested();
  if (!whole) {
    out.tooLarge = true;
    out.bytes.clear();
  }
  return out;
}

double PageVertices(const RopeInputs& rope) {
  // Every strand has the same number of points; a core adds two rings and their centres.
  const int grid = rope.gridDensity;
  // For 6 strands of 101 points at grid 8 this gives 6 * 100 * 10 = 6000, and a core adds 2 * 8 +
  // 2 = 18.
  return double(rope.strandCount) * (double(StrandPointCount(rope.ropeLength / rope.strandCount, grid)) - 1.0) *
             (grid + 2.0) +
         (HasCore(rope.core) ? 2.0 * grid + 2.0 : 0.0);
}

std::string MakeRopePage(const RopeInputs& rope, const std::string& title) {
  PageContent content;
  content.rope = rope;
  content.title = title;
  // Holds rope by reference, which is sound because content is used only within this call.
  content.ropeAt = [&rope](std::size_t) {
    const HelixState s = MakeRope(rope);
    std::vector<ScenePart> parts = tubeParts(s);
    for (ScenePart& p : BuildPropParts(s)) parts.push_back(std::move(p));
    GltfModel model = MakeGltfModel(parts, DefaultSceneColors(), NumbersOf(s), 1.0);
    model.quantized = true;
    ThrowIfStopRequested();
    return model;
  };
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/torvisk-page-XXXXXX";
  // mkdtemp replaces the X's inside folder itself, so the file name can be built only afterwards.
  if (!::mkdtemp(folder.data()))
    throw Failure("cannot make a folder for the page in the temporary folder: " + std::string(std::strerror(errno)));
  const std::string file = folder + "/page.html";
  // Runs on exceptions too, and unlinks the file first because rmdir removes only an empty folder.
  struct Cleanup {
    const std::string& file;
    const std::string& folder;
    ~Cleanup() {
      ::unlink(file.c_str());
      ::rmdir(folder.c_str());
    }
  } cleanup{file, folder};
  WritePageFile(file, content);
  std::ifstream in(file, std::ios::binary);
  std::string html;
  if (in) html.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in || in.bad()) throw Failure("cannot read the page back from its temporary file");
  return html;
}

}  // namespace torvisk
