#pragma once
// Frames made by worker processes and handed to the parent in order, for a
// series that goes into one video. Worker i makes frames first+i,
// first+i+jobs, ... and sends each whole through its own pipe; the parent
// reads them in index order, so at most one finished frame a worker waits,
// memory stays bounded and the encoder gets them in order. (Separate
// processes, not threads, because llvmpipe renders all contexts of one
// process through one rasteriser.)
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace torvisk {

// Makes frame j (width*height*3 bytes). Throwing std::exception stops the run
// with its text.
using FrameMaker = std::function<std::vector<unsigned char>(std::int64_t j)>;

struct FramePool {
  std::int64_t first = 0;
  std::int64_t last = -1;  // inclusive; nothing to do when last < first
  int jobs = 1;            // worker processes, at least 1
  // Called once in each worker after the fork (to make its own offscreen
  // context, say); returns that worker's frame maker.
  std::function<FrameMaker()> startWorker;
  // Called in the parent with every frame, in index order. Throwing stops
  // the run.
  std::function<void(std::int64_t j, std::vector<unsigned char>&& rgb)> take;
  // Called in the parent after each frame taken, with the count so far.
  std::function<void(std::int64_t done)> progress;
  // Descriptors the workers must not keep open, such as the encoder's pipe.
  std::vector<int> closeInWorkers;
};

// Runs the pool. Returns true when every frame was taken; otherwise false
// with *error set to one line (the first failure), after every worker has
// been stopped and waited for.
bool RunFramePool(const FramePool& pool, std::string* error);

}  // namespace torvisk
