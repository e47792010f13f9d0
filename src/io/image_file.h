#pragma once
// Pictures as files. Each file is written whole or not at all: the data go
// to a temporary file in the same folder, which is then renamed over the
// target, so a failure never leaves a half picture in place of a good one.
#include <string>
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

// dpi > 0 is written as the picture's resolution (io/picture_resolution.h):
// a BMP has 72 dpi without it, a PNG no resolution at all.
// 24-bit uncompressed Windows BMP, bottom-up rows padded to 4 bytes.
bool WriteBmp(const std::string& path, const RgbImage& image, std::string* error, int dpi = 0);
bool WritePng(const std::string& path, const RgbImage& image, std::string* error, int dpi = 0);
// 8-bit RGBA PNG.
bool WritePngRgba(const std::string& path, const RgbaImage& image, std::string* error, int dpi = 0);
// PNG for a name ending in ".png" (any case), BMP otherwise.
bool WriteImageFile(const std::string& path, const RgbImage& image, std::string* error, int dpi = 0);
// Writes any file whole or not at all, by the same temporary-file rename:
// every file the program writes goes through it.
bool ReplaceFileWith(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error);

}  // namespace torvisk
