// torvisk series: a numbered picture series for w from --from to --to, the
// same w values, names and pictures as the window's series, rendered
// offscreen by several worker processes; or the same pictures as the frames
// of one video.
#include "base/failure.h"
#include "base/number_text.h"
#include "base/quoted.h"
#include "cli/cli_render_workers.h"
#include "cli/cli_series_run.h"
#include "cli/cli_series_video.h"
#include "cli/cli_video_sink.h"
#include "cli/command_outputs.h"
#include "cli/commands.h"
#include "cli/series_range.h"
#include "cli/options.h"
#include "cli/output_options.h"
#include "cli/picture_options.h"
#include "io/file_output.h"
#include "model/helix.h"
#include "model/series.h"
#include "model/slice_env.h"
#include "mesh/scene_fit.h"
#include "render/picture.h"

#include <algorithm>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace torvisk {

namespace {

constexpr long long kMaxJobs = 256;
constexpr long long kMaxSlices = 1LL << 31;

// "K/M" with 1 <= K <= M.
bool parseSlice(const std::string& text, long long& k, long long& m) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  const auto a = ReadInteger(text.substr(0, slash));
  const auto b = ReadInteger(text.substr(slash + 1));
  if (!a || !b || *a < 1 || *b < *a || *b > kMaxSlices) return false;
  k = *a;
  m = *b;
  return true;
}

// What the command line asks for, as given, and the job it becomes.
struct SeriesArguments {
  SeriesArguments() {
    job.prefix = "helixes";
    job.extension = ".bmp";
  }
  std::string fromText, toText, countText, dir, video;
  SeriesJob job;
  PictureOptions pic;
  int askedJobs = 0;  // 0: chosen from the cores and the memory
  long long sliceK = 1, sliceM = 1;
  bool sliceAuto = false, sliceGiven = false;
  int fps = 25;
  bool fpsGiven = false;
  // The options that only numbered pictures have, as given.
  std::vector<std::string> pictureOnly;
};

using SeriesOption = Option<SeriesArguments>;

PictureOptions& pictureOf(SeriesArguments& a) { return a.pic; }

// An option only numbered pictures have: noted as given, by name.
SeriesOption forPictures(SeriesOption o) {
  o.take = [take = std::move(o.take)](SeriesArguments& a, const std::string& name, const std::string& v) {
    a.pictureOnly.push_back(name);
    return take(a, name, v);
  };
  return o;
}

// A text into the field that to(a) gives.
SeriesOption textInto(std::string name, std::string value, std::string help, std::string& (*to)(SeriesArguments&)) {
  return {{std::move(name), std::move(value), std::move(help), ValueKind::Text, std::nullopt},
          [to](SeriesArguments& a, const std::string&, const std::string& v) {
            to(a) = v;
            return std::string();
          }};
}

const CommandTable<SeriesArguments>& seriesTable() {
  static const CommandTable<SeriesArguments> table = [] {
    CommandTable<SeriesArguments> t;
    t.syntax = {"series", "--from A --to B --count N (--dir D | --video FILE.mp4|.webm|.gif) [options]",
              "Renders the window's picture series for w from A to B in N steps into folder D, or as one video.",
              {}, {}, {}};
    // Read after all options, so that the checks run in the window's order.
    t.Add(textInto("--from", "A", "the first w, from 0 to 1", +[](SeriesArguments& a) -> std::string& {
      return a.fromText;
    }));
    t.Add(textInto("--to", "B", "the last w, from 0 to 1", +[](SeriesArguments& a) -> std::string& { return a.toText; }));
    t.Add(textInto("--count", "N",
                   "steps, from " + std::to_string(kMinSeriesCount) + " to " + std::to_string(kMaxSeriesCount) +
                       " (N + 1 pictures)",
                   +[](SeriesArguments& a) -> std::string& { return a.countText; }));
    t.Add(forPictures(textInto("--dir", "D", "the folder the pictures go into (it must exist)",
                               +[](SeriesArguments& a) -> std::string& { return a.dir; })));
    t.Add(forPictures(textInto("--name", "NAME", "file names NAME0, NAME1, ... (default helixes)",
                               +[](SeriesArguments& a) -> std::string& { return a.job.prefix; })));
    t.Add(forPictures({{"--format", "bmp|png", "picture format (default bmp)", ValueKind::Word, std::nullopt},
                       [](SeriesArguments& a, const std::string& name, const std::string& v) -> std::string {
                         if (v == "bmp")
                           a.job.extension = ".bmp";
                         else if (v == "png")
                           a.job.extension = ".png";
                         else
                           return name + " '" + v + "' is neither bmp nor png";
                         return {};
                       }}));
    t.Add(PictureOptionGroup(), pictureOf);
    t.Add(forPictures({{"--sidecar", "", "NAME.csv with the picture's numbers beside each picture", ValueKind::Switch,
                        std::nullopt},
                       [](SeriesArguments& a, const std::string&, const std::string&) {
                         a.job.sidecar = true;
                         return std::string();
                       }}));
    t.Add(NumberOption<SeriesArguments>("--jobs", "J",
                                        "worker processes, from 1 to " + std::to_string(kMaxJobs) +
                                            ", lowered to what the memory holds (default: one a core, within 2 GiB)",
                                        {1, double(kMaxJobs), false, false, true}, &SeriesArguments::askedJobs));
    t.Add({{"--slice", "K/M|auto",
            "only the K-th of M equal parts of the series (1 <= K <= M); auto: K and M from the Slurm job array; not "
            "with --video",
            ValueKind::Other, std::nullopt},
           [](SeriesArguments& a, const std::string& name, const std::string& v) -> std::string {
             a.sliceGiven = true;
             a.sliceAuto = v == "auto";
             if (a.sliceAuto || parseSlice(v, a.sliceK, a.sliceM)) return {};
             return name + " '" + v + "' is neither auto nor K/M with 1 <= K <= M <= " + std::to_string(kMaxSlices);
           }});
    t.Add(TextOption<SeriesArguments>("--video", "FILE.mp4|.webm|.gif",
                                      "one video instead of pictures: .mp4, .webm or .gif, encoded by ffmpeg",
                                      &SeriesArguments::video, true));
    t.Add(Noting(NumberOption<SeriesArguments>("--fps", "N",
                                               "the video's frames a second, from " + std::to_string(kMinVideoFps) +
                                                   " to " + std::to_string(kMaxVideoFps) + " (default 25)",
                                               {double(kMinVideoFps), double(kMaxVideoFps), false, false, true},
                                               &SeriesArguments::fps),
                 +[](SeriesArguments& a) { a.fpsGiven = true; }));
    t.Add(ForceOption<SeriesArguments>());
    return t;
  }();
  return table;
}

