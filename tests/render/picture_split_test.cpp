// Pictures drawn by several worker processes against the same pictures drawn
// by one process: the same bytes, at every count of workers. This test
// process never makes a GL context itself: the split pictures are drawn by
// the workers it forks, and each one-process picture in a child of its own.
#include "render/offscreen.h"
#include "render/picture.h"
#include "render/picture_split.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace torvisk;

namespace {

struct SplitCase {
  const char* name;
  int width, height, density;
  bool quality, grid, hideHelix2, hideTip, hideLine, transparent;
  int strands;
  std::vector<std::pair<int, int>> turns;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

PictureRequest requestOf(const SplitCase& c) {
  PictureRequest req;
  req.rope.w = 0.45;
  req.width = c.width;
  req.height = c.height;
  req.rope.gridDensity = c.density;
  req.rope.ropeLength = 12;
  req.rope.strandCount = c.strands;
  req.switches.quality = c.quality;
  req.switches.viewGrid = c.grid;
  req.switches.hideHelix2 = c.hideHelix2;
  req.switches.hideTip = c.hideTip;
  req.switches.hideLine = c.hideLine;
  req.turns = c.turns;
  return req;
}

// The picture's pixels as one process draws them, drawn in a child process.
std::vector<unsigned char> OneProcess(const SplitCase& c) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string error;
    auto ctx = OffscreenContext::CreateForTiles(c.width, c.height, kDefaultTileSide, &error);
    if (!ctx) ::_exit(2);
    const PictureScene scene = ResolvePicture(requestOf(c));
    std::vector<unsigned char> px =
        c.transparent ? RenderTransparentPicture(*ctx, scene).rgba : RenderPictureInTiles(*ctx, scene).rgb;
    for (std::size_t at = 0; at < px.size();) {
      const ssize_t n = ::write(fds[1], px.data() + at, px.size() - at);
      if (n <= 0) ::_exit(3);
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::vector<unsigned char> px;
  unsigned char buf[1 << 16];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    px.insert(px.end(), buf, buf + n);
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return px;
}

class SplitPicture : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPicture, EveryWorkerCountGivesTheOneProcessBytes) {
  const SplitCase& c = GetParam();
  const std::vector<unsigned char> one = OneProcess(c);
  ASSERT_FALSE(one.empty()) << "no offscreen OpenGL in a child process";
  const PictureScene req = ResolvePicture(requestOf(c));
  // 5 share the passes whole, 2, 7 and 15 cut them into ranges (see passRanges).
  for (const int workers : {1, 2, 5, 7, 15}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const std::vector<unsigned char> split = c.transparent ? RenderTransparentPictureSplit(req, workers).rgba
                                                           : RenderPictureSplit(req, workers).rgb;
    ASSERT_EQ(split.size(), one.size());
    std::size_t differ = 0;
    for (std::size_t k = 0; k < one.size(); ++k) differ += split[k] != one[k];
    EXPECT_EQ(differ, 0u) << "bytes differ";
  }
}

// Plain pictures split their strand pieces and composite by depth; "quality"
// ones split their passes. Dense ropes, grids (lines drawn over tubes at
// equal depth), hidden parts, several tiles, more strands, a turned view.
INSTANTIATE_TEST_SUITE_P(
    Pictures, SplitPicture,
    ::testing::Values(
        SplitCase{"Plain", 301, 203, 40, false, false, false, false, false, false, 2, {}},
        SplitCase{"PlainDenseGridNoLine", 240, 160, 400, false, true, false, false, true, false, 2, {}},
        SplitCase{"PlainDenseTurned", 200, 260, 600, false, false, false, false, false, false, 2, {{37, -52}}},
        SplitCase{"PlainHidden", 180, 150, 100, false, false, true, true, false, false, 2, {}},
        SplitCase{"PlainTwoTilesWide", 2100, 70, 100, false, true, false, false, false, false, 2, {{0, 40}}},
        SplitCase{"PlainFiveStrands", 220, 180, 200, false, false, true, false, false, false, 5, {{20, 10}}},
        SplitCase{"Quality", 150, 110, 40, true, false, false, false, false, false, 2, {}},
        SplitCase{"QualityDenseGridHidden", 130, 90, 200, true, true, true, true, false, false, 2, {}},
        SplitCase{"QualityTwoTilesWide", 2060, 40, 40, true, false, false, false, false, false, 2, {{15, 15}}},
        SplitCase{"QualityTransparent", 120, 100, 60, true, false, false, false, false, true, 3, {}},
        SplitCase{"PlainTransparentGrid", 140, 120, 300, false, true, false, false, false, true, 2, {}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Whether splitting pays, judged by the picture the request resolves to.
bool SplitPays(const PictureRequest& req) { return torvisk::SplitPays(ResolvePicture(req)); }

TEST(SplitPays, OnlyForSecondsOfVerticesInView) {
  PictureRequest req;  // the default picture, plain or "quality"
  EXPECT_FALSE(SplitPays(req));
  req.switches.quality = true;
  EXPECT_FALSE(SplitPays(req));
  req.width = req.height = 8192;  // 25 passes of 64 million pixels: the rasteriser's threads fill them
  EXPECT_FALSE(SplitPays(req));
  req.rope.gridDensity = 300;  // 25 passes of a million quads
  EXPECT_TRUE(SplitPays(req));
  req.width = 1600;
  req.height = 1000;
  req.switches.quality = false;
  req.rope.gridDensity = 1000;  // 4 million quads, all in view
  req.rope.ropeLength = 12.5;
  EXPECT_TRUE(SplitPays(req));
  // The longest rope at density 40 has as many, but a hundredth of them in
  // the picture: one process culls the rest.
  PictureRequest longest;
  longest.rope.ropeLength = 7850;
  EXPECT_FALSE(SplitPays(longest));
  longest.rope.ropeLength = 12.5;
  longest.rope.gridDensity = 1000;
  longest.turns = {{0, 40}};  // the rope turned end on: all of it in view
  EXPECT_TRUE(SplitPays(longest));
}

}  // namespace
