/*
 * Copies a window's back buffer into a colour renderbuffer and back again by framebuffer blits.
 * Keep fills the copy and records its size; Show gives it back only in the same GLX context. Both
 * go through blit, which rebinds the caller's framebuffers afterwards. Keep clears kept_ before
 * anything else, so a failed attempt leaves Show nothing to draw.
 */
#include "render/kept_frame.h"

#include "render/framebuffer.h"
#include "render/gl.h"

namespace torvisk {

struct KeptFrame::Gpu {
  GLXContext context = nullptr;
  Framebuffer frame;  // colour only
  bool failed = false;

  void Free() { frame.Free(); }
  bool Make(int w, int h) { return frame.Make(w, h, false); }
};

namespace {

// A blit of the lower-left w x h pixels, exact: same size, no filtering,
// with no scissor or colour mask in the way.
void blit(GLuint from, GLenum fromBuffer, GLuint to, GLenum toBuffer, int w, int h) {
  GLint prevRead = 0, prevDraw = 0, prevReadBuffer = 0, prevDrawBuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw);
  glGetIntegerv(GL_READ_BUFFER, &prevReadBuffer);
  glGetIntegerv(GL_DRAW_BUFFER, &prevDrawBuffer);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glReadBuffer(fromBuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  glDrawBuffer(toBuffer);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glPopAttrib();
  // The choice of read or draw buffer belongs to the bound framebuffer, so each framebuffer is
  // bound again before its buffer is set back.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead));
  glReadBuffer(static_cast<GLenum>(prevReadBuffer));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(prevDraw));
  glDrawBuffer(static_cast<GLenum>(prevDrawBuffer));
}

}  // namespace

KeptFrame::KeptFrame() = default;

KeptFrame::~KeptFrame() {
  if (gpu_ && gpu_->context == glXGetCurrentContext()) gpu_->Free();
}

bool KeptFrame::Keep(int width, int height) {
  kept_ = false;
  const GLXContext here = glXGetCurrentContext();
  if (!here || width < 1 || height < 1) return false;
  // Dropping the Gpu makes no GL calls, since Framebuffer deletes only through Free; the old names
  // could stand for other objects in this context.
  if (gpu_ && gpu_->context != here) gpu_.reset();  // its objects went with their context
  if (!gpu_) {
    gpu_ = std::make_unique<Gpu>();
    gpu_->context = here;
  }
  // One failure holds for every later size in this context; only a change of context brings a new
  // Gpu and another try.
  if (gpu_->failed) return false;
  if (!gpu_->Make(width, height)) {
    gpu_->failed = true;
    return false;
  }
  blit(0, GL_BACK, gpu_->frame.fbo, GL_COLOR_ATTACHMENT0, width, height);
  kept_ = glGetError() == GL_NO_ERROR;
  width_ = width;
  height_ = height;
  return kept_;
}

bool KeptFrame::Show(int width, int height) {
  // The size must match exactly: with 800x600 kept, asking for 800x601 returns false.
  if (!kept_ || !gpu_ || gpu_->context != glXGetCurrentContext() || width != width_ || height != height_) return false;
  blit(gpu_->frame.fbo, GL_COLOR_ATTACHMENT0, 0, GL_BACK, width, height);
  return glGetError() == GL_NO_ERROR;
}

}  // namespace torvisk
