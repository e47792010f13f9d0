#pragma once
// Anti-aliasing in screen space: a picture drawn n times larger in each
// direction, each n x n block of its pixels averaged into one pixel of the
// picture, rounded once (halves up). The large picture comes tile by tile,
// in any order and from any process: each tile's pixels are summed over the
// blocks it touches where it was drawn (SumBlocks), and the sums of all
// tiles added up here (ScreenAverage). A sum of integers does not depend on
// its order, so the picture is the same however the tiles were shared out;
// a block cut by the edge of a tile is summed from both sides. No GL.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace torvisk {

// The sums of one tile over the picture's pixels it reaches: columns x0 to
// x0 + width - 1 and rows y0 to y0 + height - 1, four channels a pixel, row
// by row. A block of n x n pixels of 8 bits sums to at most 64 * 255.
struct BlockSums {
  int x0 = 0, y0 = 0, width = 0, height = 0;
  std::vector<std::uint16_t> sum;
};

// The tile of the large picture whose top-left pixel is (left, top), tw x th
// pixels of RGBA, top row first, rowBytes apart.
BlockSums SumBlocks(int n, int left, int top, int tw, int th, const unsigned char* rgba, std::size_t rowBytes);

class ScreenAverage {
 public:
  // A picture of width x height pixels drawn n times larger, in tiles of
  // tileW x tileH large pixels from its top-left corner (the last ones in
  // each row and column cut short). row(y, rgba) gets each row of the
  // picture, width RGBA pixels, once all the tiles that cover it are in.
  ScreenAverage(int width, int height, int n, int tileW, int tileH,
                std::function<void(int y, const unsigned char* rgba)> row);
  // Raises TextError for sums that are not of a tile of the picture, or of
  // one added twice.
  void Add(int x0, int y0, int width, int height, const std::uint16_t* sum);
  void Add(const BlockSums& s) { Add(s.x0, s.y0, s.width, s.height, s.sum.data()); }
  // Whether every row has been handed on.
  bool Complete() const { return finished_ == height_; }

 private:
  struct Row {
    int parts = 0;  // tiles added
    std::vector<std::uint16_t> sum;
  };
  // The tiles that reach row y.
  int PartsOf(int y) const;

  int width_, height_, n_, tileW_, tileH_, across_;
  int finished_ = 0;
  std::function<void(int, const unsigned char*)> row_;
  std::map<int, Row> rows_;
  std::vector<unsigned char> out_;
};

}  // namespace torvisk
