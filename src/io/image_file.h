#pragma once
// Pictures as files. Each file is written whole or not at all: the data go
// to a temporary file in the same folder, which is then renamed over the
// target, so a failure never leaves a half picture in place of a good one.
#include "base/image.h"

#include <string>
#include <vector>

namespace torvisk {

// 24-bit uncompressed Windows BMP, bottom-up rows padded to 4 bytes.
bool WriteBmp(const std::string& path, const RgbImage& image, std::string* error);
bool WritePng(const std::string& path, const RgbImage& image, std::string* error);
// 8-bit RGBA PNG.
bool WritePngRgba(const std::string& path, const RgbaImage& image, std::string* error);
// PNG for a name with the extension ".png" (base/file_name.h), BMP otherwise.
bool WriteImageFile(const std::string& path, const RgbImage& image, std::string* error);
// Writes any file whole or not at all, by the same temporary-file rename:
// every file the program writes goes through it.
bool ReplaceFileWith(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error);

}  // namespace torvisk
