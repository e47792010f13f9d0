// torvisk series: a numbered picture series for w from --from to --to, the
// same w values, names and pictures as the window's series, rendered
// offscreen by several worker processes; or the same pictures as the frames
// of one video.
#include "base/number_text.h"
#include "cli/cli_render_workers.h"
#include "cli/cli_series_run.h"
#include "cli/cli_series_video.h"
#include "cli/cli_video_sink.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/picture_options.h"
#include "model/helix.h"
#include "io/file_output.h"
#include "model/series.h"
#include "model/slice_env.h"
#include "render/picture.h"

#include <algorithm>
#include <climits>

#include <sched.h>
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

int coreCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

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

}  // namespace

int CmdSeries(const Args& args) {
  std::string fromText, toText, countText, dir;
  SeriesJob job;
  job.prefix = "helixes";
  job.extension = ".bmp";
  int askedJobs = 0;  // 0: chosen from the cores and the memory
  long long sliceK = 1, sliceM = 1;
  bool sliceAuto = false;
  std::string video;
  int fps = 25;
  bool fpsGiven = false;
  // The options that only numbered pictures have, as given.
  std::vector<std::string> pictureOnly;
  const auto forPictures = [&pictureOnly](TakeValue take) -> TakeValue {
    return [&pictureOnly, take](const std::string& name, const std::string& v) {
      pictureOnly.push_back(name);
      return take(name, v);
    };
  };
  PictureOptions pic;
  CommandOptions command{"series", "--from A --to B --count N (--dir D | --video FILE.mp4|.webm|.gif) [options]",
                         "Renders the window's picture series for w from A to B in N steps into folder D, "
                         "or as one video.",
                         {}, {}, {}, {}};
  std::vector<Option>& o = command.options;
  // Read after all options, so that the checks run in the window's order.
  o.push_back({"--from", "A", "the first w, from 0 to 1", TextValue(fromText, false)});
  o.push_back({"--to", "B", "the last w, from 0 to 1", TextValue(toText, false)});
  o.push_back({"--count", "N",
               "steps, from " + std::to_string(kMinSeriesCount) + " to " + std::to_string(kMaxSeriesCount) +
                   " (N + 1 pictures)",
               TextValue(countText, false)});
  o.push_back({"--dir", "D", "the folder the pictures go into (it must exist)",
               forPictures(TextValue(dir, false))});
  o.push_back({"--name", "NAME", "file names NAME0, NAME1, ... (default helixes)",
               forPictures(TextValue(job.prefix, false))});
  o.push_back({"--format", "bmp|png", "picture format (default bmp)",
               forPictures([&job](const std::string& name, const std::string& v) -> std::string {
                 if (v == "bmp")
                   job.extension = ".bmp";
                 else if (v == "png")
                   job.extension = ".png";
                 else
                   return name + " '" + v + "' is neither bmp nor png";
                 return {};
               })});
  AddPictureOptions(o, pic);
  o.push_back({"--sidecar", "", "NAME.csv with the picture's numbers beside each picture", forPictures(Switch(job.sidecar))});
  o.push_back({"--jobs", "J",
               "worker processes, from 1 to " + std::to_string(kMaxJobs) +
                   ", lowered to what the memory holds (default: one a core, within 2 GiB)",
               WholeFrom(askedJobs, 1, static_cast<int>(kMaxJobs))});
  o.push_back({"--slice", "K/M|auto",
               "only the K-th of M equal parts of the series (1 <= K <= M); auto: K and M from the Slurm job array",
               [&](const std::string& name, const std::string& v) -> std::string {
                 sliceAuto = v == "auto";
                 if (sliceAuto || parseSlice(v, sliceK, sliceM)) return {};
                 return name + " '" + v + "' is neither auto nor K/M with 1 <= K <= M <= " +
                        std::to_string(kMaxSlices);
               }});
  o.push_back({"--video", "FILE.mp4|.webm|.gif", "one video instead of pictures: .mp4, .webm or .gif, encoded by ffmpeg",
               TextValue(video, true)});
  const TakeValue takeFps = WholeFrom(fps, kMinVideoFps, kMaxVideoFps);
  o.push_back({"--fps", "N",
               "the video's frames a second, from " + std::to_string(kMinVideoFps) + " to " +
                   std::to_string(kMaxVideoFps) + " (default 25)",
               [&](const std::string& name, const std::string& v) {
                 fpsGiven = true;
                 return takeFps(name, v);
               }});
  if (const int status = ParseOptions(command, args); status >= 0) return status;
  // Everything but w, which each picture of the series sets.
  job.picture = pic.request;
  job.transparent = pic.transparent;
  job.dpi = pic.dpi;
  PictureRequest& req = job.picture;
  const auto badArg = [](const char* format, const std::string& a) {
    char text[600];
    std::snprintf(text, sizeof text, format, a.substr(0, 400).c_str());
    return RefuseArguments("series", text);
  };

  if (fromText.empty()) return badArg("%s is missing", "--from");
  if (toText.empty()) return badArg("%s is missing", "--to");
  if (countText.empty()) return badArg("%s is missing", "--count");
  if (!video.empty()) {
    if (!pictureOnly.empty())
      return RefuseArguments("series", pictureOnly.front() + " is for numbered pictures, not with --video");
    if (job.dpi != 0) return RefuseArguments("series", "--dpi is for numbered pictures, not with --video");
    if (!VideoFormatOf(video))
      return RefuseArguments("series", "--video '" + video.substr(0, 400) + "' must end in .mp4, .webm or .gif");
    if (job.transparent) return RefuseArguments("series", "--background transparent cannot go into a video");
  } else {
    if (fpsGiven) return RefuseArguments("series", "--fps needs --video");
    if (dir.empty()) return badArg("%s is missing (or give --video)", "--dir");
    if (job.transparent && job.extension != ".png")
      return badArg("%s needs PNG pictures (--format png)", "--background transparent");
  }

  const auto start = ReadNumber(fromText);
  const auto end = ReadNumber(toText);
  const auto count = ReadInteger(countText);
  if (!start) return badArg("--from '%s' is not a number", fromText);
  if (!end) return badArg("--to '%s' is not a number", toText);
  if (!count) return badArg("--count '%s' is not a whole number", countText);
  // The window's checks, in its order; every failing argument is named.
  SeriesMarks marks;
  CheckSeriesRanges(*start, *end, *count, marks);
  // All in one line.
  std::string faults;
  const auto fault = [&faults](const std::string& text) { faults += (faults.empty() ? "" : "; ") + text; };
  if (marks.count)
    fault("--count '" + countText + "' is not a whole number from " + std::to_string(kMinSeriesCount) + " to " +
          std::to_string(kMaxSeriesCount));
  if (marks.start) fault("--from '" + fromText + "' is not a number from 0 to 1");
  if (marks.end) fault("--to '" + toText + "' is not a number from 0 to 1");
  if (marks.any()) return RefuseArguments("series", faults);
  // The pictures go into --dir and nowhere else, under names the folder takes.
  if (job.prefix.find('/') != std::string::npos || job.prefix == "." || job.prefix == "..")
    return badArg("--name '%s' must be a plain name, without '/'", job.prefix);
  if (job.prefix.size() + static_cast<std::size_t>(DecimalDigits(*count)) + 4 > NAME_MAX)
    return RefuseArguments("series", "--name is too long: the pictures' names would pass " + std::to_string(NAME_MAX) +
                                         " characters");
  if (sliceAuto) {
    const AutoSlice slice = ResolveAutoSlice(ProcessEnvironment(), kMaxSlices);
    if (!slice.ok) return RefuseArguments("series", slice.message);
    std::fprintf(stderr, "torvisk series: %s\n", slice.message.c_str());
    sliceK = slice.k;
    sliceM = slice.m;
  }
  req.ropeLength = FitRopeToGrid("series", req.ropeLength, req.gridDensity);

  if (video.empty()) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
      std::fprintf(stderr, "torvisk series: --dir '%s': %s\n", dir.c_str(), std::strerror(errno));
      return 2;
    }
    if (!S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "torvisk series: --dir '%s' is not a folder\n", dir.c_str());
      return 2;
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
      std::fprintf(stderr, "torvisk series: --dir '%s' cannot be written: %s\n", dir.c_str(), std::strerror(errno));
      return 2;
    }
  } else {
    // The video's name is checked as every output's, before any frame is drawn.
    std::string error;
    if (!CheckOutputPath(video, &error)) return RefuseArguments("series", error);
    if (WrittenInPlace(video))
      return RefuseArguments("series", "--video '" + video.substr(0, 400) +
                                           "' is a device or a pipe: a video goes into a file");
  }

  job.plan = MakeSeriesPlan(*start, *end, static_cast<std::int32_t>(*count));
  if (!job.plan.StrictlyOrdered())
    return RefuseArguments("series", "--from " + fromText + " and --to " + toText +
                                         " give pictures with the same w: the ends must differ by more for this --count");
  const WorkerChoice workers = ChooseWorkers(
      coreCount(), askedJobs,
      static_cast<std::int64_t>(PictureMemoryEstimate(req, job.extension == ".png", job.transparent)),
      AvailableMemory());
  if (!workers.note.empty()) std::fprintf(stderr, "torvisk series: %s\n", workers.note.c_str());
  job.jobs = workers.jobs;
  job.slice = SliceOfSeries(job.plan.count, sliceK, sliceM);
  // "quality" pictures fewer than the cores: each is drawn with the cores
  // the others leave, within the memory they leave.
  const long long inParallel = std::max<long long>(1, std::min<long long>(job.jobs, job.slice.size()));
  if (video.empty())
    job.splitWorkers = SeriesSplitWorkers(
        req, static_cast<int>(inParallel), coreCount(),
        static_cast<std::int64_t>(PictureMemoryEstimate(req, job.extension == ".png", job.transparent)),
        AvailableMemory(), askedJobs > 0);
  job.progressBar = ::isatty(STDERR_FILENO) == 1;
  if (!video.empty()) return RunSeriesVideo(job, video, fps);
  job.directory = dir;
  SweepStaleTemporaries(dir);
  return RunSeriesJob(job);
}

}  // namespace torvisk
