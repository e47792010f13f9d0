// What the picture options of torvisk render and series do to the picture:
// each option's effect is looked for in the pixels, against the same picture
// made without it.
#include "read_bmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_command.h"

using namespace torvisk;

namespace {

// Small pictures, and a coarse grid, so that the wire frame leaves gaps.
constexpr const char* kCommon = " --size 125x240 --grid-density 8";

bool White(const RgbImage& img, std::size_t i) {
  return img.rgb[3 * i] == 255 && img.rgb[3 * i + 1] == 255 && img.rgb[3 * i + 2] == 255;
}

// The hue of the first strand in its start-up colour (0, 128, 0), however it
// is shaded: green well above red and blue. No other start-up colour is
// green.
long GreenPixels(const RgbImage& img) {
  long n = 0;
  for (std::size_t i = 0; i < img.rgb.size(); i += 3) {
    const int r = img.rgb[i], g = img.rgb[i + 1], b = img.rgb[i + 2];
    if (g > 30 && g > r + r / 2 + 10 && g > b + b / 2 + 10) ++n;
  }
  return n;
}

// Background pixels inside the bounding box of what the plain picture
// draws: the gaps a wire frame leaves in the tubes.
long WhiteInsideTheRope(const RgbImage& plain, const RgbImage& img) {
  int x0 = plain.width, x1 = -1, y0 = plain.height, y1 = -1;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x)
      if (!White(plain, static_cast<std::size_t>(y) * plain.width + x)) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  long n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += White(img, static_cast<std::size_t>(y) * img.width + x);
  return n;
}

// Pixels left white by the plain picture that the other one tints: the
// blended fringe of the anti-aliased edges.
long TintedFringe(const RgbImage& plain, const RgbImage& img) {
  long n = 0;
  for (std::size_t i = 0; i * 3 < plain.rgb.size(); ++i)
    if (White(plain, i) && !White(img, i)) ++n;
  return n;
}

long Drawn(const RgbImage& img) {
  long n = 0;
  for (std::size_t i = 0; i * 3 < img.rgb.size(); ++i) n += !White(img, i);
  return n;
}

// The props by their start-up colours, however they are shaded: the box
// (222, 80, 119: red, then blue above green), the handles (61, 148, 173:
// blue, then green above red), the cylinder (255, 0, 255) and the arrow
// (255, 0, 0) by their red or magenta with no green.
long BoxPixels(const RgbImage& img) {
  long n = 0;
  for (std::size_t i = 0; i < img.rgb.size(); i += 3) {
    const int r = img.rgb[i], g = img.rgb[i + 1], b = img.rgb[i + 2];
    n += r > b + 30 && b > g + 15;
  }
  return n;
}
long HandlePixels(const RgbImage& img) {
  long n = 0;
  for (std::size_t i = 0; i < img.rgb.size(); i += 3) {
    const int r = img.rgb[i], g = img.rgb[i + 1], b = img.rgb[i + 2];
    n += b > g + 10 && g > r + 30;
  }
  return n;
}
long TipPixels(const RgbImage& img) {
  long n = 0;
  for (std::size_t i = 0; i < img.rgb.size(); i += 3) {
    const int r = img.rgb[i], g = img.rgb[i + 1], b = img.rgb[i + 2];
    n += r > 100 && g < 25 && (b < 25 || b > 100);
  }
  return n;
}

// The black lines along the strands: nothing else is this dark.
long Dark(const RgbImage& img) {
  long n = 0;
  for (std::size_t i = 0; i < img.rgb.size(); i += 3)
    n += std::max({img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]}) < 40;
  return n;
}

struct Effects {
  long green = 0, whiteInside = 0, fringe = 0, drawn = 0, dark = 0, box = 0, handles = 0, tip = 0;
};

Effects Measure(const RgbImage& plain, const RgbImage& img) {
  return {GreenPixels(img), WhiteInsideTheRope(plain, img), TintedFringe(plain, img), Drawn(img), Dark(img),
          BoxPixels(img),   HandlePixels(img),                TipPixels(img)};
}

// smooth: the edges blend into the background ("quality" or anti-aliasing).
struct OptionCase {
  const char* name;
  const char* options;
  bool grid, smooth, hideStrand, hideLine;
  bool hideBox = false, hideHandles = false, hideTip = false;
};

const OptionCase kOptionCases[] = {
    {"Plain", "", false, false, false, false},
    {"Grid", " --grid", true, false, false, false},
    {"Quality", " --quality", false, true, false, false},
    {"Antialias", " --antialias 3", false, true, false, false},
    {"HideHelix2", " --hide helix2", false, false, true, false},
    {"HideLine", " --hide line", false, false, false, true},
    {"GridAndHidden", " --grid --hide helix2,tip,line", true, false, true, true, false, false, true},
    {"HideBox", " --hide box", false, false, false, false, true, false, false},
    {"HideHandles", " --hide handles", false, false, false, false, false, true, false},
    {"HideProps", " --hide props", false, false, false, false, true, true, true},
};

