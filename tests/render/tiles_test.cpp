// Pictures drawn in tiles against the same picture drawn whole, and the
// transparent background against the opaque picture.
#include "render/offscreen.h"
#include "render/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace torvisk;

namespace {

struct TileCase {
  const char* name;
  int width, height, tile;
  bool quality, grid;
  std::vector<std::pair<int, int>> turns;
};

void PrintTo(const TileCase& c, std::ostream* os) { *os << c.name; }

class TiledPicture : public ::testing::TestWithParam<TileCase> {};

// Where one framebuffer holds the picture, the tiles give it again. The
// software rasteriser interpolates colour and depth in float from the
// framebuffer's origin, so a tile, whose origin lies elsewhere, may round a
// colour one level the other way, and where the black line and its tube are
// equally deep it may pick the other; any seam, or a tile drawn with its own
// pixel size or "quality" shifts, shows far beyond that.
TEST_P(TiledPicture, GivesTheWholePicture) {
  const TileCase& c = GetParam();
  PictureRequest req;
  req.width = c.width;
  req.height = c.height;
  req.switches.quality = c.quality;
  req.switches.viewGrid = c.grid;
  req.turns = c.turns;
  std::string error;
  RgbImage whole;
  {
    auto ctx = OffscreenContext::Create(c.width, c.height, &error);
    ASSERT_TRUE(ctx) << error;
    whole = RenderPicture(*ctx, ResolvePicture(req));
  }
  auto tiles = OffscreenContext::CreateForTiles(c.width, c.height, c.tile, &error);
  ASSERT_TRUE(tiles) << error;
  ASSERT_EQ(tiles->Width(), c.tile);
  ASSERT_EQ(tiles->Height(), c.tile);
  const RgbImage tiled = RenderPictureInTiles(*tiles, ResolvePicture(req));
  ASSERT_EQ(tiled.width, c.width);
  ASSERT_EQ(tiled.height, c.height);
  ASSERT_EQ(tiled.rgb.size(), whole.rgb.size());
  long drawn = 0, rounded = 0, flipped = 0, onEdges = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const std::size_t i = 3 * (static_cast<std::size_t>(y) * c.width + x);
      int most = 0;
      for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(whole.rgb[i + k] - tiled.rgb[i + k]));
      if (whole.rgb[i] != 255 || whole.rgb[i + 1] != 255 || whole.rgb[i + 2] != 255) ++drawn;
      if (most == 0) continue;
      ++(most == 1 ? rounded : flipped);
      // The rows and columns either side of a join between tiles.
      const bool edge = x % c.tile == 0 || x % c.tile == c.tile - 1 || y % c.tile == 0 || y % c.tile == c.tile - 1;
      if (edge) ++onEdges;
    }
  const long pixels = static_cast<long>(c.width) * c.height;
  EXPECT_GT(drawn, pixels / 50) << "the scene is missing";
  EXPECT_LE(rounded, pixels / 10000);
  EXPECT_LE(flipped, pixels / 100000 + 2);
  EXPECT_LE(onEdges, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiledPicture,
    ::testing::Values(TileCase{"Plain2000InTilesOf512", 2000, 2000, 512, false, false, {}},
                      TileCase{"TurnedUnevenTiles", 1500, 1100, 384, false, false, {{37, -21}, {-5, 60}}},
                      TileCase{"QualityTurned", 560, 450, 200, true, false, {{20, 15}}},
                      TileCase{"GridOutlines", 700, 900, 300, false, true, {{-30, 8}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The transparent picture is the opaque one with the white taken out:
// where the opaque picture is fully covered the colours agree exactly, the
// background is alpha 0, and "quality" leaves partly covered edges.
TEST(TransparentPicture, CoverageMatchesTheOpaquePicture) {
  PictureRequest req;
  req.switches.quality = true;
  req.turns = {{15, 10}};
  std::string error;
  auto ctx = OffscreenContext::CreateForTiles(req.width, req.height, 256, &error);
  ASSERT_TRUE(ctx) << error;
  const RgbImage opaque = RenderPictureInTiles(*ctx, ResolvePicture(req));
  const RgbaImage clear = RenderTransparentPicture(*ctx, ResolvePicture(req));
  // The colour table of the request is the caller's: drawn again, opaque.
  const RgbImage again = RenderPictureInTiles(*ctx, ResolvePicture(req));
  EXPECT_EQ(again.rgb, opaque.rgb);
  ASSERT_EQ(clear.rgba.size(), opaque.rgb.size() / 3 * 4);
  long full = 0, none = 0, partial = 0, mismatched = 0;
  for (std::size_t p = 0; p < opaque.rgb.size() / 3; ++p) {
    const unsigned char* o = &opaque.rgb[3 * p];
    const unsigned char* t = &clear.rgba[4 * p];
    const bool white = o[0] == 255 && o[1] == 255 && o[2] == 255;
    if (t[3] == 0) {
      ++none;
      if (!white) ++mismatched;
    } else if (t[3] == 255) {
      ++full;
      if (o[0] != t[0] || o[1] != t[1] || o[2] != t[2]) ++mismatched;
    } else {
      ++partial;
      // Composited back over white, within the rounding of 8 bits.
      for (int k = 0; k < 3; ++k) {
        const double back = (t[k] * t[3] + 255.0 * (255 - t[3])) / 255.0;
        if (std::abs(back - o[k]) > 1.5) ++mismatched;
      }
    }
  }
  EXPECT_EQ(mismatched, 0);
  EXPECT_GT(full, 5000);
  EXPECT_GT(none, 50000);
  EXPECT_GT(partial, 200);
  EXPECT_EQ(clear.rgba[3], 0) << "top-left corner";
}

}  // namespace
