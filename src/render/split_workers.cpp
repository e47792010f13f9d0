#include "render/split_workers.h"

#include "base/failure.h"
#include "base/text_error.h"
#include "base/stop_request.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace torvisk {

struct SplitWorkerLink::Shared {
  std::atomic<std::int64_t> next;
  std::int64_t units;
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the queue is shared between processes");

std::int64_t SplitWorkerLink::NextUnit() {
  if (StopSignal() != 0) return -1;
  const std::int64_t u = shared->next.fetch_add(1);
  return u < shared->units ? u : -1;
}

namespace {

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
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

// 0 when all was read, 1 at the end of the input, -1 on an error; a stop
// request ends the wait.
int readAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  bool any = false;
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0) {
      if (errno == EINTR && StopSignal() == 0) continue;
      return -1;
    }
    if (n == 0) return any ? -1 : 1;
    any = true;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

[[noreturn]] void workerMain(const SplitWork& work, SplitWorkerLink link, pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);  // the parent went before the line above
  ::signal(SIGPIPE, SIG_DFL);
  // A worker holds no file: a signal (a Ctrl-C reaches the whole process
  // group) ends it at once, and the parent, which has its own, reports it.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
  int status = 0;
  try {
    work(link);
  } catch (const StopRequested&) {
    status = 1;
  } catch (const std::exception& e) {
    SplitHeader h;
    h.failed = 1;
    const std::string text = e.what();
    link.Send(h, {{text.data(), text.size()}});
    status = 1;
  }
  ::close(link.fd);
  ::_exit(status);
}

// Kills and reaps the workers still listed when it goes (a failure, a stop
// or an exception out of take).
struct Workers {
  std::vector<pid_t> pids;
  std::vector<int> fds;
  ~Workers() {
    for (const int fd : fds)
      if (fd >= 0) ::close(fd);
    for (const pid_t pid : pids) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
};

}  // namespace

bool SplitWorkerLink::Send(SplitHeader header, const std::vector<std::pair<const void*, std::size_t>>& parts) {
  header.bytes = 0;
  for (const auto& part : parts) header.bytes += part.second;
  if (!writeAll(fd, &header, sizeof header)) return false;
  for (const auto& part : parts)
    if (part.second > 0 && !writeAll(fd, part.first, part.second)) return false;
  return true;
}

bool RunSplitWorkers(int workers, std::int64_t units, const SplitWork& work, const SplitTake& take) {
  if (units <= 0) return true;
  if (workers < 1) workers = 1;
  if (workers > units) workers = static_cast<int>(units);
  void* mem = ::mmap(nullptr, sizeof(SplitWorkerLink::Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                     -1, 0);
  if (mem == MAP_FAILED) return false;
  struct Unmap {
    void* at;
    ~Unmap() { ::munmap(at, sizeof(SplitWorkerLink::Shared)); }
  } unmap{mem};
  auto* shared = new (mem) SplitWorkerLink::Shared{};
  shared->next.store(0);
  shared->units = units;

  Workers w;
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  for (int i = 0; i < workers; ++i) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) break;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      for (const int fd : w.fds) ::close(fd);
      SplitWorkerLink link;
      link.shared = shared;
      link.fd = fds[1];
      workerMain(work, link, parent);
    }
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      break;
    }
    w.pids.push_back(pid);
    w.fds.push_back(fds[0]);
  }
  if (w.pids.empty()) return false;

  std::size_t open = w.fds.size();
  std::string failure;
  while (open > 0 && failure.empty()) {
    ThrowIfStopRequested();
    std::vector<pollfd> polls;
    std::vector<std::size_t> which;
    for (std::size_t k = 0; k < w.fds.size(); ++k)
      if (w.fds[k] >= 0) {
        polls.push_back({w.fds[k], POLLIN, 0});
        which.push_back(k);
      }
    const int ready = ::poll(polls.data(), polls.size(), 100);
    if (ready < 0 && errno != EINTR) failure = std::string("cannot wait for the render workers: ") + std::strerror(errno);
    if (ready <= 0) continue;
    for (std::size_t q = 0; q < polls.size() && failure.empty(); ++q) {
      if (!(polls[q].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const std::size_t k = which[q];
      SplitHeader h;
      const int got = readAll(w.fds[k], &h, sizeof h);
      ThrowIfStopRequested();
      if (got == 1) {
        // The worker is done (or died: its status tells).
        ::close(w.fds[k]);
        w.fds[k] = -1;
        --open;
        continue;
      }
      if (got < 0 || h.bytes > (std::uint64_t{1} << 36)) {
        failure = "a render worker sent something unreadable";
        break;
      }
      std::vector<unsigned char> bytes(static_cast<std::size_t>(h.bytes));
      if (readAll(w.fds[k], bytes.data(), bytes.size()) != 0) {
        ThrowIfStopRequested();
        failure = "a render worker ended in the middle of its picture";
        break;
      }
      if (h.failed) {
        failure.assign(bytes.begin(), bytes.end());
        if (failure.empty()) failure = "a render worker failed";
        break;
      }
      take(h, std::move(bytes));
    }
  }
  if (!failure.empty()) throw Failure(failure);
  // Every pipe closed: the workers end now; each must have ended well.
  std::vector<pid_t> pids;
  pids.swap(w.pids);
  for (const pid_t pid : pids) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (failure.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      failure = WIFSIGNALED(status) ? "a render worker was killed by signal " + std::to_string(WTERMSIG(status))
                                    : "a render worker ended with status " + std::to_string(WEXITSTATUS(status));
  }
  ThrowIfStopRequested();
  if (!failure.empty()) throw Failure(failure);
  return true;
}

}  // namespace torvisk
