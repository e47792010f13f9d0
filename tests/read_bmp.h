/*
 * Loads a whole BMP into memory, validates its headers and converts the pixels to an RgbImage with
 * packed RGB rows, top row first. The checks build on each other: length and signature before any
 * field is read, then the format, then the dimensions and the extent of the pixel data, so the
 * copy loop needs no bounds tests. A failure returns false through one error setter, and the
 * output image is assigned only after the full conversion.
 */
#pragma once
// Reading a 24-bit uncompressed BMP back, for tests that check the pictures
// the program wrote. Top-down files are read too.
#include "io/image_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace torvisk;

namespace read_bmp_detail {

// File header plus the smallest accepted info header. The fixed-offset fields end at byte 33, so a
// file this long covers them all.
constexpr std::size_t kHeaderSize = 14 + 40;

inline void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

inline std::string reason(const std::string& what, const std::string& path, int err) {
  return what + " \"" + path + "\": " + std::strerror(err);
}

inline std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened before its shift, since a high byte of 128 or more shifted by 24 would not
// fit a signed int.
inline std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace read_bmp_detail

// False with a message in *error when the file cannot be read or is not one.
inline bool ReadBmp(const std::string& path, RgbImage* image, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    read_bmp_detail::setError(error, read_bmp_detail::reason("Cannot open", path, errno));
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      read_bmp_detail::setError(error, read_bmp_detail::reason("Cannot read", path, err));
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);

  const auto notBmp = [&](const char* why) {
    read_bmp_detail::setError(error, "\"" + path + "\" is not a 24-bit uncompressed BMP: " + why);
    return false;
  };
  if (bytes.size() < read_bmp_detail::kHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') return notBmp("no BMP header");
  const std::uint32_t offset = read_bmp_detail::get32(&bytes[10]);
  const std::uint32_t infoSize = read_bmp_detail::get32(&bytes[14]);
  const std::int32_t width = static_cast<std::int32_t>(read_bmp_detail::get32(&bytes[18]));
  const std::int32_t rawHeight = static_cast<std::int32_t>(read_bmp_detail::get32(&bytes[22]));
  if (infoSize < 40) return notBmp("unknown info header");
  if (read_bmp_detail::get16(&bytes[26]) != 1 || read_bmp_detail::get16(&bytes[28]) != 24) return notBmp("not 24 bits a pixel");
  if (read_bmp_detail::get32(&bytes[30]) != 0) return notBmp("compressed");
  // The smallest int32 is refused because negating it below would overflow.
  if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min()) {
    return notBmp("bad size");
  }
  const bool topDown = rawHeight < 0;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(topDown ? -rawHeight : rawHeight);
  // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16.
  const std::size_t rowSize = (w * 3 + 3) / 4 * 4;
  // The offset test comes first so the subtraction cannot wrap, and dividing avoids an overflow in
  // h * rowSize.
  if (offset > bytes.size() || h > (bytes.size() - offset) / rowSize) return notBmp("truncated pixel data");

  RgbImage result;
  result.width = width;
  result.height = static_cast<int>(h);
  result.rgb.resize(w * h * 3);
  for (std::size_t row = 0; row < h; ++row) {
    // Bottom-up files store the last row first: with h = 3, row 0 comes from file row 2.
    const std::size_t fileRow = topDown ? row : h - 1 - row;
    const unsigned char* src = bytes.data() + offset + fileRow * rowSize;
    unsigned char* dst = result.rgb.data() + row * w * 3;
    for (std::size_t x = 0; x < w; ++x) {
      // The file stores blue, green, red, so the outer two bytes swap places.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  *image = std::move(result);
  return true;
}
