// torvisk page: one self-contained web page that computes any rope, starting
// from the one the options give; or, frozen, the rope (or the ropes of a
// series, with a slider) computed here.
#include "base/constants.h"
#include "base/failure.h"
#include "base/file_name.h"
#include "base/number_text.h"
#include "base/text_error.h"
#include "cli/cli_interrupt.h"
#include "cli/command_outputs.h"
#include "cli/commands.h"
#include "cli/series_range.h"
#include "cli/options.h"
#include "cli/output_options.h"
#include "base/stop_request.h"
#include "io/file_output.h"
#include "io/gltf_file.h"
#include "io/page_file.h"
#include "mesh/rope_scene.h"
#include "model/helix.h"
#include "model/picture_settings.h"
#include "model/series.h"
#include "model/strands.h"
#include "model/view_framing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace torvisk {

namespace {

// Tube vertices a page may hold, all ropes together: about 250 MB of page,
// about what a browser still reads into one text.
constexpr double kMaxPageVertices = 10e6;

bool htmlName(const std::string& path) { return HasExtension(path, ".html") || HasExtension(path, ".htm"); }

// "6 strands", "1 strand", with the core after them: "6 strands, core 1.5".
std::string strandsText(int n, const RopeCore& core) {
  std::string text = std::to_string(n) + (n == 1 ? " strand" : " strands");
  if (HasCore(core)) text += ", core " + CoreText(core);
  return text;
}

struct PageArgs {
  RopeInputs rope;
  bool wGiven = false;
  bool frozen = false, axes = false;
  std::string out, fromText, toText, countText, look;
  std::vector<std::string> hide;  // as kPageHideParts, in its order
  // Read from the texts by checkPage.
  bool series = false;
  SeriesPlan plan;
};

RopeInputs& ropeOf(PageArgs& a) { return a.rope; }
std::size_t ropeCount(const PageArgs& a) { return a.series ? static_cast<std::size_t>(a.plan.pictures()) : 1; }

const CommandTable<PageArgs>& pageTable() {
  static const CommandTable<PageArgs> table = [] {
    CommandTable<PageArgs> t;
    t.syntax = {"page", "--out FILE.html [--w W | --from A --to B --count N] [options]",
              "Writes one web page, needing no network, that computes any rope, starting with this one (or, "
              "frozen, with this rope or a series of ropes with a slider, computed here).",
              {}, {}, {}};
    t.Add(TextOption<PageArgs>("--out", "FILE", "the page: .html or .htm; - is standard output", &PageArgs::out,
                               true));
    t.Add(Noting(Over(ShapeRatioOption("the shape ratio w, between 0 and 1 (both excluded; default " +
                                       NumberText(RopeDefault(RopeField::W)) + ")"),
                      ropeOf),
                 +[](PageArgs& a) { a.wGiven = true; }));
    t.Add(StrandsOption(), ropeOf);
    t.Add(CoreOption(), ropeOf);
    t.Add(RopeLengthOption(), ropeOf);
    t.Add(GridDensityOption(), ropeOf);
    // Read after all options, so that the checks run in the window's order.
    t.Add(TextOption<PageArgs>("--from", "A", "a series: the first w, from 0 to 1", &PageArgs::fromText, false));
    t.Add(TextOption<PageArgs>("--to", "B", "a series: the last w, from 0 to 1", &PageArgs::toText, false));
    t.Add(TextOption<PageArgs>("--count", "N",
                               "a series: steps, from " + std::to_string(kMinSeriesCount) + " to " +
                                   std::to_string(kMaxSeriesCount) + " (N + 1 ropes)",
                               &PageArgs::countText, false));
    t.Add(SwitchOption<PageArgs>("--frozen",
                                 "the rope computed here and only that rope, as pages were before they computed "
                                 "(a series is always frozen)",
                                 &PageArgs::frozen));
    t.Add(Option<PageArgs>{{"--look", "start|side|end|oblique",
                            "how the rope is first seen: the page's start-up view, across the axis, down the axis, "
                            "or side turned 30 degrees",
                            ValueKind::Word, std::nullopt},
                           [](PageArgs& a, const std::string& name, const std::string& v) -> std::string {
                             if (!ViewLookNamed(v)) return name + " '" + v + "' is none of start, side, end, oblique";
                             a.look = v;
                             return {};
                           }});
    t.Add(SwitchOption<PageArgs>("--axes", "show the axes and a scale bar in tube diameters from the start",
                                 &PageArgs::axes));
    t.Add(Option<PageArgs>{{"--hide", "LIST",
                            "props the page's switches leave out when it opens: a comma-separated list of box, "
                            "handles, tip (the cylinder and the arrow), props (all three)",
                            ValueKind::Other, std::nullopt},
                           [](PageArgs& a, const std::string& name, const std::string& v) -> std::string {
                             bool left[std::size(kPageHideParts)] = {};
                             for (const std::string& h : a.hide)
                               for (std::size_t k = 0; k < std::size(kPageHideParts); ++k) left[k] |= h == kPageHideParts[k];
                             for (std::size_t at = 0; at <= v.size();) {
                               const std::size_t comma = std::min(v.find(',', at), v.size());
                               const std::string item = v.substr(at, comma - at);
                               bool known = item == "props";
                               for (std::size_t k = 0; k < std::size(kPageHideParts); ++k)
                                 if (item == kPageHideParts[k] || item == "props") left[k] = known = true;
                               if (!known) return name + " '" + v + "' is not a list of box, handles, tip, props";
                               at = comma + 1;
                             }
                             a.hide.clear();
                             for (std::size_t k = 0; k < std::size(kPageHideParts); ++k)
                               if (left[k]) a.hide.push_back(kPageHideParts[k]);
                             return {};
                           }});
    t.Add(ForceOption<PageArgs>());
    return t;
  }();
  return table;
}

// The page's name, the series' w range, where the page goes and how much
// it holds, before any rope is made: -1 when they pass, else the exit
// status.
int checkPage(PageArgs& a) {
  if (a.out.empty()) return RefuseArguments("page", "--out is missing");
  if (!htmlName(a.out) && !WrittenInPlace(a.out))
    return RefuseArguments("page", "--out '" + a.out.substr(0, 400) + "' must end in .html or .htm");
  a.series = !a.fromText.empty() || !a.toText.empty() || !a.countText.empty();
  if (a.series) {
    if (a.wGiven) return RefuseArguments("page", "--w is for one rope, not with --from, --to and --count");
    if (a.fromText.empty()) return RefuseArguments("page", "--from is missing");
    if (a.toText.empty()) return RefuseArguments("page", "--to is missing");
    if (a.countText.empty()) return RefuseArguments("page", "--count is missing");
    const std::optional<SeriesRange> range = ReadSeriesRange("page", a.fromText, a.toText, a.countText, 400);
    if (!range) return 2;
    a.plan = MakeSeriesPlan(range->start, range->end, range->count);
    if (const int status = RefuseRepeatedW("page", a.fromText, a.toText, a.plan, "ropes"); status >= 0) return status;
  }
  {
    // Every rope of the page must be able to have the core.
    std::vector<double> ws;
    if (a.series)
      for (std::int32_t j = 0; j <= a.plan.count; ++j) ws.push_back(a.plan.w(j));
    if (const std::string refusal = CoreRefusal(a.rope, ws); !refusal.empty()) return RefuseArguments("page", refusal);
  }
  if ((a.series || a.frozen) && (!a.look.empty() || a.axes))
    return RefuseArguments("page", std::string(!a.look.empty() ? "--look" : "--axes") +
                                       " is for a page that computes its ropes, not a frozen one");
  if (const int status = RefuseBadOutputs("page", {{"--out", a.out}}); status >= 0) return status;
  a.rope = FitRopeToGrid("page", a.rope);
  // Every rope the library makes fits a page that computes it: its caps on
  // a strand's points and quads hold a rope to about 4 million tube
  // vertices, which the browser makes and draws itself.
  if (!a.series && !a.frozen) return -1;
  const int strands = a.rope.strandCount, grid = a.rope.gridDensity;
  // Every strand has the same number of points whatever w is; a core adds
  // two rings and their centres.
  const double vertices = double(ropeCount(a)) * strands *
                              (double(StrandPointCount(a.rope.ropeLength / strands, grid)) - 1.0) * (grid + 2.0) +
                          (HasCore(a.rope.core) ? double(ropeCount(a)) * (2.0 * grid + 2.0) : 0.0);
  if (vertices > kMaxPageVertices)
    return RefuseArguments("page", "the page would hold " + NumberText(std::round(vertices / 1e6 * 10) / 10) +
                                       " million tube vertices, more than a browser reads in one page (at most " +
                                       NumberText(kMaxPageVertices / 1e6) +
                                       " million): use fewer ropes, a shorter rope or a lower --grid-density");
  return -1;
}

// Rope j of the page as its glTF model: the strands' tubes, the core's and
// the props.
GltfModel ropeModel(const PageArgs& a, std::size_t j) {
  RopeInputs r = a.rope;
  if (a.series) r.w = a.plan.w(static_cast<std::int32_t>(j));
  const HelixState s = MakeRope(r);
  std::vector<ScenePart> parts;
  for (int k = 0; k < SampledStrandCount(s); ++k) {
    parts.push_back(BuildStrandPart(s, k));
    ThrowIfStopRequested();
  }
  if (std::optional<ScenePart> core = BuildCorePart(s)) parts.push_back(std::move(*core));
  for (ScenePart& p : BuildPropParts(s)) parts.push_back(std::move(p));
  GltfModel model = MakeGltfModel(parts, DefaultSceneColors(), NumbersOf(s), 1.0);
  model.quantized = true;
  ThrowIfStopRequested();
  return model;
}

std::string titleOf(const RopeInputs& r) {
  return "Torvisk rope: w = " + NumberText(r.w) + ", " + strandsText(r.strandCount, r.core);
}

// Runs step, a part of making the page: -1 when it ends, else the exit
// status of its stop or failure, with its line.
int pageStep(const PageArgs& a, const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& e) {
    std::fprintf(stderr, "torvisk page: %s\n", e.what());
    // A write cut short by a signal fails: the status is the signal's.
    return StopSignal() != 0 ? InterruptedStatus(StopSignal()) : 1;
  } catch (const StopRequested&) {
    std::fprintf(stderr, "torvisk page: stopped by signal %d; \"%s\" not written\n", StopSignal(), a.out.c_str());
    return InterruptedStatus(StopSignal());
  } catch (const TextError& e) {
    std::fprintf(stderr, "torvisk page: %s\n", e.what());
    return 1;
  }
  return -1;
}

