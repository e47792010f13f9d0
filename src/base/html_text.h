#pragma once
// Text for a web page or an SVG file, in an element or an attribute's value.
#include <string>

namespace torvisk {

// & < > " as HTML and XML write them; every other character as it is.
inline std::string HtmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace torvisk
