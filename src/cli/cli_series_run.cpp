#include "cli/cli_series_run.h"

#include "cli/cli_interrupt.h"
#include "io/file_output.h"
#include "io/image_file.h"
#include "io/numbers_file.h"
#include "model/view_framing.h"
#include "render/offscreen.h"
#include "render/picture_split.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace torvisk {

namespace {

// Lives in memory shared by the parent and all workers: the next index to
// take, and the request to stop after the picture in hand.
struct SharedQueue {
  std::atomic<long long> next;
  std::atomic<int> stop;
};
static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the queue is shared between processes");

SharedQueue* gQueue = nullptr;

// One line a message, short enough for one atomic pipe write.
void sendLine(int fd, char kind, int worker, long long index, const std::string& text = {}) {
  std::string line = std::string(1, kind) + ' ' + std::to_string(worker) + ' ' + std::to_string(index);
  if (!text.empty()) {
    std::string t = text.substr(0, 3000);
    for (char& c : t)
      if (c == '\n' || c == '\r') c = ' ';
    line += ' ';
    line += t;
  }
  line += '\n';
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::string fileOf(const SeriesJob& job, long long j) {
  return SeriesFileName(job.directory, job.prefix, job.plan.number(static_cast<std::int32_t>(j)), job.extension);
}

std::string sidecarOf(const SeriesJob& job, long long j) {
  return SeriesFileName(job.directory, job.prefix, job.plan.number(static_cast<std::int32_t>(j)), ".csv");
}

[[noreturn]] void workerMain(const SeriesJob& job, int worker, int fd) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The handlers are the parent's; a worker passes nothing on.
  ForwardInterruptsTo(nullptr, 0);
  // One rasteriser thread a worker: the workers already fill the cores.
  // A value the user set stays.
  if (job.jobs > 1) ::setenv("LP_NUM_THREADS", "1", 0);
  int status = 0;
  {
    std::string error;
    // A picture split over processes of this worker's own is drawn by
    // them: this one then makes no context, which they could not share.
    const bool split = job.splitWorkers > 1;
    std::unique_ptr<OffscreenContext> ctx;
    if (!split) ctx = OffscreenContext::CreateForTiles(job.picture.width, job.picture.height, kDefaultTileSide, &error);
    if (!split && !ctx) {
      sendLine(fd, 'F', worker, -1, "no offscreen OpenGL context: " + error);
      ::_exit(1);
    }
    while (!gQueue->stop.load() && StopSignal() == 0) {
      const long long j = gQueue->next.fetch_add(1);
      if (j > job.slice.last) break;
      sendLine(fd, 'T', worker, j);
      const std::string file = fileOf(job, j);
      // Each picture from the job's own request: a fit is of its rope alone.
      PictureRequest req = job.picture;
      req.w = job.plan.w(static_cast<std::int32_t>(j));
      HelixState state;
      bool written = false;
      try {
        if (req.framing.fit) FitRequest(req);
        if (split && job.transparent)
          written = WritePngRgba(file, RenderTransparentPictureSplit(req, job.splitWorkers, &state), &error, job.dpi);
        else if (split)
          written = WriteImageFile(file, RenderPictureSplit(req, job.splitWorkers, &state), &error, job.dpi);
        else if (job.transparent)
          written = WritePngRgba(file, RenderTransparentPicture(*ctx, req, &state), &error, job.dpi);
        else
          written = WriteImageFile(file, RenderPictureInTiles(*ctx, req, &state), &error, job.dpi);
      } catch (const StopRequested&) {
        break;  // the picture in hand is given up; its temporary is gone
      } catch (const std::exception& e) {
        char w[40];
        std::snprintf(w, sizeof w, "%.17g", req.w);
        sendLine(fd, 'F', worker, j, "cannot make \"" + file + "\" (w = " + w + "): " + e.what());
        status = 1;
        break;
      }
      if (written && job.sidecar) {
        const std::string csv = PictureParamsCsv(req, state);
        written = ReplaceFileWith(sidecarOf(job, j), std::vector<unsigned char>(csv.begin(), csv.end()), &error);
      }
      if (!written && StopSignal() != 0) break;
      if (!written) {
        sendLine(fd, 'F', worker, j, error);
        status = 1;
        break;
      }
      sendLine(fd, 'D', worker, j);
    }
  }
  ::close(fd);
  ::_exit(status);
}

class Progress {
 public:
  Progress(long long total, bool bar) : total_(total), bar_(bar) {}
  void done(long long k) {
    if (bar_) {
      constexpr int kWidth = 40;
      const int filled = total_ > 0 ? static_cast<int>(k * kWidth / total_) : kWidth;
      std::fprintf(stderr, "\r[%s%s] %lld/%lld", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                   std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), k, total_);
      open_ = true;
    } else {
      std::fprintf(stderr, "%lld/%lld\n", k, total_);
    }
    std::fflush(stderr);
  }
  // Ends the bar's line before any other message.
  void close() {
    if (open_) std::fputc('\n', stderr);
    open_ = false;
  }

