// Screen-space anti-aliasing (--antialias N) and the rope alone (--hide
// props), through render and series: the anti-aliased picture against the
// picture drawn N times larger and averaged here, its bytes on any number
// of processes, the ramps it gives across edges of both directions, and
// the rope's cross-section filling a fitted picture.
#include "read_bmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_command.h"
#include "test_files.h"

using namespace torvisk;

namespace {

class Antialias : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  std::string path(const std::string& name) const { return dir_ / name; }
  RgbImage Render(const std::string& args, const std::string& name) {
    RgbImage img;
    const CommandResult r = RunTorvisk("render --out " + ShellQuoted(path(name)) + " " + args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    std::string error;
    EXPECT_TRUE(ReadBmp(path(name), &img, &error)) << error;
    return img;
  }
  TempFolder dir_{"torvisk_antialias"};
};

// Each n x n block of big averaged, rounded to nearest with halves up.
RgbImage Averaged(const RgbImage& big, int n) {
  RgbImage out;
  out.width = big.width / n;
  out.height = big.height / n;
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < n; ++dy)
          for (int dx = 0; dx < n; ++dx)
            sum += big.rgb[(static_cast<std::size_t>(y * n + dy) * big.width + (x * n + dx)) * 3 + c];
        const int cells = n * n;
        out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3 + c] =
            static_cast<unsigned char>((2 * sum + cells) / (2 * cells));
      }
  return out;
}

std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The anti-aliased picture is the picture n times larger, averaged over
// its n x n blocks, to the byte: for factors whose blocks do and do not
// divide the large picture's tiles (2048 pixels), for large pictures of one
// tile and of several, seen from every look, with 2 to 8 strands.
TEST_F(Antialias, IsTheLargePictureAveragedBlockByBlock) {
  struct Case {
    int n, width, height;
    const char* options;
  };
  for (const Case& c : {Case{2, 1100, 700, "--fit --look oblique --strands 3"},
                        Case{3, 130, 90, "--fit --look side"},
                        Case{4, 150, 110, "--fit --look end --strands 5"},
                        Case{5, 430, 160, "--w 0.3 --turn 30,-12 --strands 2"},
                        Case{7, 60, 80, "--fit --look start --strands 8 --hide line"},
                        Case{8, 48, 40, "--fit --look oblique --strands 4 --grid-density 12"}}) {
    SCOPED_TRACE(std::to_string(c.n) + " at " + SizeText(c.width, c.height) + ", " + c.options);
    const std::string common = std::string(" --w 0.5 ") + c.options;
    const RgbImage small = Render("--size " + SizeText(c.width, c.height) + " --antialias " + std::to_string(c.n) +
                                      common,
                                  "small.bmp");
    const RgbImage big = Render("--size " + SizeText(c.n * c.width, c.n * c.height) + common, "big.bmp");
    ASSERT_EQ(small.width, c.width);
    ASSERT_EQ(small.height, c.height);
    ASSERT_EQ(big.width, c.n * c.width);
    const RgbImage expected = Averaged(big, c.n);
    long differ = 0, drawn = 0;
    for (std::size_t i = 0; i < expected.rgb.size(); ++i) {
      differ += expected.rgb[i] != small.rgb[i];
      drawn += small.rgb[i] != 255;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(drawn, static_cast<long>(small.rgb.size() / 20)) << "the rope is in the picture";
  }
}

// The same bytes from one process and from several, the tiles of the large
// picture (here 3 by 3 of them) shared out among them; series draws its
// pictures as render does.
TEST_F(Antialias, SameBytesOnAnyNumberOfProcessesAndInASeries) {
  const std::string common = " --w 0.6 --size 1100x1000 --antialias 4 --fit --look oblique --strands 5";
  const RgbImage one = Render(common + " --jobs 1", "one.bmp");
  ASSERT_EQ(one.width, 1100);
  for (const int jobs : {3, 7}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(Render(common + " --jobs " + std::to_string(jobs), "many.bmp").rgb, one.rgb);
  }
  TempFolder series("torvisk_antialias_series");
  const CommandResult r = RunTorvisk("series --from 0.6 --to 0.7 --count 2 --dir " + ShellQuoted(series.path()) +
                                     " --size 90x70 --antialias 3 --fit --look side");
  ASSERT_EQ(r.status, 0) << r.err;
  RgbImage first;
  std::string error;
  ASSERT_TRUE(ReadBmp(series / "helixes0.bmp", &first, &error)) << error;
  EXPECT_EQ(first.rgb, Render("--w 0.6 --size 90x70 --antialias 3 --fit --look side", "w06.bmp").rgb);
}

// The box seen from the side, alone at the top left: its left edge is
// vertical, its top edge horizontal. With a world rectangle that puts the
// left edge a quarter of a pixel into column 20 and the top edge three
// quarters into row 10, the picture drawn 4 times larger has those edges on
// its pixel boundaries, so column 20 is a quarter white and three quarters
// box, row 10 three quarters white: a ramp across each edge, where the
// plain picture steps from white to box in one pixel.
TEST_F(Antialias, RampsAcrossVerticalAndHorizontalEdges) {
  // Seen from the side, model z runs right and y up; the box spans z from
  // -2 to -1 and y from -3 to 3. Pixels of 0.05.
  const CommandResult r = RunTorvisk("render --w 0.5 --look side --size 200x100 --out " +
                                     ShellQuoted(path("v.bmp")) + " --view-out " + ShellQuoted(path("side.view")));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string view = ReadWholeFile(path("side.view"));
  const std::size_t at = view.find("world = ");
  ASSERT_NE(at, std::string::npos);
  const double p = 0.05, xmin = -2.0 - 20.25 * p, ymax = 3.0 + 10.75 * p;
  char world[200];
  std::snprintf(world, sizeof world, "world = %.17g %.17g %.17g %.17g", xmin, ymax - 100 * p, xmin + 200 * p, ymax);
  view.replace(at, view.find('\n', at) - at, world);
  {
    FILE* f = std::fopen(path("edges.view").c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(view.c_str(), f);
    std::fclose(f);
  }
  const std::string common = " --size 200x100 --view " + ShellQuoted(path("edges.view")) + " --hide handles,tip";
  const RgbImage smooth = Render(common + " --antialias 4", "smooth.bmp");
  const RgbImage plain = Render(common, "plain.bmp");
  ASSERT_EQ(smooth.width, 200);
  const auto px = [](const RgbImage& img, int x, int y, int c) {
    return static_cast<int>(img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3 + c]);
  };
  // Across the left edge, in rows of the box's face clear of the rope.
  for (int y = 15; y <= 35; ++y)
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE("row " + std::to_string(y) + ", channel " + std::to_string(c));
      EXPECT_EQ(px(smooth, 19, y, c), 255);
      const int box = px(smooth, 21, y, c);
      ASSERT_LT(box, 240) << "the box is there";
      EXPECT_NEAR(px(smooth, 20, y, c), (255 + 3 * box) / 4.0, 1.0);
      EXPECT_TRUE(px(plain, 20, y, c) == 255 || std::abs(px(plain, 20, y, c) - px(plain, 21, y, c)) <= 1)
          << "the plain picture has no ramp";
    }
  // Across the top edge.
  for (int x = 24; x <= 36; ++x)
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE("column " + std::to_string(x) + ", channel " + std::to_string(c));
      EXPECT_EQ(px(smooth, x, 9, c), 255);
      const int box = px(smooth, x, 11, c);
      EXPECT_NEAR(px(smooth, x, 10, c), (3 * 255 + box) / 4.0, 1.0);
    }
}

