#include "cli/cli_worker_pool.h"

#include "base/stop_request.h"
#include "base/worker_processes.h"
#include "cli/cli_interrupt.h"
#include "io/file_output.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace torvisk {

namespace {

// The kinds of a worker's messages: a job started, its result (the bytes),
// a failure (its text).
enum class Kind : std::int32_t { Started = 1, Result = 2, Failure = 3 };
constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 34;

bool send(int fd, Kind kind, std::int64_t index, const void* data = nullptr, std::size_t size = 0) {
  WorkerMessage m;
  m.kind = static_cast<std::int32_t>(kind);
  m.index = index;
  return SendMessage(fd, m, {{data, size}});
}

Kind kindOf(const WorkerMessage& m) { return static_cast<Kind>(m.kind); }

// False at the end of the input or on an error. A worker writes what it
// starts to write whole, so the wait ends; a signal does not cut it.
bool readAll(int fd, void* data, std::size_t size) { return ReadAll(fd, data, size) == ReadEnd::Whole; }

std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

enum class Outcome { Done, Stopped, Failed };

// Runs part, a job's or part of one: a failure is sent to the parent as
// job j's, a stop ends the job quietly (its temporaries are gone).
template <class Part>
Outcome attempt(const WorkerPool& pool, int fd, std::int64_t j, Part&& part) {
  try {
    part();
    return Outcome::Done;
  } catch (const StopRequested&) {
    return Outcome::Stopped;
  } catch (const std::bad_alloc&) {
    const std::string text = pool.describe(j) + ": not enough memory";
    send(fd, Kind::Failure, j, text.data(), text.size());
  } catch (const std::exception& e) {
    const std::string text = oneLine(e.what());
    send(fd, Kind::Failure, j, text.data(), text.size());
  }
  return Outcome::Failed;
}

// The second part of job j, on its own thread.
struct Finishing {
  std::int64_t j = -1;
  std::vector<unsigned char> result;
  std::exception_ptr error;
  std::thread thread;
};

// The jobs of a staged worker: job j's first part, then, once the second
// part of the job before has ended and its outcome is sent, job j's second
// part on a thread while the next job's first part is made. Outcomes go in
// job order.
int stagedWorkerMain(const WorkerPool& pool, SharedJobQueue& queue, int fd) {
  int status = 0;
  std::unique_ptr<Finishing> pending;
  // Waits for the second part in hand and sends its outcome; false when the
  // worker is to end.
  const auto settle = [&](bool report) {
    if (!pending) return true;
    if (pending->thread.joinable()) pending->thread.join();
    const std::unique_ptr<Finishing> done = std::move(pending);
    if (!report) return false;
    const Outcome o = attempt(pool, fd, done->j, [&] {
      if (done->error) std::rethrow_exception(done->error);
    });
    if (o == Outcome::Failed) status = 1;
    if (o != Outcome::Done || StopSignal() != 0) return false;
    // A parent that has stopped reading ends the worker here (EPIPE).
    return send(fd, Kind::Result, done->j, done->result.data(), done->result.size());
  };
  try {
    const StagedJobMaker make = pool.startStagedWorker();
    for (;;) {
      const std::optional<std::int64_t> next = queue.Take();
      if (!next) {
        settle(true);
        break;
      }
      const std::int64_t j = *next;
      if (!send(fd, Kind::Started, j)) break;
      JobFinish finish;
      std::exception_ptr firstError;
      try {
        finish = make(j);
      } catch (...) {
        firstError = std::current_exception();
      }
      if (!settle(true)) break;
      if (firstError) {
        if (attempt(pool, fd, j, [&] { std::rethrow_exception(firstError); }) == Outcome::Failed) status = 1;
        break;
      }
      if (StopSignal() != 0) break;
      pending = std::make_unique<Finishing>();
      pending->j = j;
      Finishing* f = pending.get();
      auto run = [f, finish = std::move(finish)] {
        try {
          f->result = finish();
        } catch (...) {
          f->error = std::current_exception();
        }
      };
      try {
        f->thread = std::thread(run);
      } catch (const std::system_error&) {
        run();  // no thread to be had: the part is made here
      }
    }
  } catch (const StopRequested&) {
  } catch (const std::exception& e) {
    const std::string text = oneLine(e.what());
    send(fd, Kind::Failure, -1, text.data(), text.size());
    status = 1;
  }
  settle(false);
  return status;
}

// The worker ends with its parent, cleaning up as on any signal (SIGTERM,
// given to it by the toolkit).
int workerMain(const WorkerPool& pool, SharedJobQueue& queue, int fd) {
  ForgetWatchedChildren();
  if (pool.startStagedWorker) return stagedWorkerMain(pool, queue, fd);
  int status = 0;
  try {
    const JobMaker make = pool.startWorker();
    while (const std::optional<std::int64_t> next = queue.Take()) {
      const std::int64_t j = *next;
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
  return status;
}

// What the parent knows of each worker beside the toolkit's record.
struct Worker {
  std::size_t at = 0;        // its place among the processes
  int fd = -1;               // the parent's end of its pipe
  std::int64_t inHand = -1;  // the job it has started and not finished
  bool ended = false;        // its pipe reached its end
  bool waiting = false;      // a result's header read, its bytes not yet wanted
  WorkerMessage pending{};
};

class Parent {
 public:
  Parent(const WorkerPool& pool, SharedJobQueue& queue)
      : pool_(pool), queue_(queue), processes_(SIGTERM), next_(pool.first) {}

  // Starts up to jobs workers; false when not one could be started (the
  // jobs are then for RunHere).
  bool Start(int jobs) {
    for (int i = 0; i < jobs; ++i) {
      const auto body = [this](int fd) { return workerMain(pool_, queue_, fd); };
      const WorkerProcesses::Start started = processes_.StartOne(body, pool_.closeInWorkers);
      if (started != WorkerProcesses::Start::Started) {
        const std::string why = std::strerror(errno);
        if (pool_.tell)
          pool_.tell(workers_.empty() ? "no worker process could be started (" + why + "); going on in this process"
                                      : std::to_string(workers_.size()) + " of " + std::to_string(jobs) +
                                            " worker processes could be started (" + why + "); going on with " +
                                            std::to_string(workers_.size()));
        break;
      }
      WatchChild(processes_.list().back().pid, true);
      Worker w;
      w.at = processes_.size() - 1;
      w.fd = processes_.list().back().fd;
      workers_.push_back(w);
    }
    return !workers_.empty();
  }

  // Every job in this process, in order, as a worker would make them.
  void RunHere() {
    JobMaker make;
    try {
      // A staged job's two parts one after the other.
      if (pool_.startStagedWorker)
        make = [staged = pool_.startStagedWorker()](std::int64_t j) { return staged(j)(); };
      else
        make = pool_.startWorker();
    } catch (const StopRequested&) {
      outcome_.stopped = true;
      return;
    } catch (const std::bad_alloc&) {
      Fail("not enough memory");
      return;
    } catch (const std::exception& e) {
      Fail(e.what());
      return;
    }
    while (outcome_.ok() && next_ <= pool_.last) {
      if (StopSignal() != 0) {
        outcome_.stopped = true;
        return;
      }
      const std::int64_t j = next_;
      std::vector<unsigned char> result;
      try {
        result = make(j);
      } catch (const StopRequested&) {
        outcome_.stopped = true;
        return;
      } catch (const std::bad_alloc&) {
        Fail(pool_.describe(j) + ": not enough memory");
        return;
      } catch (const std::exception& e) {
        Fail(e.what());
        return;
      }
      Take(j, std::move(result));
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
    queue_.Stop();
    // Workers still at work after a failure are stopped; after a signal
    // they have had it passed on. A closed pipe ends one that is sending.
    if (!outcome_.error.empty()) processes_.SignalAll(SIGTERM);
    processes_.CloseAll();
    for (std::size_t i = 0; i < workers_.size(); ++i) {
      const int status = processes_.Reap(i);
      const pid_t pid = processes_.list()[i].pid;
      UnwatchChild(pid);
      // A worker killed outright leaves its temporaries to its parent.
      RemoveTemporariesOf(pid);
      if (!EndedWell(status) && outcome_.ok()) {
        const Worker& w = workers_[i];
        Fail("a worker " + WorkerEndText(status) +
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
    WorkerMessage h{};
    if (ReadMessageHeader(w.fd, &h) != ReadEnd::Whole) {
      w.ended = true;
      if (w.inHand >= 0 && StopSignal() == 0) {
        // Its end says why: reap it here, so the message names the job.
        const int status = processes_.Reap(w.at);
        const std::string what = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                                     : "ended";
        Fail("a worker " + what + " while making " + pool_.describe(w.inHand));
      }
      return;
    }
    if (h.bytes > kMostBytes || (h.index < pool_.first && kindOf(h) != Kind::Failure) || h.index > pool_.last) {
      Fail("a worker sent something else");
      return;
    }
    switch (kindOf(h)) {
      case Kind::Started:
        w.inHand = h.index;
        return;
      case Kind::Failure: {
        std::string text(static_cast<std::size_t>(h.bytes), '\0');
        if (!readAll(w.fd, text.data(), text.size())) text = pool_.describe(h.index) + ": the worker failed";
        Fail(text);
        return;
      }
      case Kind::Result:
        // A staged worker may have started its next job already.
        if (w.inHand == h.index) w.inHand = -1;
        if (h.bytes == 0) {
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

  void ReadResult(Worker& w, const WorkerMessage& h) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(h.bytes));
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
  SharedJobQueue& queue_;
  WorkerProcesses processes_;
  std::vector<Worker> workers_;
  std::int64_t next_;
  std::set<std::int64_t> done_;  // results without bytes that came early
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

  SharedJobQueue queue(pool.first, pool.last);
  if (!queue.ok()) {
    outcome.error = std::string("cannot share the work between processes: ") + std::strerror(errno);
    return outcome;
  }
  InstallInterruptHandlers();
  // The workers' temporaries go in a table the parent sees, for the second
  // signal, which kills them.
  ShareTemporariesWithChildren();

  Parent parent(p, queue);
  if (parent.Start(jobs))
    parent.Run();
  else
    parent.RunHere();
  outcome = parent.End();
  if (pool.progress) pool.progress->End();
  return outcome;
}

}  // namespace torvisk
