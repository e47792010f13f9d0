#pragma once
// What a file's name says about its format: its extension, compared without
// regard to case.
#include <string_view>

namespace torvisk {

// True when the last component of path ends in extension (given in lower
// case with its dot, ".png") in any case, with at least one character before
// it: "a.PNG" has ".png", ".png" alone and "dir/.png" (hidden files) do not.
bool HasExtension(std::string_view path, std::string_view extension);

}  // namespace torvisk
