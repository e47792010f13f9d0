#include "io/image_file.h"

#include "base/failure.h"
#include "base/file_name.h"
#include "base/quoted.h"
#include "io/file_output.h"
#include "io/picture_resolution.h"

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

namespace torvisk {

namespace {

// A 14-byte file header followed by a 40-byte info header: the pixels start at byte 54.
constexpr std::size_t kBmpHeaderSize = 14 + 40;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dpi, when none is asked for

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw Failure("Cannot save " + Quoted(path) + ": " + why);
}

// A picture of width x height pixels of channels bytes each in size bytes.
void checkImage(const std::string& path, int width, int height, std::size_t size, int channels) {
  if (width <= 0 || height <= 0) refuse(path, "the picture is empty");
  const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                               static_cast<std::size_t>(channels);
  if (size != expected) refuse(path, "the pixel data do not match the picture's size");
}

// Little-endian, as BMP wants: 300 is stored as 2C 01. The vector must already reach past the
// bytes written, since nothing is grown here.
void Put16(std::vector<unsigned char>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<unsigned char>(v & 0xff);
  out[at + 1] = static_cast<unsigned char>(v >> 8);
}

void Put32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

// Most significant byte first, as PNG wants: 300 becomes 00 00 01 2C.
void PutBig32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// A PNG streamed chunk by chunk into a file (or any taker of bytes): the
// picture is never held compressed or filtered whole. Each row gets the filter (none, sub or up)
// whose output has the smallest sum of magnitudes, and the rows are
// deflated at a fast level: the pixels are what any reader decodes, only
// the size of the file depends on these choices.
class PngStream {
 public:
  // dpi above 0 adds the resolution chunk (pHYs) after the header.
  using Sink = std::function<bool(const void* data, std::size_t size)>;
  PngStream(Sink sink, int width, int height, int channels, int dpi)
      : sink_(std::move(sink)), width_(width), height_(height), channels_(channels), dpi_(dpi) {}
  ~PngStream() {
    if (zOpen_) deflateEnd(&z_);
  }
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  // The signature, the header and the resolution.
  bool Begin() {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!sink_(signature, sizeof signature)) return false;
    unsigned char header[13];
    PutBig32(header, static_cast<std::uint32_t>(width_));
    PutBig32(header + 4, static_cast<std::uint32_t>(height_));
    header[8] = 8;                          // bits a channel
    header[9] = channels_ == 4 ? 6 : 2;     // RGBA or RGB
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, not interlaced
    if (!Chunk("IHDR", header, sizeof header)) return false;
    if (dpi_ > 0) {
      const std::vector<unsigned char> resolution = PngResolutionChunk(dpi_);
      if (!sink_(resolution.data(), resolution.size())) return false;
    }
    if (deflateInit2(&z_, kLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    zOpen_ = true;
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(channels_);
    previous_.assign(rowBytes, 0);
    filtered_.resize(rowBytes + 1);
    out_.resize(kIdatBytes);
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
    return true;
  }

  bool Chunk(const char* type, const unsigned char* data, std::size_t size) {
    unsigned char head[8];
    PutBig32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    unsigned char tail[4];
    PutBig32(tail, static_cast<std::uint32_t>(crc));
    return sink_(head, sizeof head) && (size == 0 || sink_(data, size)) && sink_(tail, sizeof tail);
  }

  // The rows top first, each width * channels bytes.
  bool Row(const unsigned char* row) {
    filterRow(row);
    // Kept after filtering and unfiltered, because the up filter subtracts the original bytes of
    // the row above.
    std::memcpy(previous_.data(), row, previous_.size());
    return feed(filtered_.data(), filtered_.size(), Z_NO_FLUSH);
  }

  // Finishing flushes what deflate still holds into the last IDAT; IEND must follow it.
  bool End() { return feed(nullptr, 0, Z_FINISH) && Chunk("IEND", nullptr, 0); }

 private:
  // Fast deflate: the pictures are mostly flat colour, which even the
  // quickest levels pack well.
  static constexpr int kLevel = 2;
  static constexpr std::size_t kIdatBytes = 1 << 16;

  // Reads a filtered byte as a signed difference and drops the sign: 3 counts 3, and 253, which
  // stands for -3, counts 3 too.
  static unsigned magnitude(unsigned char v) { return v < 128 ? v : 256u - v; }

  // The filter is chosen on every fourth pixel of the row, which picks as
  // well on these pictures at a quarter of the cost; the chosen one is then
  // applied to the whole row.
  void filterRow(const unsigned char* row) {
    const std::size_t n = previous_.size();
    const std::size_t bpp = static_cast<std::size_t>(channels_);
    const unsigned char* up = previous_.data();
    unsigned long none = 0, sub = 0, vertical = 0;
    // For RGB the sampled pixels start at bytes 0, 12, 24 and so on. In a flat row of value 200,
    // each sampled byte adds 56 to none, while sub gains only from the first pixel. If the row
    // above is the same, vertical stays 0 and up wins.
    for (std::size_t at = 0; at < n; at += 4 * bpp)
      for (std::size_t c = 0; c < bpp && at + c < n; ++c) {
        const std::size_t i = at + c;
        const unsigned char left = i >= bpp ? row[i - bpp] : 0;
        none += magnitude(row[i]);
        sub += magnitude(static_cast<unsigned char>(row[i] - left));
        vertical += magnitude(static_cast<unsigned char>(row[i] - up[i]));
      }
    unsigned char* out = filtered_.data() + 1;
    // Ties go to no filter first, then to sub.
    if (none <= sub && none <= vertical) {
      filtered_[0] = 0;
      std::memcpy(out, row, n);
    } else if (sub <= vertical) {
      filtered_[0] = 1;
      // The first pixel has no left neighbour, so its bytes are stored as they are.
      const std::size_t head = std::min(bpp, n);
      std::memcpy(out, row, head);
      // Differences wrap modulo 256, and the decoder's addition wraps back. Both operands come
      // from the unfiltered row.
      for (std::size_t i = head; i < n; ++i) out[i] = static_cast<unsigned char>(row[i] - row[i - bpp]);
    } else {
      filtered_[0] = 2;
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(row[i] - up[i]);
    }
  }

  // Hands one piece of input to deflate and writes an IDAT chunk whenever the output buffer fills.
  // Without Z_FINISH it returns once the input is used up, and output may stay buffered for the
  // next call.
  bool feed(const unsigned char* data, std::size_t size, int flush) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const int status = deflate(&z_, flush);
      if (status == Z_STREAM_ERROR) return false;
      // Chunks are full 64 KiB except the last. The second test writes that remainder, but no
      // empty chunk when the stream ended just as the buffer had been emptied.
      if (z_.avail_out == 0 || (status == Z_STREAM_END && z_.avail_out < out_.size())) {
        if (!Chunk("IDAT", out_.data(), out_.size() - z_.avail_out)) return false;
        z_.next_out = out_.data();
        z_.avail_out = static_cast<uInt>(out_.size());
      }
      if (status == Z_STREAM_END) return true;
      if (flush != Z_FINISH && z_.avail_in == 0 && z_.avail_out > 0) return true;
    }
  }

