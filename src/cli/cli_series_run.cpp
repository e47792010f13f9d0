#include "cli/cli_series_run.h"

#include "base/failure.h"
#include "base/number_text.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "base/worker_processes.h"
#include "cli/cli_interrupt.h"
#include "io/file_output.h"
#include "io/image_file.h"
#include "io/numbers_file.h"
#include "mesh/scene_fit.h"
#include "render/offscreen.h"
#include "render/picture_split.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvisk {

namespace {

std::string fileOf(const SeriesJob& job, std::int64_t j) {
  return SeriesFileName(job.directory, job.prefix, job.plan.number(static_cast<std::int32_t>(j)), job.extension);
}

std::string sidecarOf(const SeriesJob& job, std::int64_t j) {
  return SeriesFileName(job.directory, job.prefix, job.plan.number(static_cast<std::int32_t>(j)), ".csv");
}

// A picture of the series drawn and not yet written.
struct DrawnPicture {
  PictureScene scene;
  RgbImage rgb;
  RgbaImage rgba;  // for a transparent background
};

// Picture j of req failed (a renderer's failure names no file; the writers'
// failures name theirs).
Failure pictureFailure(const std::string& file, const PictureRequest& req, const std::string& why) {
  return Failure("cannot make " + Quoted(file) + " (w = " + FormatDigits(req.rope.w, 17) + "): " + why);
}

// Picture j of the series drawn, with its own context, or with processes of
// its own when ctx is null. Throws with a line naming the file.
DrawnPicture drawPicture(const SeriesJob& job, OffscreenContext* ctx, std::int64_t j) {
  // Each picture from the job's own request: a fit is of its rope alone.
  PictureRequest req = job.picture;
  req.rope.w = job.plan.w(static_cast<std::int32_t>(j));
  DrawnPicture d;
  try {
    d.scene = ResolvePicture(req);
    if (!ctx && job.transparent)
      d.rgba = RenderTransparentPictureSplit(d.scene, job.splitWorkers);
    else if (!ctx)
      d.rgb = RenderPictureSplit(d.scene, job.splitWorkers);
    else if (job.transparent)
      d.rgba = RenderTransparentPicture(*ctx, d.scene);
    else
      d.rgb = RenderPictureInTiles(*ctx, d.scene);
  } catch (const StopRequested&) {
    throw;  // the picture in hand is given up
  } catch (const std::bad_alloc&) {
    throw pictureFailure(fileOf(job, j), req, "not enough memory");
  } catch (const std::exception& e) {
    throw pictureFailure(fileOf(job, j), req, e.what());
  }
  return d;
}

// Drawn picture j written, and its numbers beside it when asked. Throws
// with a line naming the file.
void writeDrawn(const SeriesJob& job, std::int64_t j, const DrawnPicture& d) {
  const std::string file = fileOf(job, j);
  try {
    if (job.transparent)
      WritePngRgba(file, d.rgba, job.dpi);
    else
      WriteImageFile(file, d.rgb, job.dpi);
    if (job.sidecar) {
      const std::string csv = PictureParamsCsv(d.scene);
      ReplaceFileWith(sidecarOf(job, j), std::vector<unsigned char>(csv.begin(), csv.end()));
    }
  } catch (const StopRequested&) {
    throw;  // its temporary is gone
  } catch (const std::bad_alloc&) {
    throw pictureFailure(file, d.scene.request, "not enough memory");
  } catch (const Failure&) {
    // The writers' lines name their files; a write cut short by the stop
    // is the stop's.
    if (StopSignal() != 0) throw StopRequested();
    throw;
  } catch (const std::exception& e) {
    throw pictureFailure(file, d.scene.request, e.what());
  }
}

// A worker's own context, and the job maker that writes with it.
JobMaker pictureMaker(const SeriesJob& job) {
  // One rasteriser thread a worker: the workers already fill the cores.
  // A value the user set stays.
  if (job.jobs > 1) ::setenv("LP_NUM_THREADS", "1", 0);
  std::string error;
  // A picture split over processes of this worker's own is drawn by them:
  // this one then makes no context, which they could not share.
  std::shared_ptr<OffscreenContext> ctx;
  if (job.splitWorkers <= 1) {
    const PictureRequest drawn = DrawnRequest(job.picture);
    ctx = OffscreenContext::CreateForTiles(drawn.width, drawn.height, kDefaultTileSide, &error);
    if (!ctx) throw Failure("no offscreen OpenGL context: " + error);
  }
  return [ctx, &job](std::int64_t j) {
    writeDrawn(job, j, drawPicture(job, ctx.get(), j));
    return std::vector<unsigned char>();
  };
}

// The same in two parts: picture j drawn, then written on a thread while
// the next is drawn.
StagedJobMaker stagedPictureMaker(const SeriesJob& job) {
  if (job.jobs > 1) ::setenv("LP_NUM_THREADS", "1", 0);
  std::string error;
  const PictureRequest drawn = DrawnRequest(job.picture);
  std::shared_ptr<OffscreenContext> ctx =
      OffscreenContext::CreateForTiles(drawn.width, drawn.height, kDefaultTileSide, &error);
  if (!ctx) throw Failure("no offscreen OpenGL context: " + error);
  return [ctx, &job](std::int64_t j) -> JobFinish {
    auto picture = std::make_shared<DrawnPicture>(drawPicture(job, ctx.get(), j));
    return [&job, j, picture] {
      writeDrawn(job, j, *picture);
      return std::vector<unsigned char>();
    };
  };
}

}  // namespace

