#include "cli/cli_worker_pool.h"

#include "base/stop_request.h"
#include "cli/cli_interrupt.h"
#include "io/file_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <set>

namespace torvisk {

namespace {

// Lives in memory shared by the parent and all workers: the next job to take,
// and the request to stop after the job in hand.
struct SharedQueue {
  std::atomic<std::int64_t> next;
  std::atomic<int> stop;
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the queue is shared between processes");

// A message on a worker's pipe: this header, then `size` bytes (a result, or
// a failure's text).
enum class Kind : std::int32_t { Started = 1, Result = 2, Failure = 3 };
struct Header {
  Kind kind;
  std::int32_t unused;
  std::int64_t index;
  std::uint64_t size;
};
constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 34;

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

bool send(int fd, Kind kind, std::int64_t index, const void* data = nullptr, std::size_t size = 0) {
  const Header h{kind, 0, index, size};
  return writeAll(fd, &h, sizeof h) && (size == 0 || writeAll(fd, data, size));
}

// False at the end of the input or on an error. A worker writes what it
// starts to write whole, so the wait ends; a signal does not cut it.
bool readAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

[[noreturn]] void workerMain(const WorkerPool& pool, SharedQueue* queue, int fd, pid_t parent) {
  // The worker ends with its parent, cleaning up as on any signal.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(1);
  ForgetWatchedChildren();
  int status = 0;
  try {
    const JobMaker make = pool.startWorker();
    while (queue->stop.load() == 0 && StopSignal() == 0) {
      const std::int64_t j = queue->next.fetch_add(1);
      if (j > pool.last) break;
      if (!send(fd, Kind::Started, j)) break;
      std::vector<unsigned char> result;
      try {
        result = make(j);
      } catch (const StopRequested&) {
        break;  // the job in hand is given up; its temporaries are gone
      } catch (const std::bad_alloc&) {
        const std::string text = pool.describe(j) + ": not enough memory";
        send(fd, Kind::Failure, j, text.data(), text.size());
        status = 1;
        break;
      } catch (const std::exception& e) {
        const std::string text = oneLine(e.what());
        send(fd, Kind::Failure, j, text.data(), text.size());
        status = 1;
        break;
      }
      if (StopSignal() != 0) break;
      // A parent that has stopped reading ends the worker here (EPIPE).
      if (!send(fd, Kind::Result, j, result.data(), result.size())) break;
    }
  } catch (const StopRequested&) {
  } catch (const std::exception& e) {
    const std::string text = oneLine(e.what());
    send(fd, Kind::Failure, -1, text.data(), text.size());
    status = 1;
  }
  ::close(fd);
  ::_exit(status);
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::int64_t inHand = -1;  // the job it has started and not finished
  bool ended = false;        // its pipe reached its end
  bool waiting = false;      // a result's header read, its bytes not yet wanted
  Header pending{};
};

class Parent {
 public:
  Parent(const WorkerPool& pool, SharedQueue* queue) : pool_(pool), queue_(queue), next_(pool.first) {}

  void Start(int jobs) {
    std::fflush(nullptr);
    const pid_t self = ::getpid();
    for (int i = 0; i < jobs; ++i) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) {
        Fail(std::string("cannot start the workers: ") + std::strerror(errno));
        return;
      }
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(fds[0]);
        for (const Worker& w : workers_) ::close(w.fd);
        for (const int fd : pool_.closeInWorkers) ::close(fd);
        workerMain(pool_, queue_, fds[1], self);
      }
      ::close(fds[1]);
      if (pid < 0) {
        ::close(fds[0]);
        Fail(std::string("cannot start a worker process: ") + std::strerror(errno));
        return;
      }
      WatchChild(pid, true);
      Worker w;
      w.pid = pid;
      w.fd = fds[0];
      workers_.push_back(w);
    }
  }

  void Run() {
    while (outcome_.ok() && next_ <= pool_.last) {
      if (StopSignal() != 0) {
        outcome_.stopped = true;
        break;
      }
      if (TakeReady()) continue;
      std::vector<pollfd> fds;
      std::vector<Worker*> polled;
      for (Worker& w : workers_)
        if (!w.ended && !w.waiting) {
          fds.push_back({w.fd, POLLIN, 0});
          polled.push_back(&w);
        }
      if (fds.empty()) {
        Fail(pool_.describe(next_) + ": the workers ended before making it");
        break;
      }
      // A signal ends the wait (no SA_RESTART); the timeout covers one that
      // came just before it.
      const int n = ::poll(fds.data(), fds.size(), 100);
      if (n < 0 && errno != EINTR) {
        Fail(std::string("cannot wait for the workers: ") + std::strerror(errno));
        break;
      }
      for (std::size_t i = 0; n > 0 && i < fds.size() && outcome_.ok(); ++i)
        if (fds[i].revents != 0) ReadMessage(*polled[i]);
    }
    if (StopSignal() != 0 && next_ <= pool_.last) outcome_.stopped = true;
  }

