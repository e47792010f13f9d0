/*
 * Copies a name byte by byte between double quotes, turning quotes, backslashes and control bytes
 * into escapes.
 */
#include "base/quoted.h"

namespace torvisk {

std::string Quoted(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : name) {
    // Unsigned, so bytes from 0x80 up are not taken for control bytes and pass through unchanged.
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b == 0x7f) {
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace torvisk
