// torvisk series: a numbered picture series for w from --from to --to, the
// same w values, names and pictures as the window's series, rendered
// offscreen by several worker processes.
#include "cli/cli_args.h"
#include "cli/cli_series_run.h"
#include "cli/commands.h"
#include "model/helix.h"
#include "model/series.h"
#include "io/file_output.h"
#include "io/view_file.h"
#include "render/picture.h"

#include <climits>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr long long kMaxJobs = 256;
constexpr long long kMaxSlices = 1LL << 31;

int badArg(const char* format, const std::string& a, const std::string& b = {}) {
  std::fputs("torvisk series: ", stderr);
  std::fprintf(stderr, format, a.c_str(), b.c_str());
  std::fputc('\n', stderr);
  return 2;
}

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
  const auto a = ArgToInteger(text.substr(0, slash));
  const auto b = ArgToInteger(text.substr(slash + 1));
  if (!a || !b || *a < 1 || *b < *a || *b > kMaxSlices) return false;
  k = *a;
  m = *b;
  return true;
}

}  // namespace

int CmdSeries(const Args& args) {
  std::optional<std::string> fromText, toText, countText, dir;
  SeriesJob job;
  job.prefix = "helixes";
  job.extension = ".bmp";
  int askedJobs = 0;  // 0: chosen from the cores and the memory
  long long sliceK = 1, sliceM = 1;
  PictureRequest& pic = job.picture;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--quality") {
      pic.switches.quality = true;
      continue;
    }
    if (a == "--grid") {
      pic.switches.viewGrid = true;
      continue;
    }
    if (a == "--sidecar") {
      job.sidecar = true;
      continue;
    }
    const bool takesValue = a == "--from" || a == "--to" || a == "--count" || a == "--dir" || a == "--name" ||
                            a == "--format" || a == "--size" || a == "--hide" || a == "--rope-length" ||
                            a == "--grid-density" || a == "--jobs" || a == "--slice" ||
                            a == "--background" || a == "--view";
    if (!takesValue) {
      if (a.rfind("--", 0) == 0) return badArg("unknown option '%s'", a);
      return badArg("unexpected argument '%s'", a);
    }
    // No value starts with "--": that is the next option, so this one has none.
    if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) return badArg("%s needs a value", a);
    const std::string& v = args[++i];
    if (a == "--from") {
      fromText = v;
    } else if (a == "--to") {
      toText = v;
    } else if (a == "--count") {
      countText = v;
    } else if (a == "--dir") {
      dir = v;
    } else if (a == "--name") {
      job.prefix = v;
    } else if (a == "--format") {
      if (v == "bmp")
        job.extension = ".bmp";
      else if (v == "png")
        job.extension = ".png";
      else
        return badArg("--format '%s' is neither bmp nor png", v);
    } else if (a == "--size") {
      if (!ParsePictureSize(v, pic.width, pic.height))
        return badArg("--size '%s' is not WIDTHxHEIGHT with sides from 1 to 8192", v);
    } else if (a == "--hide") {
      if (!ParseHideList(v, pic.switches)) return badArg("--hide '%s' is not a list of helix2, tip, line", v);
    } else if (a == "--rope-length") {
      const auto d = ArgToDouble(v);
      if (!d || *d < kMinRopeLength || *d > kMaxRopeLength)
        return badArg("--rope-length '%s' is not a number from 0.01 to 100000", v);
      pic.ropeLength = *d;
    } else if (a == "--grid-density") {
      const auto g = ArgToInteger(v);
      if (!g || *g < kMinGridDensity || *g > kMaxGridDensity)
        return badArg("--grid-density '%s' is not a whole number from 3 to 1000", v);
      pic.gridDensity = static_cast<int>(*g);
    } else if (a == "--jobs") {
      const auto j = ArgToInteger(v);
      if (!j || *j < 1 || *j > kMaxJobs) return badArg("--jobs '%s' is not a whole number from 1 to 256", v);
      askedJobs = static_cast<int>(*j);
    } else if (a == "--slice") {
      if (!parseSlice(v, sliceK, sliceM)) return badArg("--slice '%s' is not K/M with 1 <= K <= M", v);
    } else if (a == "--background") {
      if (v == "white")
        job.transparent = false;
      else if (v == "transparent")
        job.transparent = true;
      else
        return badArg("--background '%s' is neither white nor transparent", v);
    } else if (a == "--view") {
      ViewState view;
      std::string error;
      if (!LoadViewFile(v, &view, &error)) {
        for (char& c : error)
          if (c == '\n' || c == '\r') c = ' ';
        return badArg("%s", error);
      }
      // Everything but w, which each picture of the series sets.
      ApplyViewToRequest(view, pic);
      pic.turns.clear();
    }
  }
  if (!fromText) return badArg("%s is missing", "--from");
  if (!toText) return badArg("%s is missing", "--to");
  if (!countText) return badArg("%s is missing", "--count");
  if (!dir) return badArg("%s is missing", "--dir");
  if (job.transparent && job.extension != ".png")
    return badArg("%s needs PNG pictures (--format png)", "--background transparent");

  const auto start = ArgToDouble(*fromText);
  const auto end = ArgToDouble(*toText);
  const auto count = ArgToInteger(*countText);
  if (!start) return badArg("--from '%s' is not a number", *fromText);
  if (!end) return badArg("--to '%s' is not a number", *toText);
  if (!count) return badArg("--count '%s' is not a whole number", *countText);
  // The window's checks, in its order; every failing argument is named.
  SeriesMarks marks;
  CheckSeriesRanges(*start, *end, *count, marks);
  // One line: the first fault, in the window's order.
  if (marks.count) return badArg("--count '%s' is not a whole number from 2 to 9000", *countText);
  if (marks.start) return badArg("--from '%s' is not a number from 0 to 1", *fromText);
  if (marks.end) return badArg("--to '%s' is not a number from 0 to 1", *toText);
  // The pictures go into --dir and nowhere else, under names the folder takes.
  if (job.prefix.find('/') != std::string::npos || job.prefix == "." || job.prefix == "..")
    return badArg("--name '%s' must be a plain name, without '/'", job.prefix);
  if (job.prefix.find('\0') != std::string::npos) return badArg("--name '%s' holds a NUL byte", job.prefix);
  if (job.prefix.size() + static_cast<std::size_t>(DecimalDigits(*count)) + 4 > NAME_MAX)
    return badArg("--name '%s' is too long: the pictures' names would pass %s characters", job.prefix,
                  std::to_string(NAME_MAX));

  struct stat st {};
  if (::stat(dir->c_str(), &st) != 0) {
    std::fprintf(stderr, "torvisk series: --dir '%s': %s\n", dir->c_str(), std::strerror(errno));
    return 2;
  }
  if (!S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "torvisk series: --dir '%s' is not a folder\n", dir->c_str());
    return 2;
  }
  if (::access(dir->c_str(), W_OK | X_OK) != 0) {
    std::fprintf(stderr, "torvisk series: --dir '%s' cannot be written: %s\n", dir->c_str(), std::strerror(errno));
    return 2;
  }

  job.directory = *dir;
  job.plan = MakeSeriesPlan(*start, *end, static_cast<std::int32_t>(*count));
  if (!job.plan.StrictlyOrdered())
    return badArg("--from %s and --to %s give pictures with the same w: the ends must differ by more for this --count",
                  *fromText, *toText);
  const WorkerChoice workers = ChooseWorkers(
      coreCount(), askedJobs,
      static_cast<std::int64_t>(PictureMemoryEstimate(pic, job.extension == ".png", job.transparent)),
      AvailableMemory());
  if (!workers.note.empty()) std::fprintf(stderr, "torvisk series: %s\n", workers.note.c_str());
  job.jobs = workers.jobs;
  job.slice = SliceOfSeries(job.plan.count, sliceK, sliceM);
  job.progressBar = ::isatty(STDERR_FILENO) == 1;
  SweepStaleTemporaries(*dir);
  return RunSeriesJob(job);
}
