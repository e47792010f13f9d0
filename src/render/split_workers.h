#pragma once
// Work shared out among worker processes forked from this one, for drawing
// one picture on several cores (llvmpipe draws every context of a process
// through the one front end of that process, so parallel drawing needs
// processes). The work is a count of units that the workers take in turn
// from a queue in shared memory; each worker sends its results as messages
// through its own pipe, and the parent hands every message to take() as it
// arrives, in whatever order the workers finish.
//
// Stopping: the parent checks for a stop request (a signal, see
// base/stop_request.h) at least every 100 ms while it waits; it then kills the
// workers at once (they hold no files), waits for them and throws
// StopRequested. A worker dies with its parent (PR_SET_PDEATHSIG), so a
// second signal that ends the parent leaves nothing behind.
//
// The workers are forked: call this where no GL context has been made
// current in the process (a command before it draws anything), since a
// forked child cannot use the parent's context or its driver's threads.
#include "base/worker_processes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace torvisk {

// What a message carries besides its bytes: the unit it answers and a few
// numbers of the caller's choosing.
struct SplitHeader {
  std::int64_t unit = -1;
  std::int32_t value[6] = {0, 0, 0, 0, 0, 0};
  std::uint64_t bytes = 0;  // filled in by Send
  std::int32_t failed = 0;  // a worker's failure: the bytes are its text
};

// A worker's side.
class SplitWorkerLink {
 public:
  // The next unit to do, or -1 when the queue is empty (or a stop was asked).
  std::int64_t NextUnit();
  // Sends one message made of the given pieces of bytes; false when the
  // parent is gone.
  bool Send(SplitHeader header, const std::vector<std::pair<const void*, std::size_t>>& parts);

  SharedJobQueue* queue = nullptr;
  int fd = -1;
};

// Runs in each worker, in its own process; throwing std::exception ends the
// worker and the whole run with its text.
using SplitWork = std::function<void(SplitWorkerLink& link)>;
// Runs in the parent with each message; it may keep the bytes. Throwing
// stops the run (the workers are killed) and the exception goes on.
using SplitTake = std::function<void(const SplitHeader& header, std::vector<unsigned char>&& bytes)>;

// Starts up to workers processes (at least 1) for units units and returns
// once they have all ended and every message was taken. False, with nothing
// done, when not one worker could be started (the caller then does the
// work itself); a worker that fails or dies raises Failure saying so; a
// stop raises StopRequested.
bool RunSplitWorkers(int workers, std::int64_t units, const SplitWork& work, const SplitTake& take);

}  // namespace torvisk