// What the options say must go together. -1 when they do, else the exit status.
int checkCombination(const SeriesArguments& a) {
  if (a.fromText.empty()) return RefuseArguments("series", "--from is missing");
  if (a.toText.empty()) return RefuseArguments("series", "--to is missing");
  if (a.countText.empty()) return RefuseArguments("series", "--count is missing");
  if (const std::string refusal = PictureRefusal(a.pic); !refusal.empty()) return RefuseArguments("series", refusal);
  if (!a.video.empty()) {
    if (!a.pictureOnly.empty())
      return RefuseArguments("series", a.pictureOnly.front() + " is for numbered pictures, not with --video");
    if (a.pic.dpi != 0) return RefuseArguments("series", "--dpi is for numbered pictures, not with --video");
    if (!VideoFormatOf(a.video))
      return RefuseArguments("series", "--video " + Quoted(a.video) + " must end in .mp4, .webm or .gif");
    if (a.pic.transparent) return RefuseArguments("series", "--background transparent cannot go into a video");
    const PictureRequest& r = a.pic.request;
    if (static_cast<std::int64_t>(r.width) * r.height > kMaxVideoPixels)
      return RefuseArguments("series", "--size " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                                           " is too large for a video: a frame has at most " +
                                           std::to_string(kMaxVideoPixels) +
                                           " pixels (4096x2304, the most common players decode)");
    // Every part would write the one file, and the last to finish would win.
    if (a.sliceGiven)
      return RefuseArguments("series",
                             "--slice cannot go with --video: a video is one file, made by one command (slice a "
                             "series of pictures instead)");
  } else {
    if (a.fpsGiven) return RefuseArguments("series", "--fps needs --video");
    if (a.dir.empty()) return RefuseArguments("series", "--dir is missing (or give --video)");
    if (a.pic.transparent && a.job.extension != ".png")
      return RefuseArguments("series", "--background transparent needs PNG pictures (--format png)");
  }
  return -1;
}

// The window's checks of the series' numbers, in its order, every failing
// argument named; then the plan and the part to render. -1 when they pass.
int planSeries(SeriesArguments& a) {
  const std::optional<SeriesRange> range = ReadSeriesRange("series", a.fromText, a.toText, a.countText);
  if (!range) return 2;
  // The pictures go into --dir and nowhere else, under names the folder takes.
  const std::string& prefix = a.job.prefix;
  if (prefix.find('/') != std::string::npos || prefix == "." || prefix == "..")
    return RefuseArguments("series", "--name " + Quoted(prefix) + " must be a plain name, without '/'");
  if (prefix.size() + static_cast<std::size_t>(DecimalDigits(range->count)) + 4 > NAME_MAX)
    return RefuseArguments("series", "--name is too long: the pictures' names would pass " +
                                         std::to_string(NAME_MAX) + " characters");
  if (a.sliceAuto) {
    const AutoSlice slice = ResolveAutoSlice(ProcessEnvironment(), kMaxSlices);
    if (!slice.ok) return RefuseArguments("series", slice.message);
    std::fprintf(stderr, "torvisk series: %s\n", slice.message.c_str());
    a.sliceK = slice.k;
    a.sliceM = slice.m;
  }
  a.job.plan = MakeSeriesPlan(range->start, range->end, range->count);
  if (const int status = RefuseRepeatedW("series", a.fromText, a.toText, a.job.plan, "pictures"); status >= 0)
    return status;
  a.job.slice = SliceOfSeries(a.job.plan.count, a.sliceK, a.sliceM);
  return -1;
}

