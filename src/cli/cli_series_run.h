#pragma once
// Rendering the pictures of a series in the worker pool (cli_worker_pool.h):
// each worker renders a picture and writes its file itself.
#include "cli/cli_worker_pool.h"
#include "model/series.h"
#include "render/picture.h"

#include <cstdint>
#include <string>

namespace torvisk {

struct SeriesJob {
  SeriesPlan plan;
  SeriesSlice slice;          // the indices to render
  PictureRequest picture;     // everything but w (and, when it is to be fitted, the fit)
  std::string directory;
  std::string prefix;
  std::string extension;      // ".bmp" or ".png"
  int jobs = 1;               // worker processes, at least 1
  bool progressBar = false;   // a redrawn bar instead of one "k/n" line a picture
  bool transparent = false;   // PNG with alpha 0 where nothing was drawn
  bool sidecar = false;       // NAME.csv with the picture's numbers beside each picture
  int dpi = 0;                // resolution written into the pictures; 0 for none
  // Above 1: each picture drawn by that many processes of the worker's own
  // (render/picture_split.h), for "quality" pictures fewer than the cores.
  int splitWorkers = 1;
};

// Renders and writes every picture of the slice. Returns the exit status:
// 0 when all were written, 1 after the first failure (reported on stderr,
// naming the file; the pictures already written stay).
int RunSeriesJob(const SeriesJob& job);
// The exit status of a pool's outcome, with its one line on stderr: after a
// signal "stopped by signal N" and the note, after a failure the failure.
int ReportSeriesOutcome(const PoolOutcome& outcome, const std::string& stoppedNote);

// Workers and memory. Each worker holds one picture at a time, so a series
// takes about jobs times the memory of one picture.
inline constexpr std::int64_t kSeriesMemoryBudget = 2LL << 30;  // the whole process tree, default jobs
// Bytes the system can give now: MemAvailable, lowered to what the control
// group still allows when it sets a limit; -1 when neither can be read.
std::int64_t AvailableMemory();
struct WorkerChoice {
  int jobs = 1;
  std::string note;  // one line when an asked-for count was lowered, else empty
};
// Without asked (0): as many as there are cores, within kSeriesMemoryBudget
// and four fifths of available. With asked: that many, lowered to what
// nine tenths of available holds, saying so. At least 1. available < 0
// means unknown: no limit from it. `reserved` is what the rest of the tree
// takes beside the workers (a video's encoder and the frame in the parent's
// hands), taken off the budget and off what is available.
WorkerChoice ChooseWorkers(int cores, int asked, std::int64_t perPicture, std::int64_t available,
                           std::int64_t reserved = 0);

}  // namespace torvisk
