// How many workers a series starts, from the memory a picture needs.
#include "cli/cli_series_run.h"
#include "model/helix.h"
#include "render/picture.h"

#include <gtest/gtest.h>

using namespace torvisk;

namespace {

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t GiB = 1LL << 30;

TEST(WorkerMemory, DefaultCountKeepsTheTreeWithinTheBudget) {
  const struct {
    int cores;
    std::int64_t perPicture, available;
    int jobs;
  } cases[] = {
      {16, 100 * MiB, 64 * GiB, 16},  // small pictures: one a core
      {64, 900 * MiB, 64 * GiB, 2},   // 8192x8192: the 2 GiB budget binds, not the cores
      {64, 3 * GiB, 64 * GiB, 1},     // never fewer than one
      {16, 100 * MiB, 500 * MiB, 4},  // four fifths of what is available
      {8, 100 * MiB, -1, 8},          // available unknown: the budget alone
  };
  for (const auto& c : cases) {
    const WorkerChoice w = ChooseWorkers(c.cores, 0, c.perPicture, c.available);
    EXPECT_EQ(w.jobs, c.jobs) << c.cores << " cores, " << c.perPicture / MiB << " MiB a picture";
    EXPECT_TRUE(w.note.empty());
    if (c.jobs > 1) {
      EXPECT_LE(w.jobs * c.perPicture, kSeriesMemoryBudget);
    }
  }
}

TEST(WorkerMemory, AskedCountIsLoweredToWhatFitsWithOneLine) {
  const WorkerChoice fits = ChooseWorkers(4, 100, 100 * MiB, 64 * GiB);
  EXPECT_EQ(fits.jobs, 100);
  EXPECT_TRUE(fits.note.empty());
  const WorkerChoice lowered = ChooseWorkers(4, 100, 500 * MiB, 10 * GiB);
  EXPECT_EQ(lowered.jobs, 18);  // nine tenths of 10 GiB in 500 MiB pieces
  EXPECT_NE(lowered.note.find("--jobs 100 lowered to 18"), std::string::npos) << lowered.note;
  EXPECT_EQ(lowered.note.find('\n'), std::string::npos);
  EXPECT_EQ(ChooseWorkers(4, 3, 4 * GiB, 1 * GiB).jobs, 1);
}

TEST(WorkerMemory, EstimateGrowsWithWhatThePictureHolds) {
  PictureRequest small;
  small.width = 256;
  small.height = 256;
  PictureRequest big = small;
  big.width = big.height = 8192;
  PictureRequest bigQuality = big;
  bigQuality.switches.quality = true;
  PictureRequest longRope = small;
  longRope.rope.ropeLength = kMaxRopeLength;
  const auto e = [](const PictureRequest& r, bool png = false) { return PictureMemoryEstimate(r, png, false); };
  // Measured peaks of one render process: 94 MB, 351 MB (BMP), 487 MB (PNG), 546 MB (PNG, quality).
  EXPECT_GE(e(small), 94u * 1000 * 1000);
  EXPECT_GE(e(big), 351u * 1000 * 1000);
  EXPECT_GE(e(big, true), 487u * 1000 * 1000);
  EXPECT_GE(e(bigQuality, true), 546u * 1000 * 1000);
  EXPECT_GT(e(longRope), e(small) + 323u * 1000 * 1000);  // measured: 323 MB more at the longest rope
  // So the default at 8192x8192 stays within 2 GiB however many cores.
  EXPECT_LE(ChooseWorkers(256, 0, static_cast<std::int64_t>(e(bigQuality, true)), 1000 * GiB).jobs *
                static_cast<std::int64_t>(e(bigQuality, true)),
            kSeriesMemoryBudget);
}

}  // namespace
