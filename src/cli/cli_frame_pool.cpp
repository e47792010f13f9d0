/*
 * Spreads a run of frames over forked workers and hands the results to the parent's callback in
 * index order. Each worker steps through its share of the indices and writes a header and the
 * bytes into its own pipe, while the parent visits the pipes in the same rotation. The first
 * failure ends the reading. On success and failure alike the parent then closes the pipes and
 * reaps the workers before it returns.
 */
#include "cli/cli_frame_pool.h"

#include "io/file_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace torvisk {

namespace {

// A frame on the wire: its index (or -1 with an error text instead of
// pixels), the byte count, then the bytes.
struct Header {
  std::int64_t index;
  std::uint64_t size;
};

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // A pipe may accept part of a large frame, so the loop goes on from where the last write
    // ended.
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// False at the end of the input or on an error.
bool ReadAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0) {
      // A stop request ends the wait for a frame still being drawn.
      if (errno == EINTR && StopSignal() == 0) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Leaves through _exit, so the exit handlers and stdio buffers inherited from the parent are not
// run or flushed a second time.
[[noreturn]] void WorkerMain(const FramePool& pool, int worker, int fd) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent that has stopped reading must end the worker quietly.
  ::signal(SIGPIPE, SIG_DFL);
  auto sendError = [fd](std::int64_t j, const std::string& text) {
    const std::string line = "frame " + std::to_string(j) + ": " + text;
    const Header h{-1, line.size()};
    WriteAll(fd, &h, sizeof h) && WriteAll(fd, line.data(), line.size());
  };
  int status = 0;
  try {
    const FrameMaker make = pool.startWorker();
    // With first 10 and three jobs, worker 1 makes frames 11, 14, 17 and so on.
    for (std::int64_t j = pool.first + worker; j <= pool.last; j += pool.jobs) {
      std::vector<unsigned char> rgb;
      try {
        rgb = make(j);
      } catch (const std::exception& e) {
        sendError(j, e.what());
        status = 1;
        break;
      }
      // Sent as raw memory; both ends agree on the layout because the worker is a fork of the
      // parent.
      const Header h{j, rgb.size()};
      if (!WriteAll(fd, &h, sizeof h) || !WriteAll(fd, rgb.data(), rgb.size())) {
        status = 1;
        break;
      }
    }
  } catch (const std::exception& e) {
    // Reached when startWorker throws; the error is reported under the worker's first frame, the
    // one the parent will wait for.
    sendError(pool.first + worker, e.what());
    status = 1;
  }
  ::close(fd);
  ::_exit(status);
}

}  // namespace

bool RunFramePool(const FramePool& pool, std::string* error) {
  if (pool.last < pool.first) return true;
  const std::int64_t total = pool.last - pool.first + 1;
  // No more workers than frames: 3 frames with 8 jobs asked for start 3 workers.
  const int jobs = static_cast<int>(std::clamp<std::int64_t>(pool.jobs, 1, total));
  // The workers must step by the clamped count, the same one the parent uses to pick a pipe.
  FramePool p = pool;
  p.jobs = jobs;

  std::vector<int> reads;
  std::vector<pid_t> pids;
  std::string failure;
  // Output still buffered at the fork would be copied into every worker.
  std::fflush(nullptr);
  for (int i = 0; i < jobs; ++i) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      failure = std::string("cannot start the workers: ") + std::strerror(errno);
      break;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      // A worker holding a sibling's read end would keep that pipe open after the parent closed
      // it, and the sibling's write could block.
      for (const int fd : reads) ::close(fd);
      for (const int fd : pool.closeInWorkers) ::close(fd);
      WorkerMain(p, i, fds[1]);
    }
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      failure = std::string("cannot start a worker process: ") + std::strerror(errno);
      break;
    }
    reads.push_back(fds[0]);
    pids.push_back(pid);
  }

  // A closed read end makes a worker's next write fail, so no worker blocks
  // for ever once the parent stops reading.
  const bool started = failure.empty();
  std::int64_t done = 0;
  for (std::int64_t j = pool.first; started && j <= pool.last && failure.empty(); ++j) {
    // With first 10 and three jobs, frame 14 comes from pipe (14 - 10) % 3 = 1.
    const int fd = reads[static_cast<std::size_t>((j - pool.first) % jobs)];
    Header h{};
    if (!ReadAll(fd, &h, sizeof h)) {
      failure = "frame " + std::to_string(j) + ": the worker ended before sending it";
      break;
    }
    if (h.index == -1) {
      std::string text(std::min<std::uint64_t>(h.size, 4096), '\0');
      if (!ReadAll(fd, text.data(), text.size())) text = "frame " + std::to_string(j) + ": the worker failed";
      failure = text;
      break;
    }
    // The size is checked before it is used to allocate the frame.
    if (h.index != j || h.size > (std::uint64_t{1} << 34)) {
      failure = "frame " + std::to_string(j) + ": the worker sent something else";
      break;
    }
    std::vector<unsigned char> rgb(static_cast<std::size_t>(h.size));
    if (!ReadAll(fd, rgb.data(), rgb.size())) {
      failure = "frame " + std::to_string(j) + ": the worker ended before sending it whole";
      break;
    }
    try {
      pool.take(j, std::move(rgb));
    } catch (const std::exception& e) {
      failure = e.what();
      break;
    }
    ++done;
    if (pool.progress) pool.progress(done);
  }

  for (const int fd : reads) ::close(fd);
  // A worker busy drawing would notice the closed pipe only at its next write; the signal ends it
  // sooner.
  if (!failure.empty())
    for (const pid_t pid : pids) ::kill(pid, SIGTERM);
  for (const pid_t pid : pids) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Looked at only without an earlier failure, since workers ended by the SIGTERM above would
    // fail this test too.
    if (failure.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      failure = "a worker process failed after its last frame";
  }
  for (char& c : failure)
    if (c == '\n' || c == '\r') c = ' ';
  if (!failure.empty() && error) *error = failure;
  return failure.empty();
}

}  // namespace torvisk
