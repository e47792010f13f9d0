/*
 * Turns command-line text into numbers, picture sizes and hide switches, refusing text that does
 * not match as a whole.
 */
#include "cli/cli_args.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

std::optional<double> ArgToDouble(const std::string& text) {
  if (text.empty() || text.size() > 4096) return std::nullopt;
  // Keeps out what strtod would take by itself: leading blanks, "inf", "nan" and hexadecimal.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // "1e" passes the character filter but strtod stops after the 1, so end falls short and it is
  // refused.
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<long long> ArgToInteger(const std::string& text) {
  // Eighteen characters hold a value below 10^18, so strtoll cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  return std::strtoll(text.c_str(), nullptr, 10);
}

bool ParsePictureSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const auto w = ArgToInteger(text.substr(0, x));
  // A second x ends up here: "640x480x2" leaves "480x2", which is refused.
  const auto h = ArgToInteger(text.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > kMaxPictureSide || *h > kMaxPictureSide) return false;
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return true;
}

bool ParseHideList(const std::string& text, SceneSwitches& sw) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    // For "tip,line" the comma is at 3, so the next item starts at 4. An empty item is refused.
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (item == "helix2")
      sw.hideHelix2 = true;
    else if (item == "tip")
      sw.hideTip = true;
    else if (item == "line")
      sw.hideLine = true;
    else
      return false;
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}