 private:
  long long total_;
  bool bar_;
  bool open_ = false;
};

}  // namespace

int RunSeriesJob(const SeriesJob& job) {
  const long long total = job.slice.size();
  if (total == 0) return 0;
  const int jobs = static_cast<int>(std::max<long long>(1, std::min<long long>(job.jobs, total)));

  void* mem = ::mmap(nullptr, sizeof(SharedQueue), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) {
    std::fprintf(stderr, "torvisk series: cannot share the work between processes: %s\n", std::strerror(errno));
    return 1;
  }
  gQueue = new (mem) SharedQueue{};
  gQueue->next.store(job.slice.first);
  gQueue->stop.store(0);

  int fds[2];
  if (::pipe(fds) != 0) {
    std::fprintf(stderr, "torvisk series: cannot start the workers: %s\n", std::strerror(errno));
    return 1;
  }
  InstallInterruptHandlers();
  // A reader of the progress lines that goes away must not end the series.
  signal(SIGPIPE, SIG_IGN);
  std::fflush(nullptr);

  std::vector<pid_t> pids;
  std::string firstFailure;
  for (int i = 0; i < jobs; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      workerMain(job, i, fds[1]);
    }
    if (pid < 0) {
      firstFailure = std::string("cannot start a worker process: ") + std::strerror(errno);
      gQueue->stop.store(1);
      break;
    }
    pids.push_back(pid);
    ForwardInterruptsTo(pids.data(), static_cast<int>(pids.size()));
  }
  ::close(fds[1]);

  Progress progress(total, job.progressBar);
  std::vector<long long> inHand(static_cast<std::size_t>(jobs), -1);
  long long done = 0;
  std::string pending;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) {
        if (StopSignal() != 0) gQueue->stop.store(1);
        continue;
      }
      break;
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      char kind = 0;
      int worker = -1;
      long long j = -1;
      int used = 0;
      if (std::sscanf(line.c_str(), "%c %d %lld%n", &kind, &worker, &j, &used) < 3 || worker < 0 ||
          worker >= jobs)
        continue;
      if (kind == 'T') {
        inHand[static_cast<std::size_t>(worker)] = j;
      } else if (kind == 'D') {
        inHand[static_cast<std::size_t>(worker)] = -1;
        progress.done(++done);
      } else if (kind == 'F') {
        inHand[static_cast<std::size_t>(worker)] = -1;
        gQueue->stop.store(1);
        if (firstFailure.empty()) {
          const std::size_t at = static_cast<std::size_t>(used) < line.size() ? static_cast<std::size_t>(used) + 1
                                                                               : line.size();
          firstFailure = line.substr(at);
        }
      }
    }
  }
  ::close(fds[0]);

  for (std::size_t i = 0; i < pids.size(); ++i) {
    int status = 0;
    while (::waitpid(pids[i], &status, 0) < 0 && errno == EINTR) {
    }
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!clean && firstFailure.empty()) {
      const long long j = inHand[i];
      const std::string what = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                                   : "ended with status " + std::to_string(WEXITSTATUS(status));
      firstFailure = "a worker " + what + (j >= 0 ? " while making \"" + fileOf(job, j) + "\"" : std::string());
    }
  }
  progress.close();
  ::munmap(mem, sizeof(SharedQueue));
  gQueue = nullptr;
  ForwardInterruptsTo(nullptr, 0);

  if (StopSignal() != 0) {
    std::fprintf(stderr, "torvisk series: stopped by signal %d after %lld of %lld pictures\n", StopSignal(), done,
                 total);
    return InterruptedStatus(StopSignal());
  }
  if (!firstFailure.empty()) {
    std::fprintf(stderr, "torvisk series: %s\n", firstFailure.c_str());
    return 1;
  }
  return 0;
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

WorkerChoice ChooseWorkers(int cores, int asked, std::int64_t perPicture, std::int64_t available) {
  WorkerChoice c;
  const std::int64_t per = std::max<std::int64_t>(perPicture, 1);
  if (asked <= 0) {
    std::int64_t budget = kSeriesMemoryBudget;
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
