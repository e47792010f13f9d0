#pragma once
// How many processes draw one picture (render/picture_split.h).
#include "base/worker_processes.h"  // UsableCores
#include "mesh/scene_fit.h"

#include <cstdint>

namespace torvisk {

// The memory the workers of one picture may take of their own by default
// (they share the meshes with the command, which builds them once).
inline constexpr std::int64_t kRenderWorkersBudget = 4LL << 30;
// Without asked (0): one a core, but none with less than about a tenth of a
// second of the front end's work, within kRenderWorkersBudget and four
// fifths of available, and 1 where the picture would not gain (see
// SplitPays). With asked: that many, lowered to what nine tenths of
// available holds. available < 0 means unknown.
int ChooseRenderWorkers(const PictureScene& scene, int asked, int cores, std::int64_t available);

// Processes for each picture of a series whose pictures, inParallel at a
// time, leave cores unused: the cores left, shared out, for pictures that
// gain from it (see SplitPays), within the memory the series keeps to
// beside its pictures (kSeriesMemoryBudget and four fifths of available by
// default; nine tenths of available when the jobs were asked for). 1 for
// none. The scene is a picture of the series to judge them all by.
int SeriesSplitWorkers(const PictureScene& scene, int inParallel, int cores, std::int64_t perPicture,
                       std::int64_t available, bool jobsAsked);

}  // namespace torvisk
