#pragma once
// Pictures as plain values: 8-bit colour rows, top row first. The renderer
// makes them, the picture files write them.
#include <vector>

namespace torvisk {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // top row first, 3 bytes a pixel
};

// A picture with coverage: alpha 0 where nothing was drawn.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;  // top row first, 4 bytes a pixel, not premultiplied
};

}  // namespace torvisk
