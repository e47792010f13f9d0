// torvisk mesh: every strand of the rope as a closed tube for 3D printing.
#include "base/constants.h"
#include "base/number_text.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "base/text_error.h"
#include "cli/cli_interrupt.h"
#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "model/helix.h"
#include "model/strands.h"
#include "io/file_output.h"
#include "io/mesh_file.h"
#include "mesh/tube_mesh.h"

#include <cstdio>
#include <optional>
#include <string>

namespace torvisk {

namespace {
constexpr double kMaxScale = 1e6;
}  // namespace

int CmdMesh(const Args& args) {
  double w = 0, rope = 40.0, scale = 1.0;
  int grid = 40;
  int strands = 2;
  std::optional<double> givenW;
  std::string out;
  bool allowOpen = false;
  CommandOptions command{"mesh", "--w W --out FILE.stl|.obj|.ply [options]",
                         "Writes every strand of the rope as a closed tube for 3D printing.", {}, {}, {}, {}};
  const TakeValue takeW = NumberBetween(w, 0.0, 1.0);
  command.options = {
      {"--w", "W", "the shape ratio w, between 0 and 1 (both excluded)",
       [&](const std::string& name, const std::string& v) {
         std::string refusal = takeW(name, v);
         if (refusal.empty()) givenW = w;
         return refusal;
       }},
      {"--out", "FILE", "the mesh file: .stl, .obj or .ply; - is standard output (STL)", TextValue(out, false)},
      {"--strands", "N", "strands of the rope, " + std::to_string(kMinStrandCount) + " to " + std::to_string(kMaxStrandCount) + " (default 2)",
       WholeFrom(strands, kMinStrandCount, kMaxStrandCount)},
      RopeLengthOption(rope),
      GridDensityOption(grid),
      {"--scale", "MM", "the tube diameter in file units, above 0 up to " + NumberText(kMaxScale) + " (default 1)",
       [&](const std::string& name, const std::string& v) -> std::string {
         const auto d = ReadNumber(v);
         if (!d || !(*d > 0) || *d > kMaxScale)
           return name + " '" + v + "' is not a positive number up to " + NumberText(kMaxScale);
         scale = *d;
         return {};
       }},
      {"--allow-open", "", "write the mesh even when it is not closed", Switch(allowOpen)},
  };
  if (const int status = ParseOptions(command, args); status >= 0) return status;
  if (!givenW) return RefuseArguments("mesh", "--w is missing");
  if (out.empty()) return RefuseArguments("mesh", "--out is missing");
  // Where the mesh goes is known before it is built.
  if (!MeshFileExtensionKnown(out) && !WrittenInPlace(out) && !IsStandardOutput(out))
    return RefuseArguments("mesh", "--out " + Quoted(out) + " must end in .stl, .obj or .ply");
  {
    std::string error;
    if (!CheckOutputPath(out, &error)) return RefuseArguments("mesh", error);
  }
  rope = FitRopeToGrid("mesh", rope, grid);
  InstallInterruptHandlers();
  if (const std::string folder = OutputFolder(out); !folder.empty()) SweepStaleTemporaries(folder);
  // With the mesh on standard output (by any name), the report goes to standard error.
  FILE* report = IsStandardOutput(out) ? stderr : stdout;

  HelixState s;
  s.w = w;
  s.StrandCount = strands;
  try {
    ComputeRopeParameters(s);
    SetSamplingInputs(s, rope, grid);
    SampleRope(s);
    const TriangleMesh mesh = BuildRopeMesh(s);
    const MeshCheck check = CheckMesh(mesh);
    std::string error;
    if (!MeshKeepsItsShape(mesh, scale, &error)) return RefuseArguments("mesh", error);
    const double volume = check.volume * scale * scale * scale;
    if (check.closed) {
      std::fprintf(report, "closed: every edge of the %zu triangles has exactly two faces, consistently oriented\n",
                  mesh.triangles.size());
    } else {
      std::fprintf(report, "open: %zu edges do not have exactly two consistently oriented faces\n", check.badEdges);
      if (!allowOpen) return ReportFailure("mesh", "the mesh is not closed; not written (use --allow-open to write it)");
    }
    std::fprintf(report, "volume: %.6g cubic units, with a tube diameter of %g units\n", volume, scale);
    std::fflush(report);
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
