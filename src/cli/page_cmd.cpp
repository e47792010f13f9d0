// torvisk page: one self-contained web page with the rope to turn, or the
// ropes of a series with a slider.
#include "base/constants.h"
#include "base/file_name.h"
#include "base/number_text.h"
#include "base/text_error.h"
#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "base/stop_request.h"
#include "io/file_output.h"
#include "io/gltf_file.h"
#include "io/page_file.h"
#include "mesh/rope_scene.h"
#include "model/helix.h"
#include "model/picture_settings.h"
#include "model/series.h"
#include "model/strands.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace torvisk {

namespace {

// Tube vertices a page may hold, all ropes together: about 250 MB of page,
// about what a browser still reads into one text.
constexpr double kMaxPageVertices = 10e6;

bool htmlName(const std::string& path) { return HasExtension(path, ".html") || HasExtension(path, ".htm"); }

std::string strandsText(int n) { return std::to_string(n) + " strands"; }

}  // namespace

int CmdPage(const Args& args) {
  RopeInputs rope;
  bool givenW = false;
  std::string out, fromText, toText, countText;
  CommandOptions command{"page", "--out FILE.html [--w W | --from A --to B --count N] [options]",
                         "Writes one web page, needing no network, with the rope to turn (or a series of ropes "
                         "with a slider).",
                         {}, {}, {}, {}};
  const TakeValue takeW = RopeValue(rope, RopeField::W);
  command.options = {
      {"--out", "FILE", "the page: .html or .htm; - is standard output", TextValue(out, true)},
      {"--w", "W",
       "the shape ratio w, between 0 and 1 (both excluded; default " + NumberText(RopeDefault(RopeField::W)) + ")",
       [&](const std::string& name, const std::string& v) {
         givenW = true;
         return takeW(name, v);
       }},
      StrandsOption(rope),
      RopeLengthOption(rope),
      GridDensityOption(rope),
      {"--from", "A", "a series: the first w, from 0 to 1", TextValue(fromText, false)},
      {"--to", "B", "a series: the last w, from 0 to 1", TextValue(toText, false)},
      {"--count", "N",
       "a series: steps, from " + std::to_string(kMinSeriesCount) + " to " + std::to_string(kMaxSeriesCount) +
           " (N + 1 ropes)",
       TextValue(countText, false)},
  };
  if (const int status = ParseOptions(command, args); status >= 0) return status;
  if (out.empty()) return RefuseArguments("page", "--out is missing");
  if (!htmlName(out) && !WrittenInPlace(out))
    return RefuseArguments("page", "--out '" + out.substr(0, 400) + "' must end in .html or .htm");

  const bool series = !fromText.empty() || !toText.empty() || !countText.empty();
  SeriesPlan plan;
  if (series) {
    if (givenW) return RefuseArguments("page", "--w is for one rope, not with --from, --to and --count");
    if (fromText.empty()) return RefuseArguments("page", "--from is missing");
    if (toText.empty()) return RefuseArguments("page", "--to is missing");
    if (countText.empty()) return RefuseArguments("page", "--count is missing");
    const auto start = ReadNumber(fromText);
    const auto end = ReadNumber(toText);
    const auto count = ReadInteger(countText);
    if (!start) return RefuseArguments("page", "--from '" + fromText.substr(0, 400) + "' is not a number");
    if (!end) return RefuseArguments("page", "--to '" + toText.substr(0, 400) + "' is not a number");
    if (!count) return RefuseArguments("page", "--count '" + countText.substr(0, 400) + "' is not a whole number");
    SeriesMarks marks;
    CheckSeriesRanges(*start, *end, *count, marks);
    std::string faults;
    const auto fault = [&faults](const std::string& text) { faults += (faults.empty() ? "" : "; ") + text; };
    if (marks.count)
      fault("--count '" + countText + "' is not a whole number from " + std::to_string(kMinSeriesCount) + " to " +
            std::to_string(kMaxSeriesCount));
    if (marks.start) fault("--from '" + fromText + "' is not a number from 0 to 1");
    if (marks.end) fault("--to '" + toText + "' is not a number from 0 to 1");
    if (marks.any()) return RefuseArguments("page", faults);
    plan = MakeSeriesPlan(*start, *end, static_cast<std::int32_t>(*count));
    if (!plan.StrictlyOrdered())
      return RefuseArguments("page", "--from " + fromText + " and --to " + toText +
                                         " give ropes with the same w: the ends must differ by more for this --count");
  }
  {
    std::string error;
    if (!CheckOutputPath(out, &error)) return RefuseArguments("page", error);
  }
  rope = FitRopeToGrid("page", rope);
  const int strands = rope.strandCount, grid = rope.gridDensity;
  const std::size_t ropes = series ? static_cast<std::size_t>(plan.pictures()) : 1;
  // Every strand has the same number of points whatever w is.
  const double vertices =
      double(ropes) * strands * (double(StrandPointCount(rope.ropeLength / strands, grid)) - 1.0) * (grid + 2.0);
  if (vertices > kMaxPageVertices)
    return RefuseArguments("page", "the page would hold " + NumberText(std::round(vertices / 1e6 * 10) / 10) +
                                       " million tube vertices, more than a browser reads in one page (at most " +
                                       NumberText(kMaxPageVertices / 1e6) +
                                       " million): use fewer ropes, a shorter rope or a lower --grid-density");
  InstallInterruptHandlers();
  if (out != "-") SweepStaleTemporaries(FolderOf(out));

  PageContent page;
  page.rope = rope;
  page.ropes = ropes;
  page.title = series ? "Torvisk rope series: w = " + NumberText(plan.w(0)) + " to " +
                            NumberText(plan.w(plan.count)) + ", " + strandsText(strands) + ", " +
                            std::to_string(ropes) + " ropes"
                      : "Torvisk rope: w = " + NumberText(rope.w) + ", " + strandsText(strands);
  page.ropeAt = [&](std::size_t j) {
    RopeInputs r = rope;
    if (series) r.w = plan.w(static_cast<std::int32_t>(j));
    const HelixState s = MakeRope(r);
    std::vector<ScenePart> parts;
    for (int k = 0; k < SampledStrandCount(s); ++k) {
      parts.push_back(BuildStrandPart(s, k));
      ThrowIfStopRequested();
    }
    for (ScenePart& p : BuildPropParts(s)) parts.push_back(std::move(p));
    GltfModel model = MakeGltfModel(parts, DefaultSceneColors(), NumbersOf(s), 1.0);
    model.quantized = true;
    ThrowIfStopRequested();
    return model;
  };
  try {
    std::string error;
    if (!WritePageFile(out, page, &error)) {
      std::fprintf(stderr, "torvisk page: %s\n", error.c_str());
      return StopSignal() != 0 ? InterruptedStatus(StopSignal()) : 1;
    }
  } catch (const StopRequested&) {
    std::fprintf(stderr, "torvisk page: stopped by signal %d; \"%s\" not written\n", StopSignal(), out.c_str());
    return InterruptedStatus(StopSignal());
  } catch (const TextError& e) {
    std::fprintf(stderr, "torvisk page: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace torvisk
