/*
 * Picks how many processes draw one picture, either alone or as one of several drawn at once in a
 * series. Both functions take the smaller of the count the cores or the caller call for and the
 * count that fits in memory, and never go below 1.
 */
#include "cli/cli_render_workers.h"

#include "cli/cli_series_run.h"
#include "render/picture.h"
#include "render/picture_split.h"

#include <algorithm>
#include <cmath>

namespace torvisk {

namespace {
constexpr double kWorkerSeconds = 0.1;
}  // namespace

int ChooseRenderWorkers(const PictureScene& scene, int asked, int cores, std::int64_t available) {
  const PictureRequest& req = scene.request;
  if (asked == 1) return 1;
  if (asked <= 0 && (cores <= 1 || !SplitPays(scene))) return 1;
  const std::int64_t per = static_cast<std::int64_t>(SplitWorkerMemoryEstimate(req));
  const std::int64_t parent = static_cast<std::int64_t>(PictureMemoryEstimate(req, true, false));
  // The parent's share is added here and taken off again for fit, so the default leaves the
  // workers the whole 4 GiB: four at 1 GiB each.
  std::int64_t budget = asked > 0 ? INT64_MAX : kRenderWorkersBudget + parent;
  if (available >= 0) budget = std::min<std::int64_t>(budget, available / 10 * (asked > 0 ? 9 : 8));
  const std::int64_t fit = std::max<std::int64_t>(1, (budget - parent) / std::max<std::int64_t>(per, 1));
  // By default no more processes than have about a tenth of a second of
  // the front end's work each: a worker's start costs about that much.
  const std::int64_t useful = static_cast<std::int64_t>(std::ceil(FrontEndSeconds(scene) / kWorkerSeconds));
  // 0.35 s of work is worth 4 processes; 0.05 s still gets 2, since SplitPays has already agreed
  // to a split.
  const std::int64_t want = asked > 0 ? asked : std::clamp<std::int64_t>(useful, 2, std::max(cores, 2));
  return static_cast<int>(std::clamp<std::int64_t>(std::min(want, fit), 1, 256));
}

int SeriesSplitWorkers(const PictureScene& scene, int inParallel, int cores, std::int64_t perPicture,
                       std::int64_t available, bool jobsAsked) {
  const PictureRequest& req = scene.request;
  inParallel = std::max(inParallel, 1);
  if (inParallel >= cores || !SplitPays(scene)) return 1;
  std::int64_t room = jobsAsked ? INT64_MAX : kSeriesMemoryBudget;
  if (available >= 0) room = std::min<std::int64_t>(room, available / 10 * (jobsAsked ? 9 : 8));
  room -= static_cast<std::int64_t>(inParallel) * perPicture;
  const std::int64_t per = std::max<std::int64_t>(static_cast<std::int64_t>(SplitWorkerMemoryEstimate(req)), 1);
  // With 2 pictures at once on 16 cores, 1536 MiB of room and 128 MiB a worker, fit is 6 and wins
  // over the 8 cores for each. No room gives 0, which the clamp lifts to 1.
  const std::int64_t fit = room > 0 ? room / (static_cast<std::int64_t>(inParallel) * per) : 0;
  return static_cast<int>(std::clamp<std::int64_t>(std::min<std::int64_t>(cores / inParallel, fit), 1, 256));
}

}  // namespace torvisk
