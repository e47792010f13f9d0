/*
 * Sums the pixels of an enlarged picture's tiles block by block and turns the sums into averaged
 * rows. SumBlocks works on one tile alone; Add merges its sums into the rows it reaches, counts
 * the tiles per row and, at the number PartsOf gives, divides the row and hands it to the
 * callback. Rows begun but not complete wait in rows_.
 */
#include "render/screen_average.h"

#include "base/text_error.h"

#include <algorithm>

namespace torvisk {

BlockSums SumBlocks(int n, int left, int top, int tw, int th, const unsigned char* rgba, std::size_t rowBytes) {
  BlockSums s;
  if (n < 1 || tw < 1 || th < 1) return s;
  // With n = 4, a tile at left = 6 and 5 wide reaches blocks 1 and 2: columns 6 and 7 go to the
  // first, 8 to 10 to the second.
  s.x0 = left / n;
  s.y0 = top / n;
  s.width = (left + tw - 1) / n - s.x0 + 1;
  s.height = (top + th - 1) / n - s.y0 + 1;
  s.sum.assign(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 4, 0);
  // The tile's columns, block by block: the first block may begin before
  // the tile, the last end after it.
  const int firstEnd = std::min(tw, n - left % n);
  for (int y = 0; y < th; ++y) {
    const unsigned char* p = rgba + static_cast<std::size_t>(y) * rowBytes;
    std::uint16_t* out =
        s.sum.data() + static_cast<std::size_t>((top + y) / n - s.y0) * static_cast<std::size_t>(s.width) * 4;
    for (int x = 0, end = firstEnd; x < tw; end = std::min(tw, end + n), out += 4) {
      unsigned r = 0, g = 0, b = 0, a = 0;
      for (; x < end; ++x) {
        r += p[4 * x];
        g += p[4 * x + 1];
        b += p[4 * x + 2];
        a += p[4 * x + 3];
      }
      out[0] = static_cast<std::uint16_t>(out[0] + r);
      out[1] = static_cast<std::uint16_t>(out[1] + g);
      out[2] = static_cast<std::uint16_t>(out[2] + b);
      out[3] = static_cast<std::uint16_t>(out[3] + a);
    }
  }
  return s;
}

ScreenAverage::ScreenAverage(int width, int height, int n, int tileW, int tileH,
                             std::function<void(int y, const unsigned char* rgba)> row)
    : width_(width),
      height_(height),
      n_(n),
      tileW_(std::max(tileW, 1)),
      tileH_(std::max(tileH, 1)),
      across_((width * n + tileW_ - 1) / tileW_),
      row_(std::move(row)),
      out_(static_cast<std::size_t>(std::max(width, 0)) * 4) {}

// Row 2 at n = 4 covers large rows 8 to 11; tiles 10 high split them between tile rows 0 and 1, so
// the row waits for 2 * across_ tiles.
int ScreenAverage::PartsOf(int y) const {
  const int first = y * n_ / tileH_, last = (y * n_ + n_ - 1) / tileH_;
  return (last - first + 1) * across_;
}

void ScreenAverage::Add(int x0, int y0, int width, int height, const std::uint16_t* sum) {
  if (x0 < 0 || y0 < 0 || width < 1 || height < 1 || x0 + width > width_ || y0 + height > height_)
    throw TextError("ScreenAverage: a tile that is not of the picture");
  const std::size_t w = static_cast<std::size_t>(width_);
  for (int y = y0; y < y0 + height; ++y) {
    Row& r = rows_[y];
    if (r.sum.empty()) r.sum.assign(w * 4, 0);
    if (++r.parts > PartsOf(y)) throw TextError("ScreenAverage: a tile added twice");
    const std::uint16_t* from = sum + static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(width) * 4;
    std::uint16_t* to = r.sum.data() + static_cast<std::size_t>(x0) * 4;
    for (std::size_t k = 0; k < static_cast<std::size_t>(width) * 4; ++k) to[k] = static_cast<std::uint16_t>(to[k] + from[k]);
    if (r.parts < PartsOf(y)) continue;
    // The rounded average of the n * n pixels: (2 sum + n^2) / (2 n^2).
    const unsigned cells = static_cast<unsigned>(n_ * n_);
    // With n = 4, a sum of 8 gives (16 + 16) / 32 = 1, and 7 gives 30 / 32 = 0.
    for (std::size_t k = 0; k < w * 4; ++k)
      out_[k] = static_cast<unsigned char>((2u * r.sum[k] + cells) / (2u * cells));
    // Ends the life of r, whose average is in out_ by now. The callback must use or copy out_
    // before it returns, as the next finished row overwrites it.
    rows_.erase(y);
    ++finished_;
    row_(y, out_.data());
  }
}

}  // namespace torvisk
