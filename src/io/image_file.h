#pragma once
// Pictures as files. Each file is written whole or not at all: the data go
// to a temporary file in the same folder, which is then renamed over the
// target, so a failure never leaves a half picture in place of a good one.
// A picture that cannot be written raises Failure (base/failure.h) with one
// line naming the file and the reason.
#include "base/failure.h"
#include "base/image.h"

#include <string>
#include <vector>

namespace torvisk {

// dpi > 0 is written as the picture's resolution (io/picture_resolution.h):
// a BMP has 72 dpi without it, a PNG no resolution at all.
// 24-bit uncompressed Windows BMP, bottom-up rows padded to 4 bytes.
void WriteBmp(const std::string& path, const RgbImage& image, int dpi = 0);
void WritePng(const std::string& path, const RgbImage& image, int dpi = 0);
// 8-bit RGBA PNG.
void WritePngRgba(const std::string& path, const RgbaImage& image, int dpi = 0);
// PNG for a name with the extension ".png" (base/file_name.h), BMP otherwise.
void WriteImageFile(const std::string& path, const RgbImage& image, int dpi = 0);
// The bytes of the PNG file WritePng (channels 3) or WritePngRgba (4)
// writes of width x height pixels, rows top first; empty when the encoder
// fails or the sizes are not a picture's.
std::vector<unsigned char> PngBytes(int width, int height, int channels, const unsigned char* pixels, int dpi = 0);
// Writes any file whole or not at all, by the same temporary-file rename:
// every file the program writes goes through it.
void ReplaceFileWith(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace torvisk