  PoolOutcome End() {
    queue_->stop.store(1);
    // Workers still at work after a failure are stopped; after a signal
    // they have had it passed on. A closed pipe ends one that is sending.
    if (!outcome_.error.empty())
      for (const Worker& w : workers_) ::kill(w.pid, SIGTERM);
    for (Worker& w : workers_) {
      ::close(w.fd);
      w.fd = -1;
    }
    for (Worker& w : workers_) {
      int status = 0;
      while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
      UnwatchChild(w.pid);
      // A worker killed outright leaves its temporaries to its parent.
      RemoveTemporariesOf(w.pid);
      const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!clean && outcome_.ok()) {
        const std::string what = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                                     : "ended with status " + std::to_string(WEXITSTATUS(status));
        Fail("a worker " + what +
             (w.inHand >= 0 ? " while making " + pool_.describe(w.inHand) : std::string(" after its last job")));
      }
    }
    if (outcome_.stopped) outcome_.error.clear();
    return outcome_;
  }

 private:
  void Fail(const std::string& text) {
    if (outcome_.error.empty()) outcome_.error = oneLine(text);
  }

  // Hands on the next result when it is already here. False when it is not.
  bool TakeReady() {
    if (done_.count(next_)) {
      done_.erase(next_);
      Take(next_, {});
      return true;
    }
    for (Worker& w : workers_)
      if (w.waiting && w.pending.index == next_) {
        w.waiting = false;
        ReadResult(w, w.pending);
        return true;
      }
    return false;
  }

  void ReadMessage(Worker& w) {
    Header h{};
    if (!readAll(w.fd, &h, sizeof h)) {
      w.ended = true;
      if (w.inHand >= 0 && StopSignal() == 0) {
        int status = 0;
        // Its end says why: reap it here, so the message names the job.
        if (::waitpid(w.pid, &status, 0) == w.pid) {
          const std::string what = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                                       : "ended";
          Fail("a worker " + what + " while making " + pool_.describe(w.inHand));
          reaped_.insert(w.pid);
        }
      }
      return;
    }
    if (h.size > kMostBytes || (h.index < pool_.first && h.kind != Kind::Failure) || h.index > pool_.last) {
      Fail("a worker sent something else");
      return;
    }
    switch (h.kind) {
      case Kind::Started:
        w.inHand = h.index;
        return;
      case Kind::Failure: {
        std::string text(static_cast<std::size_t>(h.size), '\0');
        if (!readAll(w.fd, text.data(), text.size())) text = pool_.describe(h.index) + ": the worker failed";
        Fail(text);
        return;
      }
      case Kind::Result:
        w.inHand = -1;
        if (h.size == 0) {
          done_.insert(h.index);
        } else if (h.index == next_) {
          ReadResult(w, h);
        } else {
          w.pending = h;
          w.waiting = true;
        }
        return;
    }
    Fail("a worker sent something else");
  }

  void ReadResult(Worker& w, const Header& h) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(h.size));
    if (!readAll(w.fd, bytes.data(), bytes.size())) {
      w.ended = true;
      Fail(pool_.describe(h.index) + ": the worker ended before sending it whole");
      return;
    }
    Take(h.index, std::move(bytes));
  }

  void Take(std::int64_t j, std::vector<unsigned char>&& bytes) {
    try {
      if (pool_.take) pool_.take(j, std::move(bytes));
    } catch (const StopRequested&) {
      outcome_.stopped = true;
      return;
    } catch (const std::exception& e) {
      Fail(e.what());
      return;
    }
    ++next_;
    ++outcome_.taken;
    if (pool_.progress) pool_.progress->Done(outcome_.taken);
  }

  const WorkerPool& pool_;
  SharedQueue* queue_;
  std::vector<Worker> workers_;
  std::int64_t next_;
  std::set<std::int64_t> done_;  // results without bytes that came early
  std::set<pid_t> reaped_;
  PoolOutcome outcome_;
};

}  // namespace

void Progress::Done(std::int64_t k) {
  if (bar_) {
    constexpr int kWidth = 40;
    const int filled = total_ > 0 ? static_cast<int>(k * kWidth / total_) : kWidth;
    std::fprintf(stderr, "\r[%s%s] %lld/%lld", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), static_cast<long long>(k),
                 static_cast<long long>(total_));
    open_ = true;
  } else {
    std::fprintf(stderr, "%lld/%lld\n", static_cast<long long>(k), static_cast<long long>(total_));
  }
  std::fflush(stderr);
}

void Progress::End() {
  if (open_) std::fputc('\n', stderr);
  open_ = false;
}

PoolOutcome RunWorkerPool(const WorkerPool& pool) {
  PoolOutcome outcome;
  if (pool.last < pool.first) return outcome;
  const std::int64_t total = pool.last - pool.first + 1;
  const int jobs = static_cast<int>(std::clamp<std::int64_t>(pool.jobs, 1, total));
  WorkerPool p = pool;
  if (!p.describe) p.describe = [](std::int64_t j) { return "job " + std::to_string(j); };

  void* mem = ::mmap(nullptr, sizeof(SharedQueue), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) {
    outcome.error = std::string("cannot share the work between processes: ") + std::strerror(errno);
    return outcome;
  }
  auto* queue = new (mem) SharedQueue{};
  queue->next.store(pool.first);
  queue->stop.store(0);
  InstallInterruptHandlers();
  // The workers' temporaries go in a table the parent sees, for the second
  // signal, which kills them.
  ShareTemporariesWithChildren();

  Parent parent(p, queue);
  parent.Start(jobs);
  parent.Run();
  outcome = parent.End();
  if (pool.progress) pool.progress->End();
  ::munmap(mem, sizeof(SharedQueue));
  return outcome;
}

}  // namespace torvisk
