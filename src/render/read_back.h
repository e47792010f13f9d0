#pragma once
// Reading a window's frame from its own OpenGL context, never from the
// screen, so a window or dialog lying over the view never ends up in it.
#include "base/image.h"

namespace torvisk {

// The pixels of the current context's back buffer, width x height from the
// lower-left corner, top row first; an empty image for a size below 1x1.
// The pack alignment and read buffer are left as they were.
RgbImage ReadBackBuffer(int width, int height);

}  // namespace torvisk