  Sink sink_;
  int width_, height_, channels_, dpi_;
  z_stream z_{};
  bool zOpen_ = false;
  std::vector<unsigned char> previous_, filtered_, out_;
};

// Rows of width * channels bytes, top first, as one PNG.
void WritePngRows(const std::string& path, int width, int height, int channels, const unsigned char* pixels,
                  int dpi) {
  if (width > std::numeric_limits<int>::max() / channels) refuse(path, "the picture is too large for a PNG file");
  OutputFile file;
  file.Open(path);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  {
    PngStream png([&file](const void* d, std::size_t n) { return file.Write(d, n); }, width, height, channels, dpi);
    bool ok = png.Begin();
    for (int y = 0; ok && y < height; ++y) ok = png.Row(pixels + static_cast<std::size_t>(y) * rowBytes);
    if (ok) ok = png.End();
    // A failed write is reported by Commit with its reason; anything else
    // is the encoder's.
    if (!ok && file.Write(nullptr, 0)) refuse(path, "the PNG could not be encoded");
  }
  file.Commit();
}

}  // namespace

std::vector<unsigned char> PngBytes(int width, int height, int channels, const unsigned char* pixels, int dpi) {
  std::vector<unsigned char> out;
  if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) ||
      width > std::numeric_limits<int>::max() / channels)
    return out;
  const auto put = [&out](const void* d, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(d);
    out.insert(out.end(), b, b + n);
    return true;
  };
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  PngStream png(put, width, height, channels, dpi);
  bool ok = png.Begin();
  for (int y = 0; ok && y < height; ++y) ok = png.Row(pixels + static_cast<std::size_t>(y) * rowBytes);
  if (!ok || !png.End()) out.clear();
  return out;
}

void ReplaceFileWith(const std::string& path, const std::vector<unsigned char>& bytes) {
  OutputFile file;
  file.Open(path);
  file.Write(bytes.data(), bytes.size());
  file.Commit();
}

void WriteBmp(const std::string& path, const RgbImage& image, int dpi) {
  checkImage(path, image.width, image.height, image.rgb.size(), 3);
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);
  const std::size_t rowSize = (width * 3 + 3) / 4 * 4;
  const std::size_t pixelBytes = rowSize * height;
  if (pixelBytes > std::numeric_limits<std::uint32_t>::max() - kBmpHeaderSize)
    refuse(path, "the picture is too large for a BMP file");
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
  file.Open(path);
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
  file.Commit();
}

void WritePng(const std::string& path, const RgbImage& image, int dpi) {
  checkImage(path, image.width, image.height, image.rgb.size(), 3);
  WritePngRows(path, image.width, image.height, 3, image.rgb.data(), dpi);
}

void WritePngRgba(const std::string& path, const RgbaImage& image, int dpi) {
  checkImage(path, image.width, image.height, image.rgba.size(), 4);
  WritePngRows(path, image.width, image.height, 4, image.rgba.data(), dpi);
}

void WriteImageFile(const std::string& path, const RgbImage& image, int dpi) {
  if (HasExtension(path, ".png"))
    WritePng(path, image, dpi);
  else
    WriteBmp(path, image, dpi);
}

}  // namespace torvisk
