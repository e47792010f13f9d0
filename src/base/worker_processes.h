#pragma once
// Worker processes forked from this one, for work on several cores (llvmpipe
// draws every context of a process through the one front end of that
// process, so parallel drawing needs processes): what the pool of a series
// (cli/cli_worker_pool.h) and the workers of one split picture
// (render/split_workers.h) both use. The queue of job numbers in memory the
// workers share; starting workers, each with a pipe of its own to the
// parent, and stopping and reaping them; whole messages on those pipes; the
// cores this process may use.
//
// POSIX processes, pipes and shared memory: the WebAssembly build of the
// model leaves this file out.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvisk {

// The cores this process may run on (its affinity mask), at least 1.
int UsableCores();

// Job numbers first..last, handed out in turn to whichever process asks
// first: the parent and every worker forked after the queue was made.
class SharedJobQueue {
 public:
  SharedJobQueue(std::int64_t first, std::int64_t last);
  ~SharedJobQueue();
  SharedJobQueue(const SharedJobQueue&) = delete;
  SharedJobQueue& operator=(const SharedJobQueue&) = delete;

  // False when the memory could not be shared (errno said why).
  bool ok() const { return state_ != nullptr; }
  // The next job, or none: every job taken, Stop() called in any process,
  // or a stop request (base/stop_request.h) in this one.
  std::optional<std::int64_t> Take();
  void Stop();

 private:
  struct State;
  State* state_ = nullptr;
};

// Writes all of data, again after a signal; false on an error (EPIPE when
// the reader is gone).
bool WriteAll(int fd, const void* data, std::size_t size);

// How a read of a known size ended.
enum class ReadEnd {
  Whole,    // every byte read
  Ended,    // the input ended before the first byte (the writer is done)
  Broken,   // an error, or the input ended part way
  Stopped,  // a stop request ended the wait (only when asked for)
};
// Reads exactly size bytes, waiting again after a signal unless
// stopEndsWait and a stop request came.
ReadEnd ReadAll(int fd, void* data, std::size_t size, bool stopEndsWait = false);

// A message between a worker and its parent: this header, then `bytes`
// bytes. A writer writes each message whole, so a reader that has its
// header waits for the rest however long the writer takes.
struct WorkerMessage {
  std::int32_t kind = 0;                       // the caller's kinds
  std::int32_t value[6] = {0, 0, 0, 0, 0, 0};  // numbers of the caller's choosing
  std::int64_t index = -1;                     // the job or unit it is about
  std::uint64_t bytes = 0;                     // set by SendMessage
};
using BytePiece = std::pair<const void*, std::size_t>;
// Sends the header and the pieces after it as one message; false when the
// reader is gone.
bool SendMessage(int fd, WorkerMessage header, const std::vector<BytePiece>& pieces = {});
// A message's header; its bytes follow through ReadAll.
inline ReadEnd ReadMessageHeader(int fd, WorkerMessage* header, bool stopEndsWait = false) {
  return ReadAll(fd, header, sizeof *header, stopEndsWait);
}

// One worker as its parent sees it.
struct WorkerProcess {
  pid_t pid = -1;
  int fd = -1;          // the parent's end of the worker's pipe; -1 once closed
  bool reaped = false;  // waited for; status holds how it ended
  int status = 0;
};

// The workers of one run. Whatever is left of them when the value goes
// (after an exception, say) is killed and reaped.
class WorkerProcesses {
 public:
  // deathSignal: what each worker gets when the parent ends.
  explicit WorkerProcesses(int deathSignal) : deathSignal_(deathSignal) {}
  ~WorkerProcesses();
  WorkerProcesses(const WorkerProcesses&) = delete;
  WorkerProcesses& operator=(const WorkerProcesses&) = delete;

  enum class Start { Started, NoPipe, NoProcess };  // errno says why when not started
  // Forks one more worker with a pipe of its own. In the worker: the
  // parent's ends of every pipe and the descriptors closeInWorker are
  // closed, it is set to get the death signal when the parent ends (and
  // ends at once when the parent already went), and then it runs body with
  // its end of the pipe and ends with body's status, running no exit
  // handlers of the parent's.
  Start StartOne(const std::function<int(int fd)>& body, const std::vector<int>& closeInWorker = {});

  std::vector<WorkerProcess>& list() { return workers_; }
  std::size_t size() const { return workers_.size(); }
  bool empty() const { return workers_.empty(); }
  void Close(std::size_t i);  // the parent's end of worker i's pipe
  void CloseAll();
  void SignalAll(int signo);  // every worker not yet reaped
  // Waits for worker i, again after a signal, unless it was reaped already;
  // returns its wait status.
  int Reap(std::size_t i);

 private:
  int deathSignal_;
  std::vector<WorkerProcess> workers_;
};

// How a worker ended, for a message: "was killed by signal N" or "ended
// with status N"; and whether it ended well (status 0).
std::string WorkerEndText(int status);
bool EndedWell(int status);

}  // namespace torvisk
