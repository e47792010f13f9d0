#include "cli/cli_series_video.h"

#include "cli/cli_frame_pool.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_video_sink.h"
#include "io/file_output.h"
#include "model/view_framing.h"
#include "render/offscreen.h"
#include "render/picture.h"

#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace torvisk {

namespace {

void ShowProgress(long long k, long long total, bool bar) {
  if (bar) {
    constexpr int kWidth = 40;
    const int filled = total > 0 ? static_cast<int>(k * kWidth / total) : kWidth;
    std::fprintf(stderr, "\r[%s%s] %lld/%lld", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), k, total);
    if (k == total) std::fputc('\n', stderr);
  } else {
    std::fprintf(stderr, "%lld/%lld\n", k, total);
  }
  std::fflush(stderr);
}

}  // namespace

int RunSeriesVideo(const SeriesJob& job, const std::string& videoPath, int fps, const std::string& program) {
  if (job.transparent) {
    std::fputs("torvisk series: a video has no transparent background\n", stderr);
    return 2;
  }
  const long long total = job.slice.size();
  if (total == 0) {
    std::fputs("torvisk series: this slice has no pictures for a video\n", stderr);
    return 1;
  }
  // A signal stops the frames and removes the video's temporary.
  InstallInterruptHandlers();
  SweepStaleTemporaries(FolderOf(videoPath));
  const auto stopped = [&videoPath]() {
    std::fprintf(stderr, "torvisk series: stopped by signal %d; \"%s\" not written\n", StopSignal(),
                 videoPath.c_str());
    return InterruptedStatus(StopSignal());
  };
  std::unique_ptr<VideoSink> sink;
  try {
    VideoSettings s;
    s.path = videoPath;
    s.width = job.picture.width;
    s.height = job.picture.height;
    s.fps = fps;
    s.frames = total;
    s.firstIndex = job.slice.first;
    s.program = program;
    sink = std::make_unique<VideoSink>(s);
  } catch (const VideoError& e) {
    std::fprintf(stderr, "torvisk series: %s\n", e.what());
    return 1;
  }

  FramePool pool;
  pool.first = job.slice.first;
  pool.last = job.slice.last;
  pool.jobs = job.jobs;
  pool.closeInWorkers = {sink->inputFd()};
  pool.startWorker = [&job]() -> FrameMaker {
    // One rasteriser thread a worker: the workers already fill the cores.
    if (job.jobs > 1) ::setenv("LP_NUM_THREADS", "1", 0);
    std::string error;
    std::shared_ptr<OffscreenContext> ctx =
        OffscreenContext::CreateForTiles(job.picture.width, job.picture.height, kDefaultTileSide, &error);
    if (!ctx) throw std::runtime_error("no offscreen OpenGL context: " + error);
    return [ctx, &job](std::int64_t j) {
      PictureRequest req = job.picture;
      req.w = job.plan.w(static_cast<std::int32_t>(j));
      if (req.framing.fit) FitRequest(req);
      return RenderPictureInTiles(*ctx, req).rgb;
    };
  };
  pool.take = [&sink](std::int64_t j, std::vector<unsigned char>&& rgb) {
    ThrowIfStopRequested();
    sink->AddFrame(j, std::move(rgb));
  };
  pool.progress = [&job, total](std::int64_t done) { ShowProgress(done, total, job.progressBar); };

  std::string error;
  if (!RunFramePool(pool, &error)) {
    sink->Abort();
    if (StopSignal() != 0) return stopped();
    std::fprintf(stderr, "torvisk series: %s\n", error.c_str());
    return 1;
  }
  if (StopSignal() != 0) {
    sink->Abort();
    return stopped();
  }
  try {
    sink->Finish();
  } catch (const VideoError& e) {
    if (StopSignal() != 0) return stopped();
    std::fprintf(stderr, "torvisk series: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace torvisk
