#include "io/image_file.h"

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

namespace {

constexpr std::size_t kBmpHeaderSize = 14 + 40;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dpi

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string Reason(const std::string& what, const std::string& path, int err) {
  return what + " \"" + path + "\": " + std::strerror(err);
}

bool CheckImage(const std::string& path, const RgbImage& image, std::string* error) {
  if (image.width <= 0 || image.height <= 0) {
    SetError(error, "Cannot save \"" + path + "\": the picture is empty");
    return false;
  }
  const std::size_t expected = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
  if (image.rgb.size() != expected) {
    SetError(error, "Cannot save \"" + path + "\": the pixel data do not match the picture's size");
    return false;
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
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

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

bool EndsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  const std::string tail = path.substr(path.size() - 4);
  return tail[0] == '.' && (tail[1] == 'p' || tail[1] == 'P') && (tail[2] == 'n' || tail[2] == 'N') &&
         (tail[3] == 'g' || tail[3] == 'G');
}

}  // namespace

// Writes the bytes to a temporary file beside the target and renames it over
// the target, so the target is either the old file or the whole new one.
bool ReplaceFileWith(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error) {
  std::string temp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0 && errno == ENAMETOOLONG) {
    // A name near the length limit leaves no room for the suffix.
    const std::size_t slash = path.rfind('/');
    temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".tmp-XXXXXX";
    fd = ::mkstemp(temp.data());
  }
  if (fd < 0) {
    SetError(error, Reason("Cannot create a file for", path, errno));
    return false;
  }
  // mkstemp makes the file private; a picture gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int failedErrno = 0;
  const char* step = nullptr;
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    failedErrno = errno;
    step = "Cannot set the permissions of";
  } else if (!WriteAll(fd, bytes.data(), bytes.size())) {
    failedErrno = errno;
    step = "Cannot write";
  } else if (::fsync(fd) != 0) {
    failedErrno = errno;
    step = "Cannot write";
  }
  if (::close(fd) != 0 && !step) {
    failedErrno = errno;
    step = "Cannot write";
  }
  if (!step && ::rename(temp.c_str(), path.c_str()) != 0) {
    failedErrno = errno;
    step = "Cannot replace";
  }
  if (step) {
    ::unlink(temp.c_str());
    SetError(error, Reason(step, path, failedErrno));
    return false;
  }
  return true;
}

bool WriteBmp(const std::string& path, const RgbImage& image, std::string* error) {
  if (!CheckImage(path, image, error)) return false;
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);
  const std::size_t rowSize = (width * 3 + 3) / 4 * 4;
  const std::size_t pixelBytes = rowSize * height;
  if (pixelBytes > std::numeric_limits<std::uint32_t>::max() - kBmpHeaderSize) {
    SetError(error, "Cannot save \"" + path + "\": the picture is too large for a BMP file");
    return false;
  }
  std::vector<unsigned char> out(kBmpHeaderSize + pixelBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<std::uint32_t>(out.size()));
  Put32(out, 10, static_cast<std::uint32_t>(kBmpHeaderSize));
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<std::uint32_t>(image.width));
  Put32(out, 22, static_cast<std::uint32_t>(image.height));  // positive: bottom-up
  Put16(out, 26, 1);
  Put16(out, 28, 24);
  Put32(out, 30, 0);  // uncompressed
  Put32(out, 34, static_cast<std::uint32_t>(pixelBytes));
  Put32(out, 38, kPixelsPerMetre);
  Put32(out, 42, kPixelsPerMetre);
  for (std::size_t row = 0; row < height; ++row) {
    const unsigned char* src = image.rgb.data() + (height - 1 - row) * width * 3;
    unsigned char* dst = out.data() + kBmpHeaderSize + row * rowSize;
    for (std::size_t x = 0; x < width; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return ReplaceFileWith(path, out, error);
}

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  if (!CheckImage(path, image, error)) return false;
  if (image.width > std::numeric_limits<int>::max() / 3) {
    SetError(error, "Cannot save \"" + path + "\": the picture is too large for a PNG file");
    return false;
  }
  std::vector<unsigned char> out;
  if (!stbi_write_png_to_func(AppendBytes, &out, image.width, image.height, 3, image.rgb.data(), image.width * 3)) {
    SetError(error, "Cannot save \"" + path + "\": the PNG could not be encoded");
    return false;
  }
  return ReplaceFileWith(path, out, error);
}

bool WritePngRgba(const std::string& path, const RgbaImage& image, std::string* error) {
  if (image.width <= 0 || image.height <= 0) {
    SetError(error, "Cannot save \"" + path + "\": the picture is empty");
    return false;
  }
  if (image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    SetError(error, "Cannot save \"" + path + "\": the pixel data do not match the picture's size");
    return false;
  }
  if (image.width > std::numeric_limits<int>::max() / 4) {
    SetError(error, "Cannot save \"" + path + "\": the picture is too large for a PNG file");
    return false;
  }
  std::vector<unsigned char> out;
  if (!stbi_write_png_to_func(AppendBytes, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    SetError(error, "Cannot save \"" + path + "\": the PNG could not be encoded");
    return false;
  }
  return ReplaceFileWith(path, out, error);
}

bool WriteImageFile(const std::string& path, const RgbImage& image, std::string* error) {
  return EndsWithPng(path) ? WritePng(path, image, error) : WriteBmp(path, image, error);
}
