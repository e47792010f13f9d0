/*
 * Draws a slice of a series in the worker pool and feeds the raw RGB frames to one encoder process
 * through a VideoSink. The sink is opened before the pool starts, takes the frames as they come
 * back, and replaces the output file only in Finish, after every frame has arrived. A failure or a
 * stop before that ends in Abort, which drops the temporary.
 */
#include "cli/cli_series_video.h"

#include "base/failure.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_video_sink.h"
#include "cli/cli_worker_pool.h"
#include "io/file_output.h"
#include "mesh/scene_fit.h"
#include "render/offscreen.h"
#include "render/picture.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

namespace torvisk {

namespace {

// A worker's own context, and the job maker that draws frames with it.
JobMaker frameMaker(const SeriesJob& job) {
  // One rasteriser thread a worker: the workers already fill the cores.
  if (job.jobs > 1) ::setenv("LP_NUM_THREADS", "1", 0);
  std::string error;
  std::shared_ptr<OffscreenContext> ctx =
      OffscreenContext::CreateForTiles(DrawnRequest(job.picture).width, DrawnRequest(job.picture).height,
                                       kDefaultTileSide, &error);
  if (!ctx) throw Failure("no offscreen OpenGL context: " + error);
  // The closure shares ownership of the context, which therefore lives as long as the job maker.
  // job is held by reference and must outlive it.
  return [ctx, &job](std::int64_t j) {
    PictureRequest req = job.picture;
    req.rope.w = job.plan.w(static_cast<std::int32_t>(j));
    try {
      return RenderPictureInTiles(*ctx, ResolvePicture(req)).rgb;
    } catch (const StopRequested&) {
      // Passed on unchanged, so that a stop is not reported as a failed frame.
      throw;
    } catch (const std::bad_alloc&) {
      throw Failure("frame " + std::to_string(j) + ": not enough memory");
    } catch (const std::exception& e) {
      throw Failure("frame " + std::to_string(j) + ": " + e.what());
    }
  };
}

}  // namespace

int RunSeriesVideo(const SeriesJob& job, const std::string& videoPath, int fps, const std::string& program) {
  if (job.transparent) {
    std::fputs("torvisk series: a video has no transparent background\n", stderr);
    return 2;
  }
  const std::int64_t total = job.slice.size();
  if (total == 0) {
    std::fputs("torvisk series: this slice has no pictures for a video\n", stderr);
    return 1;
  }
  // A signal stops the frames, stops the encoder and removes the video's temporary.
  InstallInterruptHandlers();
  SweepStaleTemporaries(OutputFolder(videoPath));
  const std::string note = "; " + Quoted(videoPath) + " not written";
  std::unique_ptr<VideoSink> sink;
  try {
    VideoSettings s;
    s.path = videoPath;
    s.width = job.picture.width;
    s.height = job.picture.height;
    s.fps = fps;
    s.frames = total;
    // The sink counts by series index, not from 0: a slice from 40 with 20 frames accepts 40 to 59
    // and refuses others.
    s.firstIndex = job.slice.first;
    s.program = program;
    sink = std::make_unique<VideoSink>(s);
  } catch (const Failure& e) {
    std::fprintf(stderr, "torvisk series: %s\n", e.what());
    return 1;
  }

  Progress progress(total, job.progressBar);
  WorkerPool pool;
  pool.first = job.slice.first;
  pool.last = job.slice.last;
  pool.jobs = job.jobs;
  // A forked worker that kept the write end of the encoder's pipe would hold back its end of
  // input, and Finish would go on waiting for the encoder.
  pool.closeInWorkers = sink->descriptors();
  pool.startWorker = [&job] { return frameMaker(job); };
  // Frames may come out of order; AddFrame holds early ones until their turn.
  pool.take = [&sink](std::int64_t j, std::vector<unsigned char>&& rgb) { sink->AddFrame(j, std::move(rgb)); };
  pool.progress = &progress;
  pool.tell = [](const std::string& line) { std::fprintf(stderr, "torvisk series: %s\n", line.c_str()); };
  pool.describe = [](std::int64_t j) { return "frame " + std::to_string(j); };
  PoolOutcome outcome = RunWorkerPool(pool);
  // A signal after the last frame still counts as a stop, so the old file is not replaced.
  if (outcome.ok() && StopSignal() != 0) outcome.stopped = true;
  if (!outcome.ok()) {
    sink->Abort();
    return ReportSeriesOutcome(outcome, note);
  }
  try {
    sink->Finish();
  } catch (const StopRequested&) {
    outcome.stopped = true;
    return ReportSeriesOutcome(outcome, note);
  } catch (const Failure& e) {
    // The failure may only be a result of the signal, so the stop decides the exit status.
    if (StopSignal() != 0) {
      outcome.stopped = true;
      return ReportSeriesOutcome(outcome, note);
    }
    std::fprintf(stderr, "torvisk series: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace torvisk
