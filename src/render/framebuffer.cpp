/*
 * Builds and deletes the GL objects of a drawing target. Make keeps a matching set and otherwise
 * calls Free and builds anew; a failed build ends in Free too, so afterwards the struct holds
 * either a complete framebuffer or zeros.
 */
#include "render/framebuffer.h"

namespace torvisk {

void Framebuffer::Free() {
  if (fbo) glDeleteFramebuffers(1, &fbo);
  if (colour) glDeleteRenderbuffers(1, &colour);
  if (depth) glDeleteRenderbuffers(1, &depth);
  // Zeroed names make a second Free harmless and keep Make from taking the deleted set for a
  // match.
  fbo = colour = depth = 0;
  width = height = 0;
}

bool Framebuffer::Make(int w, int h, bool withDepth) {
  // A 640x480 target with depth, asked for again without it, is rebuilt: depth != 0 is true,
  // withDepth false.
  if (fbo && w == width && h == height && (depth != 0) == withDepth) return true;
  Free();
  GLint prevRb = 0, prevDraw = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &prevRb);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  if (withDepth) {
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  }
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  if (withDepth) glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  const bool ok = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Restored before the result is tested, so that both exits leave the caller's bindings in place.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(prevDraw));
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(prevRb));
  if (!ok || glGetError() != GL_NO_ERROR) {
    Free();
    return false;
  }
  width = w;
  height = h;
  return true;
}

}  // namespace torvisk
