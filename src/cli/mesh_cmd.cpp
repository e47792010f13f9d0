// torvisk mesh: every strand of the rope as a closed tube for 3D printing, or
// the rope (and with --scene the picture's props) as a glTF scene.
#include "base/constants.h"
#include "base/failure.h"
#include "base/file_name.h"
#include "base/number_text.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "base/text_error.h"
#include "cli/cli_interrupt.h"
#include "cli/command_outputs.h"
#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output_options.h"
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

struct MeshArgs {
  RopeInputs rope;
  bool wGiven = false;
  std::string out;
  double scale = 1.0;
  bool allowOpen = false;
  bool scene = false;
  bool binary = false;
  double clearance = 0.0;
};

RopeInputs& ropeOf(MeshArgs& a) { return a.rope; }

const CommandTable<MeshArgs>& meshTable() {
  static const CommandTable<MeshArgs> table = [] {
    CommandTable<MeshArgs> t;
    t.syntax = {"mesh", "--w W --out FILE.stl|.obj|.ply|.glb|.gltf [options]",
              "Writes every strand of the rope as a closed tube for 3D printing, or as a glTF scene.", {}, {}, {}};
    t.Add(Noting(Over(ShapeRatioOption(), ropeOf), +[](MeshArgs& a) { a.wGiven = true; }));
    t.Add(TextOption<MeshArgs>("--out", "FILE",
                               "the mesh file: .stl, .obj, .ply, or glTF .glb or .gltf; - is standard output (STL)",
                               &MeshArgs::out, false));
    t.Add(StrandsOption(), ropeOf);
    t.Add(CoreOption(), ropeOf);
    t.Add(RopeLengthOption(), ropeOf);
    t.Add(GridDensityOption(), ropeOf);
    t.Add(NumberOption<MeshArgs>("--scale", "MM",
                                 "the tube diameter in file units (metres in glTF), above 0 up to " +
                                     NumberText(kMaxMeshScale) + " (default 1)",
                                 kMeshScaleLimit, &MeshArgs::scale));
    t.Add(SwitchOption<MeshArgs>("--allow-open", "write the mesh even when it is not closed", &MeshArgs::allowOpen));
    t.Add(SwitchOption<MeshArgs>(
        "--scene", "glTF only: the box, handles, cylinder and arrow of the picture too, in their colours",
        &MeshArgs::scene));
    t.Add(NumberOption<MeshArgs>("--clearance", "C",
                                 "shrink each tube's diameter to 1 - C, 0 <= C < " + NumberText(kMaxClearance) +
                                     " (default 0: touching tubes), so that the strands are separate solids",
                                 kClearanceLimit, &MeshArgs::clearance));
    t.Add(SwitchOption<MeshArgs>("--binary", "PLY only: binary little-endian instead of text (STL is binary already)",
                                 &MeshArgs::binary));
    t.Add(ForceOption<MeshArgs>());
    return t;
  }();
  return table;
}

// What the options say must go together, and where the mesh goes, before
// it is built: -1 when they pass, else the exit status.
int checkMesh(MeshArgs& a) {
  if (!a.wGiven) return RefuseArguments("mesh", "--w is missing");
  if (a.out.empty()) return RefuseArguments("mesh", "--out is missing");
  const bool gltf = GltfFileExtension(a.out);
  if (!MeshFileExtensionKnown(a.out) && !gltf && !WrittenInPlace(a.out) && !IsStandardOutput(a.out))
    return RefuseArguments("mesh", "--out " + Quoted(a.out) + " must end in .stl, .obj, .ply, .glb or .gltf");
  if (a.scene && !gltf) return RefuseArguments("mesh", "--scene needs a glTF file (.glb or .gltf)");
  if (a.binary && !HasExtension(a.out, ".ply"))
    return RefuseArguments("mesh", "--binary needs a PLY file (.ply): STL and .glb are binary already");
  if (const std::string refusal = CoreRefusal(a.rope); !refusal.empty()) return RefuseArguments("mesh", refusal);
  // An OBJ's materials are a second file, checked as the first before any work.
  std::vector<NamedPath> outputs{{"--out", a.out}};
  if (ObjFileExtension(a.out)) {
    try {
      CheckMaterialFileName(a.out);
    } catch (const Failure& f) {
      return RefuseArguments("mesh", f.what());
    }
    outputs.push_back({"the materials of --out", MaterialFileOf(a.out)});
  }
  if (const int status = RefuseBadOutputs("mesh", outputs); status >= 0) return status;
  a.rope = FitRopeToGrid("mesh", a.rope);
  return -1;
}

// The rope's tubes, checked and measured: each strand its own closed part,
// then the core's (the triangles BuildRopeMesh gives for each), in every
// format.
struct BuiltMesh {
  bool gltf = false;
  std::vector<ScenePart> parts;
  MeshCheck check;
  std::size_t triangles = 0;
};

BuiltMesh buildMesh(const HelixState& s, bool gltf, double clearance) {
  BuiltMesh b;
  b.gltf = gltf;
  b.check.closed = b.check.oriented = true;
  for (int k = 0; k < SampledStrandCount(s); ++k) {
    b.parts.push_back(BuildStrandPart(s, k, clearance));
    ThrowIfStopRequested();
    const MeshCheck c = CheckMesh(b.parts.back().mesh);
    b.check.closed = b.check.closed && c.closed;
    b.check.oriented = b.check.oriented && c.oriented;
    b.check.badEdges += c.badEdges;
    b.check.volume += c.volume;
    b.triangles += b.parts.back().mesh.triangles.size();
  }
  if (std::optional<ScenePart> core = BuildCorePart(s, clearance)) {
    const MeshCheck c = CheckMesh(core->mesh);
    b.check.closed = b.check.closed && c.closed;
    b.check.oriented = b.check.oriented && c.oriented;
    b.check.badEdges += c.badEdges;
    b.check.volume += c.volume;
    b.triangles += core->mesh.triangles.size();
    b.parts.push_back(std::move(*core));
  }
  return b;
}

