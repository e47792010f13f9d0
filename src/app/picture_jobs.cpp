/*
 * Runs a picture job on a worker thread: it gets an offscreen context, draws one picture or a
 * series, writes the files and records its progress. Inputs are set before the thread starts and
 * only read afterwards; the stop flag, the file name and the progress are shared under one mutex.
 * A condition variable wakes whoever waits for the context, the file name or a stop. Drawing asks
 * between steps whether to go on, and the destructor stops and joins the thread.
 */
#include "app/picture_jobs.h"

#include "base/failure.h"
#include "io/image_file.h"
#include "render/offscreen.h"
#include "render/quality_average.h"
#include "render/scene.h"

#include <chrono>
#include <exception>
#include <new>
#include <utility>

namespace torvisk {

namespace {

// "/tmp/a/x.png" gives "x.png"; a path without a slash comes back whole.
std::string NameInFolder(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

PictureJob::PictureJob(const ViewPicture& view, bool series) : view_(view), series_(series) {
  // The caller's rope may be gone while the thread runs, so its pointer is dropped; DrawAndWrite
  // points a copy of the view at a rope the job holds.
  view_.rope = nullptr;
}

std::unique_ptr<PictureJob> PictureJob::Picture(const ViewPicture& view, HelixState rope) {
  std::unique_ptr<PictureJob> job(new PictureJob(view, false));
  job->rope_ = std::move(rope);
  job->status_.total = 1;
  job->status_.passes = view.switches.quality ? QualityAccumulator::kPasses : 1;
  // Started last, since Run reads the fields above without the lock. The raw pointer holds because
  // the destructor joins the thread before the job goes.
  job->worker_ = std::thread([j = job.get()] { j->Run(); });
  return job;
}

std::unique_ptr<PictureJob> PictureJob::Series(const ViewPicture& view, SeriesRopes ropes) {
  std::unique_ptr<PictureJob> job(new PictureJob(view, true));
  job->ropes_ = std::move(ropes);
  // One picture per w; files is indexed in step with w and must be at least as long.
  job->status_.total = static_cast<long long>(job->ropes_.w.size());
  job->status_.passes = view.switches.quality ? QualityAccumulator::kPasses : 1;
  job->worker_ = std::thread([j = job.get()] { j->Run(); });
  return job;
}

PictureJob::~PictureJob() {
  Stop();
  if (worker_.joinable()) worker_.join();
}

bool PictureJob::WaitForContext() {
  std::unique_lock<std::mutex> hold(lock_);
  // The result is also false when the ten seconds run out with the context still being made.
  changed_.wait_for(hold, std::chrono::seconds(10),
                    [&] { return status_.contextReady || status_.noContext || status_.finished; });
  return status_.contextReady;
}

void PictureJob::WriteTo(const std::string& file) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // The first name stands; later calls are ignored.
    if (fileGiven_) return;
    file_ = file;
    fileGiven_ = true;
  }
  changed_.notify_all();
}

void PictureJob::Stop() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
}

void PictureJob::Wait() {
  // Does not ask for a stop: a single picture with no file named keeps its thread waiting, so
  // WriteTo or Stop must come first.
  if (worker_.joinable()) worker_.join();
}

PictureJob::Progress PictureJob::Poll() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return status_;
}

bool PictureJob::KeepDrawing(int passesDone, int passes) {
  const std::lock_guard<std::mutex> hold(lock_);
  status_.passesDone = passesDone;
  status_.passes = passes;
  return !stop_;
}

bool PictureJob::DrawAndWrite(OffscreenContext& ctx, const HelixState& rope, const std::string* file,
                              std::optional<RgbImage>* kept) {
  std::optional<RgbImage> image;
  {
    ViewPicture view = view_;
    view.rope = &rope;
    SceneMeshes meshes;
    // Declared after the meshes so that it is destroyed before them, on an exception too.
    struct Current {
      OffscreenContext& ctx;
      // The meshes' GL objects go with the context current.
      ~Current() {
        // An exception leaving a destructor during unwinding would end the program.
        try {
          ctx.MakeCurrent();
        } catch (...) {
        }
      }
    } current{ctx};
    image = DrawViewPicture(ctx, view, meshes, [this](int done, int of) { return KeepDrawing(done, of); });
  }
  if (!image) return false;
  if (kept) {
    *kept = std::move(image);
    return true;
  }
  try {
    // Written without the lock, so Poll is not held up by the disk.
    WriteImageFile(*file, *image);
  } catch (const Failure& f) {
    const std::lock_guard<std::mutex> hold(lock_);
    status_.error = f.what();
    return false;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  ++status_.written;
  status_.lastFile = NameInFolder(*file);
  return true;
}

void PictureJob::Run() {
  std::string why;
  std::unique_ptr<OffscreenContext> ctx;
  try {
    // The window's own pixel format first, so that the bytes are the window's.
    ctx = OffscreenContext::CreateLikeWindow(view_.width, view_.height, &why);
    if (!ctx) ctx = OffscreenContext::Create(view_.width, view_.height, &why);
  } catch (const std::exception&) {
    ctx.reset();
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (ctx)
      status_.contextReady = true;
    else
      status_.noContext = status_.finished = true;
  }
  changed_.notify_all();
  if (!ctx) return;

  bool stopped = false;
  std::string error;
  try {
    if (!series_) {
      std::optional<RgbImage> image;
      if (!DrawAndWrite(*ctx, rope_, nullptr, &image)) {
        stopped = true;
      } else {
        std::unique_lock<std::mutex> hold(lock_);
        status_.drawn = true;
        // WriteTo may have come while drawing, and then this does not wait. If both a name and a
        // stop are in, the stop wins and no file is written.
        changed_.wait(hold, [&] { return fileGiven_ || stop_; });
        const bool write = fileGiven_ && !stop_;
        const std::string file = file_;
        // The mutex is not recursive: it must be free before it is taken again below.
        hold.unlock();
        if (!write) {
          stopped = true;
        } else {
          WriteImageFile(file, *image);
          const std::lock_guard<std::mutex> again(lock_);
          status_.written = 1;
          status_.lastFile = NameInFolder(file);
        }
      }
    } else {
      for (std::size_t j = 0; j < ropes_.w.size(); ++j) {
        {
          const std::lock_guard<std::mutex> hold(lock_);
          if (stop_) {
            stopped = true;
            break;
          }
        }
        // The rope of this w, made as the window's change-of-w chain makes it.
        RopeInputs inputs = ropes_.rope;
        inputs.w = ropes_.w[j];
        const HelixState rope = MakeRope(inputs);
        if (!DrawAndWrite(*ctx, rope, &ropes_.files[j], nullptr)) {
          const std::lock_guard<std::mutex> hold(lock_);
          // False means either a stop or a failed write; the latter has left its text in the
          // status.
          if (status_.error.empty()) stopped = true;
          break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    error = "not enough memory for the picture";
  } catch (const std::exception& e) {
    error = e.what();
  }
  try {
    ctx->MakeCurrent();
  } catch (...) {
  }
  // Released on this thread before finished is set, so whoever sees finished finds the context
  // gone.
  ctx.reset();
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!error.empty()) status_.error = error;
    // An error outranks a stop, so the two are not reported together.
    status_.stopped = stopped && status_.error.empty();
    status_.finished = true;
  }
  changed_.notify_all();
}

}  // namespace torvisk