int ReportSeriesOutcome(const PoolOutcome& outcome, const std::string& stoppedNote) {
  if (outcome.stopped) {
    std::fprintf(stderr, "torvisk series: stopped by signal %d%s\n", StopSignal(), stoppedNote.c_str());
    return InterruptedStatus(StopSignal());
  }
  if (!outcome.error.empty()) {
    std::fprintf(stderr, "torvisk series: %s\n", outcome.error.c_str());
    return 1;
  }
  return 0;
}

int RunSeriesJob(const SeriesJob& job) {
  const std::int64_t total = job.slice.size();
  if (total == 0) return 0;
  Progress progress(total, job.progressBar);
  WorkerPool pool;
  pool.first = job.slice.first;
  pool.last = job.slice.last;
  pool.jobs = job.jobs;
  // With cores to spare beside the workers, each writes a picture while it
  // draws the next (its encoding is about a quarter of a picture's time):
  // not a picture drawn by processes of its own, as they are forked.
  if (job.splitWorkers <= 1 && 2 * job.jobs <= UsableCores())
    pool.startStagedWorker = [&job] { return stagedPictureMaker(job); };
  else
    pool.startWorker = [&job] { return pictureMaker(job); };
  pool.progress = &progress;
  pool.tell = [](const std::string& line) { std::fprintf(stderr, "torvisk series: %s\n", line.c_str()); };
  pool.describe = [&job](std::int64_t j) { return Quoted(fileOf(job, j)); };
  const PoolOutcome outcome = RunWorkerPool(pool);
  return ReportSeriesOutcome(outcome, " after " + std::to_string(outcome.taken) + " of " + std::to_string(total) + " pictures");
}

std::int64_t AvailableMemory() {
  std::int64_t available = -1;
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
        available = kb * 1024;
        break;
      }
    }
    std::fclose(f);
  }
  // A control group's limit (version 2) binds before the machine's memory.
  const auto readNumber = [](const char* path, long long* out) {
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    const bool ok = std::fscanf(f, "%lld", out) == 1;
    std::fclose(f);
    return ok;
  };
  long long limit = 0, current = 0;
  if (readNumber("/sys/fs/cgroup/memory.max", &limit) && readNumber("/sys/fs/cgroup/memory.current", &current)) {
    const std::int64_t left = std::max<std::int64_t>(0, limit - current);
    available = available < 0 ? left : std::min<std::int64_t>(available, left);
  }
  return available;
}

WorkerChoice ChooseWorkers(int cores, int asked, std::int64_t perPicture, std::int64_t available,
                           std::int64_t reserved) {
  WorkerChoice c;
  const std::int64_t per = std::max<std::int64_t>(perPicture, 1);
  reserved = std::max<std::int64_t>(reserved, 0);
  if (available >= 0) available = std::max<std::int64_t>(available - reserved, 0);
  if (asked <= 0) {
    std::int64_t budget = std::max<std::int64_t>(kSeriesMemoryBudget - reserved, 0);
    if (available >= 0) budget = std::min<std::int64_t>(budget, available / 5 * 4);
    c.jobs = static_cast<int>(std::clamp<std::int64_t>(budget / per, 1, std::max(cores, 1)));
    return c;
  }
  c.jobs = asked;
  if (available < 0) return c;
  const std::int64_t fit = std::max<std::int64_t>(1, available / 10 * 9 / per);
  if (asked > fit) {
    c.jobs = static_cast<int>(fit);
    c.note = "--jobs " + std::to_string(asked) + " lowered to " + std::to_string(fit) + ": a picture needs about " +
             std::to_string(per >> 20) + " MiB and about " + std::to_string(available >> 20) + " MiB are available";
  }
  return c;
}

}  // namespace torvisk
