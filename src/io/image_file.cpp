#include "io/image_file.h"

#include "base/quoted.h"
#include "io/file_output.h"
#include "io/picture_resolution.h"

// The writer's own code is not held to our warning set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace torvisk {

namespace {

constexpr std::size_t kBmpHeaderSize = 14 + 40;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dpi, when none is asked for

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

bool CheckImage(const std::string& path, const RgbImage& image, std::string* error) {
  if (image.width <= 0 || image.height <= 0) {
    SetError(error, "Cannot save " + Quoted(path) + ": the picture is empty");
    return false;
  }
  const std::size_t expected = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
  if (image.rgb.size() != expected) {
    SetError(error, "Cannot save " + Quoted(path) + ": the pixel data do not match the picture's size");
    return false;
  }
  return true;
}

void Put16(std::vector<unsigned char>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<unsigned char>(v & 0xff);
  out[at + 1] = static_cast<unsigned char>(v >> 8);
}

void Put32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

bool PutToFile(void* file, const void* data, std::size_t size) {
  return static_cast<OutputFile*>(file)->Write(data, size);
}

// The encoder hands over its whole output at once; it goes straight to the
// file, with the resolution chunk added when one is asked for.
void WriteBytes(void* context, void* data, int size) {
  static_cast<PngResolutionInserter*>(context)->Write(data, static_cast<std::size_t>(size));
}

bool EndsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  const std::string tail = path.substr(path.size() - 4);
  return tail[0] == '.' && (tail[1] == 'p' || tail[1] == 'P') && (tail[2] == 'n' || tail[2] == 'N') &&
         (tail[3] == 'g' || tail[3] == 'G');
}

}  // namespace

bool ReplaceFileWith(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error) {
  OutputFile file;
  if (!file.Open(path, error)) return false;
  file.Write(bytes.data(), bytes.size());
  return file.Commit(error);
}

bool WriteBmp(const std::string& path, const RgbImage& image, std::string* error, int dpi) {
  if (!CheckImage(path, image, error)) return false;
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);
  const std::size_t rowSize = (width * 3 + 3) / 4 * 4;
  const std::size_t pixelBytes = rowSize * height;
  if (pixelBytes > std::numeric_limits<std::uint32_t>::max() - kBmpHeaderSize) {
    SetError(error, "Cannot save " + Quoted(path) + ": the picture is too large for a BMP file");
    return false;
  }
  std::vector<unsigned char> out(kBmpHeaderSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<std::uint32_t>(kBmpHeaderSize + pixelBytes));
  Put32(out, 10, static_cast<std::uint32_t>(kBmpHeaderSize));
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<std::uint32_t>(image.width));
  Put32(out, 22, static_cast<std::uint32_t>(image.height));  // positive: bottom-up
  Put16(out, 26, 1);
  Put16(out, 28, 24);
  Put32(out, 30, 0);  // uncompressed
  Put32(out, 34, static_cast<std::uint32_t>(pixelBytes));
  const std::uint32_t perMetre = dpi > 0 ? PixelsPerMetre(dpi) : kPixelsPerMetre;
  Put32(out, 38, perMetre);
  Put32(out, 42, perMetre);
  // Row by row into the file, so the picture is never held twice.
  OutputFile file;
  if (!file.Open(path, error)) return false;
  file.Write(out.data(), out.size());
  std::vector<unsigned char> line(rowSize, 0);
  for (std::size_t row = 0; row < height; ++row) {
    const unsigned char* src = image.rgb.data() + (height - 1 - row) * width * 3;
    unsigned char* dst = line.data();
    for (std::size_t x = 0; x < width; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
    if (!file.Write(line.data(), line.size())) break;
  }
  return file.Commit(error);
}

bool WritePng(const std::string& path, const RgbImage& image, std::string* error, int dpi) {
  if (!CheckImage(path, image, error)) return false;
  if (image.width > std::numeric_limits<int>::max() / 3) {
    SetError(error, "Cannot save " + Quoted(path) + ": the picture is too large for a PNG file");
    return false;
  }
  OutputFile file;
  if (!file.Open(path, error)) return false;
  PngResolutionInserter png(dpi, PutToFile, &file);
  if (!stbi_write_png_to_func(WriteBytes, &png, image.width, image.height, 3, image.rgb.data(), image.width * 3)) {
    SetError(error, "Cannot save " + Quoted(path) + ": the PNG could not be encoded");
    return false;
  }
  return file.Commit(error);
}

bool WritePngRgba(const std::string& path, const RgbaImage& image, std::string* error, int dpi) {
  if (image.width <= 0 || image.height <= 0) {
    SetError(error, "Cannot save " + Quoted(path) + ": the picture is empty");
    return false;
  }
  if (image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    SetError(error, "Cannot save " + Quoted(path) + ": the pixel data do not match the picture's size");
    return false;
  }
  if (image.width > std::numeric_limits<int>::max() / 4) {
    SetError(error, "Cannot save " + Quoted(path) + ": the picture is too large for a PNG file");
    return false;
  }
  OutputFile file;
  if (!file.Open(path, error)) return false;
  PngResolutionInserter png(dpi, PutToFile, &file);
  if (!stbi_write_png_to_func(WriteBytes, &png, image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    SetError(error, "Cannot save " + Quoted(path) + ": the PNG could not be encoded");
    return false;
  }
  return file.Commit(error);
}

bool WriteImageFile(const std::string& path, const RgbImage& image, std::string* error, int dpi) {
  return EndsWithPng(path) ? WritePng(path, image, error, dpi) : WriteBmp(path, image, error, dpi);
}

}  // namespace torvisk
