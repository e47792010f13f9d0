// torvisk mesh: both strands as closed tubes for 3D printing.
#include "cli/cli_args.h"
#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "io/file_output.h"
#include "geometry/text_error.h"
#include "model/helix.h"
#include "io/mesh_file.h"
#include "mesh/tube_mesh.h"

#include <cstdio>
#include <string>

int CmdMesh(const Args& args) {
  double w = -1, rope = 40.0, scale = 1.0;
  long long grid = 40;
  std::string out;
  bool allowOpen = false;
  auto bad = [](const std::string& what) {
    std::fprintf(stderr, "torvisk mesh: %s\n", what.c_str());
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--allow-open") {
      allowOpen = true;
      continue;
    }
    if (a != "--w" && a != "--out" && a != "--rope-length" && a != "--grid-density" && a != "--scale")
      return bad("unknown argument '" + a + "'");
    if (i + 1 >= args.size()) return bad(a + " needs a value");
    const std::string& v = args[++i];
    if (a == "--out") {
      out = v;
    } else if (a == "--grid-density") {
      const auto g = ArgToInteger(v);
      if (!g || *g < kMinGridDensity || *g > kMaxGridDensity)
        return bad("--grid-density '" + v + "' is not a whole number from 3 to 1000");
      grid = *g;
    } else {
      const auto d = ArgToDouble(v);
      if (a == "--w") {
        if (!d || !(*d > 0 && *d < 1)) return bad("--w '" + v + "' is not a number between 0 and 1 (both excluded)");
        w = *d;
      } else if (a == "--rope-length") {
        if (!d || *d < kMinRopeLength || *d > kMaxRopeLength)
          return bad("--rope-length '" + v + "' is not a number from 0.01 to 100000");
        rope = *d;
      } else {
        if (!d || !(*d > 0) || *d > 1e6) return bad("--scale '" + v + "' is not a positive number up to 1000000");
        scale = *d;
      }
    }
  }
  if (w < 0) return bad("--w is required");
  if (out.empty()) return bad("--out is required");
  if (out != "-" && !MeshFileExtensionKnown(out))
    return bad("--out '" + out + "' must end in .stl, .obj or .ply");
  {
    std::string error;
    if (!CheckOutputPath(out, &error)) return bad(error);
  }
  InstallInterruptHandlers();
  if (out != "-") SweepStaleTemporaries(FolderOf(out));
  // With the mesh going to standard output, the report goes to stderr.
  FILE* report = out == "-" ? stderr : stdout;

  HelixState s;
  s.w = w;
  try {
    ComputeHelixParameters(s);
    SetSamplingInputs(s, rope, static_cast<std::int32_t>(grid));
    SampleStrands(s);
    const TriangleMesh mesh = BuildRopeMesh(s);
    ThrowIfStopRequested();
    const MeshCheck check = CheckMesh(mesh);
    std::string error;
    if (!MeshKeepsItsShape(mesh, scale, &error)) return bad(error);
    const double volume = check.volume * scale * scale * scale;
    if (check.closed) {
      std::fprintf(report, "closed: every edge of the %zu triangles has exactly two faces, consistently oriented\n",
                  mesh.triangles.size());
    } else {
      std::fprintf(report, "open: %zu edges do not have exactly two consistently oriented faces\n", check.badEdges);
      if (!allowOpen) {
        std::fprintf(stderr, "torvisk mesh: the mesh is not closed; not written (use --allow-open to write it)\n");
        return 1;
      }
    }
    std::fprintf(report, "volume: %.6g cubic units, with a tube diameter of %g units\n", volume, scale);
    std::fflush(report);
    if (!WriteMeshFileAs(out, out == "-" ? "-.stl" : out, mesh, scale, &error)) {
      std::fprintf(stderr, "torvisk mesh: %s\n", error.c_str());
      return StopSignal() != 0 ? InterruptedStatus(StopSignal()) : 1;
    }
  } catch (const StopRequested&) {
    std::fprintf(stderr, "torvisk mesh: stopped by signal %d; \"%s\" not written\n", StopSignal(), out.c_str());
    return InterruptedStatus(StopSignal());
  } catch (const TextError& e) {
    std::fprintf(stderr, "torvisk mesh: %s\n", e.what());
    return 1;
  }
  return 0;
}