// The page that computes its ropes, starting with a's.
int writeLivePage(const PageArgs& a) {
  LivePageContent page;
  page.title = titleOf(a.rope);
  page.rope = a.rope;
  page.look = a.look.empty() ? "start" : a.look;
  page.axes = a.axes;
  page.hide = a.hide;
  const int status = pageStep(a, [&] { WriteLivePageFile(a.out, page); });
  return status >= 0 ? status : 0;
}

// What the page of frozen ropes holds, each rope made when the page gets to
// it.
PageContent pageOf(const PageArgs& a) {
  const int strands = a.rope.strandCount;
  PageContent page;
  page.rope = a.rope;
  page.ropes = ropeCount(a);
  page.hide = a.hide;
  page.title = a.series ? "Torvisk rope series: w = " + NumberText(a.plan.w(0)) + " to " +
                              NumberText(a.plan.w(a.plan.count)) + ", " + strandsText(strands, a.rope.core) + ", " +
                              std::to_string(page.ropes) + " ropes"
                        : titleOf(a.rope);
  page.ropeAt = [&a](std::size_t j) { return ropeModel(a, j); };
  return page;
}

// A page of more than this cannot be read by the browser it is for: its
// ropes are one text, which the engines cut at about 512 MiB of
// characters, and each rope is read out of it again.
constexpr std::uint64_t kMaxPageBytes = std::uint64_t{256} << 20;

