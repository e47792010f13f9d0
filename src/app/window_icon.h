#pragma once
// The program's icon, drawn by the program: two strands, one green and one
// orange, wound about a vertical axis, on a transparent ground.
#include <string>
#include <vector>

namespace torvisk {

struct RgbaIcon {
  int size = 0;
  std::vector<unsigned char> rgba;  // size*size pixels, top row first
};

RgbaIcon DrawWindowIcon(int size);

}  // namespace torvisk
