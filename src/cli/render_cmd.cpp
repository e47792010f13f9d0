// torvisk render (placeholder until the offscreen renderer lands).
#include "cli/commands.h"

#include <cstdio>

int CmdRender(const Args&) {
  std::fprintf(stderr, "torvisk render: not available in this build\n");
  return 1;
}
