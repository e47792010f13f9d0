// torvisk series (placeholder until picture export lands).
#include "cli/commands.h"

#include <cstdio>

int CmdSeries(const Args&) {
  std::fprintf(stderr, "torvisk series: not available in this build\n");
  return 1;
}
