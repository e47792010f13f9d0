/*
 * Compares the path's tail with the extension, lowering only ASCII letters of the path, so the
 * extension must already be lower case.
 */
#include "base/file_name.h"

namespace torvisk {

bool HasExtension(std::string_view path, std::string_view extension) {
  // Also keeps at - 1 below from wrapping under zero.
  if (path.size() <= extension.size()) return false;
  const std::size_t at = path.size() - extension.size();
  if (path[at - 1] == '/') return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = path[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace torvisk