// The effect each option must have, and that the others must not.
void ExpectEffects(const OptionCase& c, const RgbImage& plain, const RgbImage& img) {
  ASSERT_EQ(img.width, plain.width);
  ASSERT_EQ(img.height, plain.height);
  const Effects base = Measure(plain, plain), e = Measure(plain, img);
  ASSERT_GT(base.green, 500) << "the plain picture shows the first strand";
  ASSERT_GT(base.dark, 100) << "and the lines along the strands";
  ASSERT_GT(base.box, 50) << "the box";
  ASSERT_GT(base.handles, 20) << "the handles";
  ASSERT_GT(base.tip, 20) << "the cylinder and the arrow";
  const bool propHidden = c.hideBox || c.hideHandles || c.hideTip;
  if (c.hideBox) {
    EXPECT_EQ(e.box, 0) << "the box is gone";
  }
  if (c.hideHandles) {
    EXPECT_EQ(e.handles, 0) << "the handles are gone";
  }
  if (c.hideTip) {
    EXPECT_EQ(e.tip, 0) << "the cylinder and the arrow are gone";
  }
  if (!c.smooth && !c.grid) {
    // Hiding one prop leaves every other.
    if (!c.hideBox) {
      EXPECT_EQ(e.box, base.box);
    }
    if (!c.hideHandles) {
      EXPECT_GT(e.handles, base.handles / 2);
    }
    if (!c.hideTip) {
      EXPECT_EQ(e.tip, base.tip);
    }
  }
  if (c.hideStrand) {
    EXPECT_EQ(e.green, 0) << "the hidden strand's hue is gone";
  } else {
    EXPECT_GT(e.green, base.green / 4) << "the strand stays";
  }
  const long inside = base.whiteInside;
  if (c.grid) {
    EXPECT_GT(e.whiteInside, inside + base.drawn / 8) << "the wire frame's gaps show the background";
  } else if (!c.hideStrand && !propHidden) {
    EXPECT_LT(e.whiteInside, inside + base.drawn / 50) << "filled tubes";
  }
  if (c.hideLine) {
    EXPECT_LT(e.dark, base.dark / 4) << "the lines along the strands are gone";
  } else if (!c.grid && !c.smooth && !c.hideStrand) {
    EXPECT_GT(e.dark, base.dark / 2) << "the lines stay";
  }
  if (c.smooth) {
    EXPECT_GT(e.fringe, 200) << "anti-aliased edges blend into the background";
  } else if (!c.grid && !c.hideStrand && !c.hideLine && !propHidden) {
    EXPECT_EQ(img.rgb, plain.rgb);
  }
}

class RenderOption : public testing::TestWithParam<OptionCase> {};

TEST_P(RenderOption, ShowsInThePicture) {
  const OptionCase& c = GetParam();
  TempFolder dir("torvisk_option");
  ASSERT_FALSE(dir.path().empty());
  const std::string plainFile = dir / "plain.bmp", file = dir / "option.bmp";
  const CommandResult plainRun = RunTorvisk(std::string("render --w 0.6 --out '") + plainFile + "'" + kCommon);
  ASSERT_EQ(plainRun.status, 0) << plainRun.err;
  const CommandResult run = RunTorvisk(std::string("render --w 0.6 --out '") + file + "'" + kCommon + c.options);
  ASSERT_EQ(run.status, 0) << run.err;
  RgbImage plain, img;
  std::string error;
  ASSERT_TRUE(ReadBmp(plainFile, &plain, &error)) << error;
  ASSERT_TRUE(ReadBmp(file, &img, &error)) << error;
  ExpectEffects(c, plain, img);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderOption, testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every picture of a series, checked against render's picture of its w.
class SeriesOption : public testing::TestWithParam<OptionCase> {};

TEST_P(SeriesOption, ShowsInEveryPicture) {
  const OptionCase& c = GetParam();
  TempFolder dir("torvisk_option");
  ASSERT_FALSE(dir.path().empty());
  const CommandResult run = RunTorvisk(std::string("series --from 0.4 --to 0.8 --count 2 --jobs 2 --dir '") +
                                       dir.path() + "'" + kCommon + c.options);
  ASSERT_EQ(run.status, 0) << run.err;
  const char* ws[] = {"0.4", "0.6", "0.8"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(ws[i]);
    const std::string plainFile = dir / ("plain" + std::to_string(i) + ".bmp");
    const CommandResult plainRun =
        RunTorvisk(std::string("render --w ") + ws[i] + " --out '" + plainFile + "'" + kCommon);
    ASSERT_EQ(plainRun.status, 0) << plainRun.err;
    RgbImage plain, img;
    std::string error;
    ASSERT_TRUE(ReadBmp(plainFile, &plain, &error)) << error;
    ASSERT_TRUE(ReadBmp(dir / ("helixes" + std::to_string(i) + ".bmp"), &img, &error)) << error;
    ExpectEffects(c, plain, img);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SeriesOption, testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
