#pragma once
// The resolution a picture file carries, so that a page layout program
// places it at its print size: pixels per metre in a BMP header, a pHYs
// chunk in a PNG.
#include "base/failure.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvisk {

// Resolutions a picture may be given, in dots (pixels) per inch.
inline constexpr int kMinDpi = 1;
inline constexpr int kMaxDpi = 100000;
inline constexpr ValueLimit kDpiLimit{kMinDpi, kMaxDpi, false, false, true};

// dpi / 0.0254, rounded: 72 dpi is 2835, 600 dpi is 23622.
std::uint32_t PixelsPerMetre(int dpi);

// The 21 bytes of a PNG pHYs chunk: PixelsPerMetre(dpi) on both axes, unit
// metre, with its CRC.
std::vector<unsigned char> PngResolutionChunk(int dpi);

// Passes a PNG on as it is written, in pieces of any size, adding the pHYs
// chunk right after the header chunk (the signature and IHDR, always the
// first 33 bytes). With dpi 0 it passes the bytes on unchanged.
class PngResolutionInserter {
 public:
  using Sink = bool (*)(void* context, const void* data, std::size_t size);
  PngResolutionInserter(int dpi, Sink sink, void* context) : dpi_(dpi), sink_(sink), context_(context) {}
  bool Write(const void* data, std::size_t size);

 private:
  static constexpr std::size_t kHeaderBytes = 33;
  int dpi_;
  Sink sink_;
  void* context_;
  std::size_t passed_ = 0;
};

}  // namespace torvisk