// Every file the series will write, checked as every output is before any
// picture is drawn, and none of them a view file it reads. -1 when they pass.
int checkOutputs(const SeriesArguments& a) {
  std::vector<NamedPath> inputs;
  for (const std::string& v : a.pic.viewFiles) inputs.push_back({"--view", v});
  if (!a.video.empty()) return RefuseBadOutputs("series", {{"--video", a.video}}, inputs, OutputKind::FileOnly);
  struct stat st {};
  if (::stat(a.dir.c_str(), &st) != 0)
    return RefuseArguments("series", "--dir " + Quoted(a.dir) + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return RefuseArguments("series", "--dir " + Quoted(a.dir) + " is not a folder");
  if (::faccessat(AT_FDCWD, a.dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return RefuseArguments("series", "--dir " + Quoted(a.dir) + " cannot be written: " + std::strerror(errno));
  std::vector<NamedPath> outputs;
  for (std::int64_t j = a.job.slice.first; j <= a.job.slice.last; ++j) {
    const std::string number = a.job.plan.number(static_cast<std::int32_t>(j));
    outputs.push_back({"a picture", SeriesFileName(a.dir, a.job.prefix, number, a.job.extension)});
    if (a.job.sidecar) outputs.push_back({"a numbers file", SeriesFileName(a.dir, a.job.prefix, number, ".csv")});
  }
  try {
    for (const NamedPath& o : outputs) CheckOutputPath(o.path);
    // Unlike RefuseBadOutputs, not each pair: the names differ from each
    // other by their numbers, and only the inputs can meet them.
    for (const NamedPath& o : outputs) CheckOutputsApart({o}, inputs);
  } catch (const Failure& f) {
    return RefuseArguments("series", f.what());
  }
  return -1;
}

}  // namespace

const CommandSyntax& SeriesSyntax() { return seriesTable().syntax; }

int CmdSeries(const Args& args) {
  SeriesArguments a;
  if (const int status = ParseCommand(seriesTable(), args, a); status >= 0) return status;
  if (const int status = checkCombination(a); status >= 0) return status;
  if (const int status = planSeries(a); status >= 0) return status;
  SeriesJob& job = a.job;
  // Everything but w, which each picture of the series sets.
  job.picture = a.pic.request;
  job.transparent = a.pic.transparent;
  job.dpi = a.pic.dpi;
  {
    // Every picture's rope must be able to have the core.
    std::vector<double> ws;
    for (std::int32_t j = 0; j <= job.plan.count; ++j) ws.push_back(job.plan.w(j));
    if (const std::string refusal = CoreRefusal(job.picture.rope, ws); !refusal.empty())
      return RefuseArguments("series", refusal);
  }
  job.picture.rope = FitRopeToGrid("series", job.picture.rope);
  if (const int status = checkOutputs(a); status >= 0) return status;
  // A video's encoder and the frame in the parent's hands share the budget.
  std::int64_t reserved = 0;
  if (!a.video.empty()) {
    const std::int64_t frame = std::int64_t{3} * job.picture.width * job.picture.height;
    reserved = VideoEncoderMemoryEstimate(*VideoFormatOf(a.video), job.picture.width, job.picture.height) +
               (std::int64_t{64} << 20) + 2 * frame;
  }
  const WorkerChoice workers = ChooseWorkers(
      UsableCores(), a.askedJobs,
      static_cast<std::int64_t>(PictureMemoryEstimate(job.picture, job.extension == ".png", job.transparent)),
      AvailableMemory(), reserved);
  if (!workers.note.empty()) std::fprintf(stderr, "torvisk series: %s\n", workers.note.c_str());
  job.jobs = workers.jobs;
  // "quality" pictures fewer than the cores: each is drawn with the cores
  // the others leave, within the memory they leave.
  const long long inParallel = std::max<long long>(1, std::min<long long>(job.jobs, job.slice.size()));
  // Judged by the picture of the template's own w (a view file's, or the
  // window's start-up w).
  if (a.video.empty())
    job.splitWorkers = SeriesSplitWorkers(
        ResolvePicture(job.picture), static_cast<int>(inParallel), UsableCores(),
        static_cast<std::int64_t>(PictureMemoryEstimate(job.picture, job.extension == ".png", job.transparent)),
        AvailableMemory(), a.askedJobs > 0);
  job.progressBar = ::isatty(STDERR_FILENO) == 1;
  if (!a.video.empty()) return RunSeriesVideo(job, a.video, a.fps);
  job.directory = a.dir;
  SweepStaleTemporaries(a.dir);
  return RunSeriesJob(job);
}

}  // namespace torvisk
