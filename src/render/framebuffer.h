#pragma once
// A framebuffer object of the GL context current when it is made: an 8-bit
// RGBA colour renderbuffer and, when asked for, a depth buffer with stencil.
// The frames a view keeps (kept_frame) and the enlarged frames it averages
// (smooth_frame) are both drawn into one.
#include "render/gl.h"

namespace torvisk {

struct Framebuffer {
  GLuint fbo = 0, colour = 0, depth = 0;
  int width = 0, height = 0;

  // Deletes the objects; the context they were made in must be current.
  void Free();
  // Makes it w x h (nothing to do when it is that already), leaving the
  // bindings as they were. False, with nothing kept, when the GL cannot.
  bool Make(int w, int h, bool withDepth);
};

}  // namespace torvisk
