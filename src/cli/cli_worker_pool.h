#pragma once
// The one pool of worker processes, for the pictures of a series and for the
// frames of a video alike. llvmpipe renders all contexts of one process
// through one rasteriser, so parallel pictures need separate processes: each
// worker makes its own offscreen context after the fork, and the parent never
// touches EGL or GL.
//
// Workers take the next job from a counter they share, make it and send its
// result (bytes, or none) through a pipe of their own. Where no worker can
// be started at all, the calling process makes the jobs itself, in order. The parent hands the
// results on in job order: a worker whose result is not wanted yet waits
// with it, so at most one finished result a worker is held and memory stays
// bounded. The first failure or a signal stops every worker; the second
// signal kills the whole tree (cli_interrupt.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace torvisk {

// One progress line for the whole command: a bar redrawn in place on a
// terminal, otherwise one "k/n" line for each job done.
class Progress {
 public:
  Progress(std::int64_t total, bool bar) : total_(total), bar_(bar) {}
  void Done(std::int64_t k);
  // Ends the bar's line, before any other message.
  void End();

 private:
  std::int64_t total_;
  bool bar_;
  bool open_ = false;
};

// Makes job j in a worker; its result goes to the parent. Throwing
// std::exception fails the run with its text (one line).
using JobMaker = std::function<std::vector<unsigned char>(std::int64_t j)>;
// A job made in two parts: the first (drawing a picture) gives the second
// (writing it), which runs on a thread of the worker's own while the worker
// makes the first part of its next job; the second part's result goes to
// the parent. Either part may throw as a JobMaker does.
using JobFinish = std::function<std::vector<unsigned char>()>;
using StagedJobMaker = std::function<JobFinish(std::int64_t j)>;

struct WorkerPool {
  std::int64_t first = 0;
  std::int64_t last = -1;  // inclusive; nothing to do when last < first
  int jobs = 1;            // worker processes, at least 1
  // Called once in each worker after the fork (to make its own offscreen
  // context, say); returns that worker's job maker.
  std::function<JobMaker()> startWorker;
  // Instead of startWorker: each worker's job maker in two parts, each job's
  // second part overlapping the first part of the worker's next job. A
  // worker then has up to two jobs in hand, their results sent in order.
  std::function<StagedJobMaker()> startStagedWorker;
  // Called in the parent with every result, in job order. Throwing
  // std::exception fails the run, StopRequested stops it.
  std::function<void(std::int64_t j, std::vector<unsigned char>&& result)> take;
  // Told of each result taken, in order.
  Progress* progress = nullptr;
  // How messages name job j ("frame 12", a picture's file name).
  std::function<std::string(std::int64_t j)> describe;
  // Descriptors the workers must not keep open, such as the encoder's pipe.
  std::vector<int> closeInWorkers;
  // Given one line when fewer workers than asked could be started (a limit
  // on processes, ulimit -u): the run goes on with those that did, or in
  // the calling process when none did.
  std::function<void(const std::string& line)> tell;
};

struct PoolOutcome {
  std::int64_t taken = 0;  // results handed on
  bool stopped = false;    // by a signal
  std::string error;       // the first failure, one line; empty when none
  bool ok() const { return !stopped && error.empty(); }
};

// Runs the pool until every result was taken, the first failure or a
// signal; returns after every worker has ended and been waited for, with
// what they left behind removed.
PoolOutcome RunWorkerPool(const WorkerPool& pool);

}  // namespace torvisk
