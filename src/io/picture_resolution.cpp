/*
 * Converts dpi to pixels per metre and slips a pHYs chunk into a PNG while it streams past. The
 * inserter counts the bytes passed across calls, so each PNG needs its own.
 */
#include "io/picture_resolution.h"

#include <algorithm>
#include <cmath>

namespace torvisk {

namespace {

std::uint32_t Crc32(const unsigned char* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, which applies the
    // polynomial without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

void PutBigEndian(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>((v >> shift) & 0xff));
}

}  // namespace

std::uint32_t PixelsPerMetre(int dpi) { return static_cast<std::uint32_t>(std::lround(dpi / 0.0254)); }

std::vector<unsigned char> PngResolutionChunk(int dpi) {
  std::vector<unsigned char> chunk;
  // The length counts the data only: two 4-byte numbers and the unit byte.
  PutBigEndian(chunk, 9);
  for (const char c : {'p', 'H', 'Y', 's'}) chunk.push_back(static_cast<unsigned char>(c));
  PutBigEndian(chunk, PixelsPerMetre(dpi));
  PutBigEndian(chunk, PixelsPerMetre(dpi));
  chunk.push_back(1);  // the unit is the metre
  // The CRC covers type and data but not the length, hence the skip of 4 bytes.
  PutBigEndian(chunk, Crc32(chunk.data() + 4, chunk.size() - 4));
  return chunk;
}

bool PngResolutionInserter::Write(const void* data, std::size_t size) {
  if (dpi_ <= 0 || passed_ >= kHeaderBytes) {
    passed_ += size;
    return sink_(context_, data, size);
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Pieces of 20 and 30 bytes: the second gives 13 to complete the header, then come the chunk and
  // the other 17.
  const std::size_t head = std::min(size, kHeaderBytes - passed_);
  if (!sink_(context_, bytes, head)) return false;
  passed_ += head;
  if (passed_ == kHeaderBytes) {
    const std::vector<unsigned char> chunk = PngResolutionChunk(dpi_);
    if (!sink_(context_, chunk.data(), chunk.size())) return false;
  }
  if (head == size) return true;
  passed_ += size - head;
  return sink_(context_, bytes + head, size - head);
}

}  // namespace torvisk