bool isCore(const ScenePart& p) { return p.colorSlot == kCoreColorSlot; }

bool keepsItsShape(const BuiltMesh& b, double scale) {
  for (const ScenePart& p : b.parts)
    if (!MeshKeepsItsShape(p.mesh, scale)) return false;
  return true;
}

std::string collapses(double scale) {
  return "--scale " + FormatDigits(scale, 6) +
         " collapses the mesh: its triangles lose their area in the file's single-precision numbers";
}

// The report: closed or open, the volume and, with a clearance, the gap. -1
// to go on and write, else the exit status of a mesh not to be written.
int reportMesh(FILE* report, const BuiltMesh& b, const HelixState& s, const MeshArgs& a) {
  const double volume = b.check.volume * a.scale * a.scale * a.scale;
  if (b.check.closed) {
    std::fprintf(report, "closed: every edge of the %zu triangles has exactly two faces, consistently oriented\n",
                 b.triangles);
  } else {
    std::fprintf(report, "open: %zu edges do not have exactly two consistently oriented faces\n", b.check.badEdges);
    if (!a.allowOpen) return ReportFailure("mesh", "the mesh is not closed; not written (use --allow-open to write it)");
  }
  // glTF reads lengths as metres.
  const char* unit = b.gltf ? "metres" : "units";
  std::fprintf(report, "volume: %s cubic %s, with a tube diameter of %s %s\n", FormatDigits(volume, 6).c_str(), unit,
               FormatDigits(a.scale * (1.0 - a.clearance), 6).c_str(), unit);
  std::fflush(report);
  // One strand has no other strand to keep apart from (its own turns are
  // one tube, closed as checked above).
  if (a.clearance > 0.0 && SampledStrandCount(s) > 1) {
    // Apart by a margin the facets' own error cannot take away.
    // Between the strands; the core is shrunk as they are, which keeps it at
    // least the clearance clear of them (mesh/tube_mesh.h).
    std::vector<const TriangleMesh*> tubes;
    for (const ScenePart& p : b.parts)
      if (!isCore(p)) tubes.push_back(&p.mesh);
    const double gap = StrandsGapBound(s, tubes, a.clearance);
    if (!(gap > 0.0))
      return ReportFailure("mesh", "with --clearance " + NumberText(a.clearance) +
                                       " the strands' facets may still meet; not written (a larger clearance or "
                                       "grid density keeps them apart)");
    std::fprintf(report, "apart: the strands' surfaces keep at least %s %s apart\n",
                 FormatDigits(gap * a.scale, 3).c_str(), unit);
    std::fflush(report);
  }
  return -1;
}

// The file written; its exit status.
int writeMesh(BuiltMesh& b, const HelixState& s, const MeshArgs& a) {
  const RopeFileNumbers numbers = NumbersOf(s, a.clearance);
  if (b.gltf) {
    if (a.scene)
      for (ScenePart& p : BuildPropParts(s)) b.parts.push_back(std::move(p));
    const GltfModel model = MakeGltfModel(b.parts, DefaultSceneColors(), numbers, a.scale);
    ThrowIfStopRequested();
    return WriteOutput("mesh", a.out, [&] { WriteGltfFile(a.out, a.out, model); });
  }
  MeshFileContent content;
  for (const ScenePart& p : b.parts) {
    if (isCore(p))
      content.core = &p.mesh;
    else
      content.strands.push_back(&p.mesh);
  }
  content.scale = a.scale;
  content.numbers = numbers;
  content.binaryPly = a.binary;
  // Standard output (by any name), a device or a FIFO without a mesh's name takes STL.
  const std::string format = MeshFileExtensionKnown(a.out) ? a.out : "-.stl";
  return WriteOutput("mesh", a.out, [&] { WriteMeshFileAs(a.out, format, content); });
}

}  // namespace

const CommandSyntax& MeshSyntax() { return meshTable().syntax; }

int CmdMesh(const Args& args) {
  MeshArgs a;
  if (const int status = ParseCommand(meshTable(), args, a); status >= 0) return status;
  if (const int status = checkMesh(a); status >= 0) return status;
  InstallInterruptHandlers();
  // An OBJ's materials lie in the OBJ's folder.
  SweepOutputFolders({{"--out", a.out}});
  // With the mesh on standard output (by any name), the report goes to standard error.
  FILE* report = IsStandardOutput(a.out) ? stderr : stdout;
  try {
    const HelixState s = MakeRope(a.rope);
    BuiltMesh b = buildMesh(s, GltfFileExtension(a.out), a.clearance);
    if (!keepsItsShape(b, a.scale)) return RefuseArguments("mesh", collapses(a.scale));
    if (const int status = reportMesh(report, b, s, a); status >= 0) return status;
    return writeMesh(b, s, a);
  } catch (const StopRequested&) {
    return ReportStopped("mesh", a.out);
  } catch (const TextError& e) {
    return ReportFailure("mesh", e.what());
  }
}

}  // namespace torvisk