// The page counted from its first rope, before anything is written: -1
// when it fits (the rope then kept in *first for the page), else the exit
// status of its refusal, a failure or a stop.
int refuseLongPage(const PageArgs& a, const PageContent& page, std::optional<GltfModel>* first) {
  if (const int status = pageStep(a, [&] { *first = page.ropeAt(0); }); status >= 0) return status;
  const std::uint64_t bytes = PageLengthBound(page, **first);
  if (bytes > kMaxPageBytes)
    return RefuseArguments("page", "the page would take up to " + std::to_string((bytes + (1 << 20) - 1) >> 20) +
                                       " MiB, more than the 256 MiB a browser reads as one page: use fewer ropes, "
                                       "a shorter rope or a lower --grid-density");
  return -1;
}

// The page written, its first rope already made; its exit status, with the
// line of a failure or a stop.
int writePage(const PageArgs& a, PageContent page, std::optional<GltfModel> first) {
  page.ropeAt = [&a, &first](std::size_t j) {
    if (j == 0 && first) {
      GltfModel model = std::move(*first);
      first.reset();
      return model;
    }
    return ropeModel(a, j);
  };
  const int status = pageStep(a, [&] { WritePageFile(a.out, page); });
  return status >= 0 ? status : 0;
}

}  // namespace

const CommandSyntax& PageSyntax() { return pageTable().syntax; }

int CmdPage(const Args& args) {
  PageArgs a;
  if (const int status = ParseCommand(pageTable(), args, a); status >= 0) return status;
  if (const int status = checkPage(a); status >= 0) return status;
  if (!a.series && !a.frozen) {
    InstallInterruptHandlers();
    SweepOutputFolders({{"--out", a.out}});
    return writeLivePage(a);
  }
  const PageContent page = pageOf(a);
  std::optional<GltfModel> first;
  if (const int status = refuseLongPage(a, page, &first); status >= 0) return status;
  InstallInterruptHandlers();
  SweepOutputFolders({{"--out", a.out}});
  return writePage(a, page, std::move(first));
}

}  // namespace torvisk
