/*
 * Routes warning texts through one process-wide handler pointer, which starts as the stderr writer
 * and is never null, since passing null restores that writer.
 */
#include "render/blad.h"

#include <cstdio>

namespace torvisk {

namespace {

void WriteToStderr(const char* text) {
  std::fprintf(stderr, "BLAD: %s\n", text);
  std::fflush(stderr);
}

BladHandler currentHandler = WriteToStderr;

}  // namespace

void ShowBlad(const char* text) { currentHandler(text); }

BladHandler SetBladHandler(BladHandler handler) {
  BladHandler previous = currentHandler;
  currentHandler = handler ? handler : WriteToStderr;
  return previous;
}

}  // namespace torvisk
