#include "render/offscreen.h"

#include "base/text_error.h"
#include "render/gl.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace torvisk {

namespace {

// One EGL display for the process, initialised while any context lives;
// contexts may be made and dropped on several threads.
std::mutex gDisplayLock;
EGLDisplay gDisplay = EGL_NO_DISPLAY;
int gDisplayUsers = 0;

EGLDisplay acquireDisplay(std::string* error) {
  const std::lock_guard<std::mutex> hold(gDisplayLock);
  if (gDisplayUsers > 0) {
    ++gDisplayUsers;
    return gDisplay;
  }
  EGLDisplay dpy = EGL_NO_DISPLAY;
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay) dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY) {
    if (error) *error = "the surfaceless EGL platform is not available";
    return EGL_NO_DISPLAY;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(dpy, &major, &minor)) {
    if (error) *error = "eglInitialize failed";
    return EGL_NO_DISPLAY;
  }
  gDisplay = dpy;
  gDisplayUsers = 1;
  return dpy;
}

void releaseDisplay() {
  const std::lock_guard<std::mutex> hold(gDisplayLock);
  if (gDisplayUsers > 0 && --gDisplayUsers == 0) {
    eglTerminate(gDisplay);
    gDisplay = EGL_NO_DISPLAY;
  }
}

}  // namespace

struct OffscreenContext::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint framebuffer = 0;
  GLuint colour = 0;
  GLuint depth = 0;
  int width = 0;
  int height = 0;

  ~Impl() {
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
        if (colour) glDeleteRenderbuffers(1, &colour);
        if (depth) glDeleteRenderbuffers(1, &depth);
      }
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display, context);
    }
    if (display != EGL_NO_DISPLAY) releaseDisplay();
  }

  bool Bind() const {
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return true;
  }
};

namespace {

// The context alone, current, with no framebuffer yet.
bool makeContext(OffscreenContext::Impl& impl, std::string* error) {
  impl.display = acquireDisplay(error);
  if (impl.display == EGL_NO_DISPLAY) return false;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    if (error) *error = "EGL cannot bind desktop OpenGL";
    return false;
  }
  // No surface is ever made, so any config of desktop OpenGL will do; with
  // none at all, a context without a config is asked for.
  const EGLint configWishes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint found = 0;
  if (!eglChooseConfig(impl.display, configWishes, &config, 1, &found) || found < 1) config = nullptr;
  // The scene uses the fixed-function pipeline: a compatibility profile.
  const EGLint compat[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  impl.context = eglCreateContext(impl.display, config, EGL_NO_CONTEXT, compat);
  if (impl.context == EGL_NO_CONTEXT) impl.context = eglCreateContext(impl.display, config, EGL_NO_CONTEXT, nullptr);
  if (impl.context == EGL_NO_CONTEXT) {
    if (error) *error = "no desktop OpenGL context could be made";
    return false;
  }
  if (!eglMakeCurrent(impl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl.context)) {
    // Also refused while a context of another window-system API (a window's
    // GLX context) is current on this thread.
    if (error) *error = "the OpenGL context cannot be made current without a surface";
    return false;
  }
  return true;
}

bool makeFramebuffer(OffscreenContext::Impl& impl, std::string* error) {
  const int width = impl.width, height = impl.height;
  glGenFramebuffers(1, &impl.framebuffer);
  glGenRenderbuffers(1, &impl.colour);
  glGenRenderbuffers(1, &impl.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, impl.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, impl.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, impl.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, impl.colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, impl.depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
    if (error) *error = "the offscreen framebuffer of this size cannot be made";
    return false;
  }
  impl.Bind();
  glViewport(0, 0, width, height);
  return true;
}

}  // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::Create(int width, int height, std::string* error) {
  if (width < 1 || height < 1) {
    if (error) *error = "the picture size must be at least 1x1";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->width = width;
  impl->height = height;
  if (!makeContext(*impl, error) || !makeFramebuffer(*impl, error)) return nullptr;
  return std::unique_ptr<OffscreenContext>(new OffscreenContext(std::move(impl)));
}

std::unique_ptr<OffscreenContext> OffscreenContext::CreateForTiles(int pictureWidth, int pictureHeight, int maxTile,
                                                                   std::string* error) {
  if (pictureWidth < 1 || pictureHeight < 1 || maxTile < 1) {
    if (error) *error = "the picture size must be at least 1x1";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  if (!makeContext(*impl, error)) return nullptr;
  GLint renderbuffer = 0;
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  int side = maxTile;
  // A driver that answers nothing gets the smallest limit GL promises.
  side = std::min(side, renderbuffer > 0 ? static_cast<int>(renderbuffer) : 1024);
  const int limitX = std::min(side, viewport[0] > 0 ? static_cast<int>(viewport[0]) : side);
  const int limitY = std::min(side, viewport[1] > 0 ? static_cast<int>(viewport[1]) : side);
  impl->width = std::min(pictureWidth, limitX);
  impl->height = std::min(pictureHeight, limitY);
  if (!makeFramebuffer(*impl, error)) return nullptr;
  return std::unique_ptr<OffscreenContext>(new OffscreenContext(std::move(impl)));
}

OffscreenContext::OffscreenContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OffscreenContext::~OffscreenContext() = default;

// Drawing on after a failed switch would land in whatever context is current.
void OffscreenContext::MakeCurrent() {
  if (!impl_->Bind()) throw TextError("OffscreenContext::MakeCurrent(): the context cannot be made current");
}
int OffscreenContext::Width() const { return impl_->width; }
int OffscreenContext::Height() const { return impl_->height; }

void OffscreenContext::ReadRgba(int width, int height, unsigned char* dst, std::size_t rowBytes, int bottom) const {
  if (!impl_->Bind()) throw TextError("OffscreenContext::ReadRgba(): the context cannot be made current");
  if (width < 1 || height < 1 || bottom < 0 || width > impl_->width || height > impl_->height - bottom)
    throw TextError("OffscreenContext::ReadRgba(): the area lies outside the framebuffer");
  const std::size_t rowSize = static_cast<std::size_t>(width) * 4;
  std::vector<unsigned char> rgba(rowSize * static_cast<std::size_t>(height));
  glFinish();
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(0, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPopClientAttrib();
  // GL's rows run bottom up; the caller's top down.
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + static_cast<std::size_t>(y) * rowBytes, rgba.data() + static_cast<std::size_t>(height - 1 - y) * rowSize,
                rowSize);
}

RgbImage OffscreenContext::ReadPixels() const {
  if (!impl_->Bind()) throw TextError("OffscreenContext::ReadPixels(): the context cannot be made current");
  const int w = impl_->width, h = impl_->height;
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  glFinish();
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPopClientAttrib();
  RgbImage image;
  image.width = w;
  image.height = h;
  image.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  // GL's rows run bottom up; the image's top down.
  for (int y = 0; y < h; ++y) {
    const unsigned char* src = rgba.data() + static_cast<std::size_t>(h - 1 - y) * w * 4;
    unsigned char* dst = image.rgb.data() + static_cast<std::size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
  }
  return image;
}

}  // namespace torvisk