// --antialias takes 2 to 8 and refuses --quality (also a view's), in one line.
TEST_F(Antialias, RefusesWhatItCannotDo) {
  const CommandResult view = RunTorvisk("render --w 0.5 --quality --size 20x20 --out " + ShellQuoted(path("q.bmp")) +
                                        " --view-out " + ShellQuoted(path("q.view")));
  ASSERT_EQ(view.status, 0) << view.err;
  const std::string qualityView = "--view " + ShellQuoted(path("q.view"));
  const std::string out = " --out " + ShellQuoted(path("x.bmp"));
  for (const std::string& args :
       {"render --w 0.5 --antialias 1" + out, "render --w 0.5 --antialias 9" + out,
        "render --w 0.5 --antialias two" + out, "render --w 0.5 --antialias 4 --quality" + out,
        "render --antialias 4 " + qualityView + out,
        "series --from 0.2 --to 0.4 --count 2 --quality --antialias 2 --dir " + ShellQuoted(dir_.path())}) {
    SCOPED_TRACE(args);
    const CommandResult r = RunTorvisk(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("--antialias"), std::string::npos) << r.err;
  }
}

// Down the axis with every prop hidden and fitted: the rope's cross-section,
// a ring of strands 2R + 1 across (and the lines 0.001 outside), fills the
// picture but for the margin of 4 % of the side. Among its props the
// framing is theirs (the box 6 across, the arrow reaching 4.4 from the
// axis), and the strands take a smaller part of it.
TEST_F(Antialias, TheRopeAloneFillsAFittedPicture) {
  // Pixels of the strands' colours, green (0, 128, 0) and orange (249, 88,
  // 19) however shaded, and pixels of anything.
  const auto strand = [](const unsigned char* c) {
    return (c[1] > c[0] + 20 && c[1] > c[2] + 20) || (c[0] > c[1] + 20 && c[1] > c[2] + 10);
  };
  const auto drawn = [](const unsigned char* c) { return !(c[0] == 255 && c[1] == 255 && c[2] == 255); };
  struct Extent {
    int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
  };
  const auto extent = [](const RgbImage& img, auto pass) {
    Extent e;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        if (pass(&img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3]))
          e.x0 = std::min(e.x0, x), e.x1 = std::max(e.x1, x), e.y0 = std::min(e.y0, y), e.y1 = std::max(e.y1, y);
    return e;
  };
  for (const int strands : {2, 3, 6}) {
    SCOPED_TRACE(strands);
    const std::string common = " --w 0.5 --size 300x300 --fit --look end --strands " + std::to_string(strands);
    const RgbImage alone = Render(common + " --hide props", "alone.bmp");
    const Extent a = extent(alone, drawn);
    EXPECT_NEAR(a.x1 - a.x0 + 1, 276, 2);
    EXPECT_NEAR(a.y1 - a.y0 + 1, 276, 2);
    EXPECT_NEAR(0.5 * (a.x0 + a.x1), 149.5, 1.5);
    EXPECT_NEAR(0.5 * (a.y0 + a.y1), 149.5, 1.5);
    const Extent as = extent(alone, strand);
    EXPECT_NEAR(as.x1 - as.x0, a.x1 - a.x0, 3) << "what fills it is the strands";
    const Extent withProps = extent(Render(common, "all.bmp"), strand);
    EXPECT_LT(withProps.x1 - withProps.x0, 0.8 * (as.x1 - as.x0));
  }
}

}  // namespace
