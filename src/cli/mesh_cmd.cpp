// torvisk mesh: every strand of the rope as a closed tube for 3D printing, or
// the rope (and with --scene the picture's props) as a glTF scene.
#include "base/constants.h"
#include "base/number_text.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "base/text_error.h"
#include "cli/cli_interrupt.h"
#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/picture_options.h"
#include "model/helix.h"
#include "model/strands.h"
#include "io/file_output.h"
#include "io/gltf_file.h"
#include "io/mesh_file.h"
#include "mesh/rope_scene.h"
#include "mesh/tube_mesh.h"
#include "model/picture_settings.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace torvisk {

namespace {
// Each strand as its own closed part: the same triangles as BuildRopeMesh,
// checked and measured together.
std::vector<ScenePart> strandParts(const HelixState& s, MeshCheck* check, std::size_t* triangles) {
  std::vector<ScenePart> parts;
  *check = MeshCheck{};
  check->closed = check->oriented = true;
  *triangles = 0;
  for (int k = 0; k < SampledStrandCount(s); ++k) {
    parts.push_back(BuildStrandPart(s, k));
    ThrowIfStopRequested();
    const MeshCheck c = CheckMesh(parts.back().mesh);
    check->closed = check->closed && c.closed;
    check->oriented = check->oriented && c.oriented;
    check->badEdges += c.badEdges;
    check->volume += c.volume;
    *triangles += parts.back().mesh.triangles.size();
  }
  return parts;
}

std::string collapses(double scale) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", scale);
  return std::string("--scale ") + buf +
         " collapses the mesh: its triangles lose their area in the file's single-precision numbers";
}
}  // namespace

int CmdMesh(const Args& args) {
  RopeInputs rope;
  double scale = 1.0;
  bool givenW = false;
  std::string out;
  bool allowOpen = false;
  bool scene = false;
  CommandOptions command{"mesh", "--w W --out FILE.stl|.obj|.ply|.glb|.gltf [options]",
                         "Writes every strand of the rope as a closed tube for 3D printing, or as a glTF scene.",
                         {}, {}, {}, {}};
  const TakeValue takeW = RopeValue(rope, RopeField::W);
  command.options = {
      {"--w", "W", "the shape ratio w, between 0 and 1 (both excluded)",
       [&](const std::string& name, const std::string& v) {
         std::string refusal = takeW(name, v);
         if (refusal.empty()) givenW = true;
         return refusal;
       }},
      {"--out", "FILE", "the mesh file: .stl, .obj, .ply, or glTF .glb or .gltf; - is standard output (STL)",
       TextValue(out, false)},
      StrandsOption(rope),
      RopeLengthOption(rope),
      GridDensityOption(rope),
      MeshScaleOption(scale),
      {"--allow-open", "", "write the mesh even when it is not closed", Switch(allowOpen)},
      {"--scene", "", "glTF only: the box, handles, cylinder and arrow of the picture too, in their colours",
       Switch(scene)},
  };
  if (const int status = ParseOptions(command, args); status >= 0) return status;
  if (!givenW) return RefuseArguments("mesh", "--w is missing");
  if (out.empty()) return RefuseArguments("mesh", "--out is missing");
  // Where the mesh goes is known before it is built.
  const bool gltf = GltfFileExtension(out);
  if (!MeshFileExtensionKnown(out) && !gltf && !WrittenInPlace(out) && !IsStandardOutput(out))
    return RefuseArguments("mesh", "--out " + Quoted(out) + " must end in .stl, .obj, .ply, .glb or .gltf");
  if (scene && !gltf) return RefuseArguments("mesh", "--scene needs a glTF file (.glb or .gltf)");
  {
    std::string error;
    if (!CheckOutputPath(out, &error)) return RefuseArguments("mesh", error);
  }
  rope = FitRopeToGrid("mesh", rope);
  InstallInterruptHandlers();
  if (const std::string folder = OutputFolder(out); !folder.empty()) SweepStaleTemporaries(folder);
  // With the mesh on standard output (by any name), the report goes to standard error.
  FILE* report = IsStandardOutput(out) ? stderr : stdout;

  try {
    const HelixState s = MakeRope(rope);
    TriangleMesh mesh;
    std::vector<ScenePart> parts;
    MeshCheck check;
    std::size_t triangles = 0;
    std::string error;
    if (gltf) {
      parts = strandParts(s, &check, &triangles);
      for (const ScenePart& p : parts)
        if (!MeshKeepsItsShape(p.mesh, scale)) return RefuseArguments("mesh", collapses(scale));
    } else {
      mesh = BuildRopeMesh(s);
      check = CheckMesh(mesh);
      triangles = mesh.triangles.size();
      if (!MeshKeepsItsShape(mesh, scale)) return RefuseArguments("mesh", collapses(scale));
    }
    const double volume = check.volume * scale * scale * scale;
    if (check.closed) {
      std::fprintf(report, "closed: every edge of the %zu triangles has exactly two faces, consistently oriented\n",
                   triangles);
    } else {
      std::fprintf(report, "open: %zu edges do not have exactly two consistently oriented faces\n", check.badEdges);
      if (!allowOpen) return ReportFailure("mesh", "the mesh is not closed; not written (use --allow-open to write it)");
    }
    // glTF reads lengths as metres.
    const char* unit = gltf ? "metres" : "units";
    std::fprintf(report, "volume: %.6g cubic %s, with a tube diameter of %g %s\n", volume, unit, scale, unit);
    std::fflush(report);
    if (gltf) {
      if (scene)
        for (ScenePart& p : BuildPropParts(s)) parts.push_back(std::move(p));
      const GltfModel model = MakeGltfModel(parts, DefaultSceneColors(), NumbersOf(s), scale);
      ThrowIfStopRequested();
      if (!WriteGltfFile(out, out, model, &error)) {
        if (StopSignal() != 0) return ReportStopped("mesh", out);
        return ReportFailure("mesh", error);
      }
      return 0;
    }
    // Standard output (by any name), a device or a FIFO without a mesh's name takes STL.
    if (!WriteMeshFileAs(out, MeshFileExtensionKnown(out) ? out : "-.stl", mesh, scale, &error)) {
      if (StopSignal() != 0) return ReportStopped("mesh", out);
      return ReportFailure("mesh", error);
    }
  } catch (const StopRequested&) {
    return ReportStopped("mesh", out);
  } catch (const TextError& e) {
    return ReportFailure("mesh", e.what());
  }
  return 0;
}

}  // namespace torvisk
