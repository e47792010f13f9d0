#include "render/offscreen.h"

#include "base/signal_block.h"
#include "base/text_error.h"
#include "base/worker_processes.h"
#include "render/gl.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace torvisk {

namespace {

// One EGL display for the process, taken by every context and kept
// initialised once made (initialising and terminating it for every picture
// leaves some kilobytes behind each time, and costs the driver's start).
// Contexts may be made and dropped on several threads; the lock guards the
// display and the list of live contexts.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t gContextEnded = PTHREAD_COND_INITIALIZER;
EGLDisplay gDisplay = EGL_NO_DISPLAY;
struct Live {
  const void* context;
  pthread_t thread;
};
std::vector<Live> gLive;
// Raised in each forked child. A context made before the fork belongs to
// the parent: the child never touches it, and makes its own display.
unsigned gGeneration = 0;
// Why a child cannot draw at all (it was forked while contexts were in
// use, so the inherited driver may be in the middle of a draw); empty when
// it can.
std::string gChildRefusal;
// Set in the parent from the fork's preparation until the fork is made.
std::string gForkRefusal;

// How long a fork waits for the pictures other threads are drawing.
constexpr int kForkWaitSeconds = 5;

struct Hold {
  Hold() { pthread_mutex_lock(&gLock); }
  ~Hold() { pthread_mutex_unlock(&gLock); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

bool livesOnOtherThreads() {
  for (const Live& l : gLive)
    if (!pthread_equal(l.thread, pthread_self())) return true;
  return false;
}

// Before a fork: no child is forked in the middle of another thread's
// draw. The fork waits for those to end (a while at most), and an idle
// display is terminated so that the child starts its own, as the parent
// does again at its next picture (the driver's threads do not come along
// into the child, and it would wait for them for ever).
void beforeFork() {
  pthread_mutex_lock(&gLock);
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += kForkWaitSeconds;
  while (livesOnOtherThreads())
    if (pthread_cond_timedwait(&gContextEnded, &gLock, &until) == ETIMEDOUT) break;
  gForkRefusal.clear();
  if (!gLive.empty()) {
    gForkRefusal = livesOnOtherThreads()
                       ? "the process was forked while another thread was drawing a picture"
                       : "the process was forked while the forking thread held an offscreen context";
  } else if (gDisplay != EGL_NO_DISPLAY) {
    eglTerminate(gDisplay);
    gDisplay = EGL_NO_DISPLAY;
  }
}

void afterForkInParent() {
  gForkRefusal.clear();
  pthread_mutex_unlock(&gLock);
}

void afterForkInChild() {
  ++gGeneration;
  if (!gForkRefusal.empty() && gChildRefusal.empty())
    gChildRefusal = gForkRefusal + ": this process cannot draw (fork before or after a picture, not during one)";
  gForkRefusal.clear();
  gLive.clear();
  gDisplay = EGL_NO_DISPLAY;
  pthread_mutex_unlock(&gLock);
  pthread_cond_init(&gContextEnded, nullptr);
}

int taskCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// How many threads of the default stack size this process can start now,
// up to wanted: each is started and kept until all are, then they all end.
int threadsToBeHad(int wanted) {
  struct Gate {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t open = PTHREAD_COND_INITIALIZER;
    bool opened = false;
  } gate;
  const auto wait = [](void* arg) -> void* {
    auto* g = static_cast<Gate*>(arg);
    pthread_mutex_lock(&g->lock);
    while (!g->opened) pthread_cond_wait(&g->open, &g->lock);
    pthread_mutex_unlock(&g->lock);
    return nullptr;
  };
  const int before = taskCount();
  std::vector<pthread_t> started;
  {
    const SignalBlock block;  // the driver's threads take no signals either
    for (int i = 0; i < wanted; ++i) {
      pthread_t t;
      if (pthread_create(&t, nullptr, +wait, &gate) != 0) break;
      started.push_back(t);
    }
  }
  pthread_mutex_lock(&gate.lock);
  gate.opened = true;
  pthread_cond_broadcast(&gate.open);
  pthread_mutex_unlock(&gate.lock);
  for (const pthread_t t : started) pthread_join(t, nullptr);
  // A joined thread still counts against the limit until the kernel has
  // let it go, which is when it leaves the task list.
  for (int i = 0; i < 200 && before > 0 && taskCount() > before; ++i) {
    const timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
  return static_cast<int>(started.size());
}

// The address space this process may still take; -1 without a limit.
std::int64_t addressSpaceLeft() {
  rlimit r{};
  if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return -1;
  std::int64_t used = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long long kb = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmSize: %lld kB", &kb) == 1) used = kb * 1024;
    std::fclose(f);
  }
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(r.rlim_cur) - used);
}

// The room a draw keeps in the address space for the driver, whose
// allocations inside a draw are not allowed to fail: it then waits for
// ever for work it lost.
constexpr std::int64_t kDrawRoom = std::int64_t{192} << 20;

// What the driver takes of the address space as it starts, its threads
// aside (measured: about 440 MiB, most of it reserved by its compiler).
constexpr std::int64_t kDriverStart = std::int64_t{512} << 20;

// Pairs of driver threads (a rasteriser and a compute thread) that fit in
// a limited address space beside the driver and the room of a draw: each
// takes its stack and the 64 MiB the C library reserves for a thread's own
// heap.
int threadsInAddressSpace() {
  const std::int64_t left = addressSpaceLeft();
  if (left < 0) return 32;
  std::size_t stack = 8 << 20;
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }
  const std::int64_t pair = 2 * (static_cast<std::int64_t>(stack) + (std::int64_t{64} << 20));
  return static_cast<int>(std::clamp<std::int64_t>((left - kDriverStart - 2 * kDrawRoom) / pair, 0, 32));
}

// The driver starts its rasteriser threads (two a core, up to 32, and one
// more) as the display is initialised, and waits for ever for any that did
// not start. Where the limits on processes or memory do not allow them all
// (ulimit -u, -v), it is told to start as many as can be had, down to none
// (then it draws in the calling thread).
struct RasterThreads {
  std::optional<std::string> saved;  // LP_NUM_THREADS as it was
  bool changed = false;

  RasterThreads() {
    const char* asked = std::getenv("LP_NUM_THREADS");
    if (asked) saved = asked;
    const int cores = UsableCores();
    int want = cores > 1 ? std::min(cores, 32) : 0;
    if (asked) want = std::clamp(std::atoi(asked), 0, 32);
    int fit = std::min(want, threadsInAddressSpace());
    constexpr int kSpare = 2;  // for the threads the program itself starts
    const int needed = 2 * fit + 1 + kSpare;
    const int got = threadsToBeHad(needed);
    if (got < needed) fit = std::max(0, (got - 1 - kSpare) / 2);
    if (fit == want) return;
    setenv("LP_NUM_THREADS", std::to_string(fit).c_str(), 1);
    changed = true;
  }
  ~RasterThreads() {
    if (!changed) return;
    if (saved)
      setenv("LP_NUM_THREADS", saved->c_str(), 1);
    else
      unsetenv("LP_NUM_THREADS");
  }
};

// Called with the lock held.
EGLDisplay acquireDisplay(const void* context, std::string* error) {
  static const bool handlers = pthread_atfork(beforeFork, afterForkInParent, afterForkInChild) == 0;
  (void)handlers;
  if (!gChildRefusal.empty()) {
    if (error) *error = gChildRefusal;
    return EGL_NO_DISPLAY;
  }
  if (gDisplay == EGL_NO_DISPLAY) {
    EGLDisplay dpy = EGL_NO_DISPLAY;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY) {
      if (error) *error = "the surfaceless EGL platform is not available";
      return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    bool initialised = false;
    {
      const RasterThreads threads;
      initialised = eglInitialize(dpy, &major, &minor);
    }
    if (!initialised) {
      if (error) *error = addressSpaceLeft() >= 0 ? "eglInitialize failed within the limit on the address space"
                                                  : "eglInitialize failed";
      return EGL_NO_DISPLAY;
    }
    gDisplay = dpy;
  }
  gLive.push_back({context, pthread_self()});
  return gDisplay;
}

// Called with the lock held.
void releaseDisplay(const void* context) {
  for (std::size_t i = 0; i < gLive.size(); ++i)
    if (gLive[i].context == context) {
      gLive.erase(gLive.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  pthread_cond_broadcast(&gContextEnded);
}

}  // namespace

struct OffscreenContext::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  // A window-like context draws into a pixel buffer's own framebuffer
  // (framebuffer 0, its back buffer) instead of a framebuffer object.
  EGLSurface surface = EGL_NO_SURFACE;
  GLuint framebuffer = 0;
  GLuint colour = 0;
  GLuint depth = 0;
  int width = 0;
  int height = 0;
  unsigned generation = gGeneration;

  // In a forked child, a context of the parent's.
  bool Inherited() const { return generation != gGeneration; }

  ~Impl() {
    if (Inherited()) return;  // the parent's, left alone
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
        if (colour) glDeleteRenderbuffers(1, &colour);
        if (depth) glDeleteRenderbuffers(1, &depth);
      }
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display, context);
    }
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (display != EGL_NO_DISPLAY) {
      const Hold hold;
      releaseDisplay(this);
    }
  }

  bool Bind() const {
    if (Inherited()) return false;
    if (!eglMakeCurrent(display, surface, surface, context)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const GLenum buffer = surface != EGL_NO_SURFACE ? GL_BACK : GL_COLOR_ATTACHMENT0;
    glDrawBuffer(buffer);
    glReadBuffer(buffer);
    return true;
  }
};

namespace {

// The state of a context for pictures of width x height, or null with
// *error when that is not a picture's size.
std::unique_ptr<OffscreenContext::Impl> sizedImpl(int width, int height, std::string* error) {
  if (width < 1 || height < 1) {
    if (error) *error = "the picture size must be at least 1x1";
    return nullptr;
  }
  auto impl = std::make_unique<OffscreenContext::Impl>();
  impl->width = width;
  impl->height = height;
  return impl;
}

// The context alone, current, with no framebuffer yet.
bool makeContext(OffscreenContext::Impl& impl, std::string* error) {
  {
    const Hold hold;
    impl.display = acquireDisplay(&impl, error);
  }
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

// Needs impl's context current and its width and height set. After a failure the names stay in
// impl for its destructor to delete.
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
  // The error check also catches refused storage, such as a size above the driver's limit or a
  // lack of memory.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
    if (error) *error = "the offscreen framebuffer of this size cannot be made";
    return false;
  }
  impl.Bind();
  // A context first made current without a surface starts with an empty viewport, so it must be
  // set here.
  glViewport(0, 0, width, height);
  return true;
}

}  // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::Create(int width, int height, std::string* error) {
  auto impl = sizedImpl(width, height, error);
  if (!impl) return nullptr;
  if (!makeContext(*impl, error) || !makeFramebuffer(*impl, error)) return nullptr;
  return std::unique_ptr<OffscreenContext>(new OffscreenContext(std::move(impl)));
}

std::unique_ptr<OffscreenContext> OffscreenContext::CreateLikeWindow(int width, int height, std::string* error) {
  auto impl = sizedImpl(width, height, error);
  if (!impl) return nullptr;
  {
    const Hold hold;
    impl->display = acquireDisplay(impl.get(), error);
  }
  if (impl->display == EGL_NO_DISPLAY) return nullptr;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    if (error) *error = "EGL cannot bind desktop OpenGL";
    return nullptr;
  }
  const EGLint wishes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                           EGL_GREEN_SIZE,   8,               EGL_BLUE_SIZE,       8,              EGL_DEPTH_SIZE, 24,
                           EGL_STENCIL_SIZE, 8,               EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(impl->display, wishes, nullptr, 0, &count) || count < 1) {
    if (error) *error = "no pixel buffer of the window's format";
    return nullptr;
  }
  std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
  eglChooseConfig(impl->display, wishes, configs.data(), count, &count);
  // Exactly the window's format: no alpha, and sizes as asked, not larger.
  EGLConfig config = nullptr;
  for (EGLint i = 0; i < count && !config; ++i) {
    EGLint r = 0, g = 0, b = 0, a = 0, d = 0, st = 0;
    eglGetConfigAttrib(impl->display, configs[static_cast<std::size_t>(i)], EGL_RED_SIZE, &r);
    eglGetConfigAttrib(impl->display, configs[static_cast<std::size_t>(i)], EGL_GREEN_SIZE, &g);
    eglGetConfigAttrib(impl->display, configs[static_cast<std::size_t>(i)], EGL_BLUE_SIZE, &b);
    eglGetConfigAttrib(impl->display, configs[static_cast<std::size_t>(i)], EGL_ALPHA_SIZE, &a);
    eglGetConfigAttrib(impl->display, configs[static_cast<std::size_t>(i)], EGL_DEPTH_SIZE, &d);
    eglGetConfigAttrib(impl->display, configs[static_cast<std::size_t>(i)], EGL_STENCIL_SIZE, &st);
    if (r == 8 && g == 8 && b == 8 && a == 0 && d == 24 && st == 8) config = configs[static_cast<std::size_t>(i)];
  }
  if (!config) {
    if (error) *error = "no pixel buffer of the window's format";
    return nullptr;
  }
  const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  impl->surface = eglCreatePbufferSurface(impl->display, config, size);
  if (impl->surface == EGL_NO_SURFACE) {
    if (error) *error = "no pixel buffer of this size can be made";
    return nullptr;
  }
  const EGLint compat[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  impl->context = eglCreateContext(impl->display, config, EGL_NO_CONTEXT, compat);
  if (impl->context == EGL_NO_CONTEXT) impl->context = eglCreateContext(impl->display, config, EGL_NO_CONTEXT, nullptr);
  if (impl->context == EGL_NO_CONTEXT) {
    if (error) *error = "no desktop OpenGL context could be made";
    return nullptr;
  }
  if (!impl->Bind()) {
    if (error) *error = "the OpenGL context cannot be made current on its pixel buffer";
    return nullptr;
  }
  glViewport(0, 0, width, height);
  return std::unique_ptr<OffscreenContext>(new OffscreenContext(std::move(impl)));
}

// The driver's limits can be asked only with a context current, so the size is settled between the
// two building steps. A 5000x3000 picture with maxTile 4096 and driver limits of 16384 gets a
// 4096x3000 framebuffer.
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
  // Viewport limits are given per axis, so width and height are capped separately; an axis without
  // an answer keeps side.
  const int limitX = std::min(side, viewport[0] > 0 ? static_cast<int>(viewport[0]) : side);
  const int limitY = std::min(side, viewport[1] > 0 ? static_cast<int>(viewport[1]) : side);
  impl->width = std::min(pictureWidth, limitX);
  impl->height = std::min(pictureHeight, limitY);
  if (!makeFramebuffer(*impl, error)) return nullptr;
  return std::unique_ptr<OffscreenContext>(new OffscreenContext(std::move(impl)));
}

OffscreenContext::OffscreenContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
OffscreenContext::~OffscreenContext() = default;

// Drawing on after a failed switch would land in whatever context is current.
void OffscreenContext::MakeCurrent() {
  if (impl_->Inherited())
    throw TextError("OffscreenContext::MakeCurrent(): the context was made before the process was forked");
  if (!impl_->Bind()) throw TextError("OffscreenContext::MakeCurrent(): the context cannot be made current");
}
void ThrowIfNoRoomToDraw() {
  if (addressSpaceLeft() < 0) return;
  void* room = ::mmap(nullptr, kDrawRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) throw std::bad_alloc();
  ::munmap(room, kDrawRoom);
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
  // RGBA rows are multiples of 4 bytes, so this alignment adds no padding: 3 pixels take 12 bytes.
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
    // With h = 4, image row 0 comes from GL row 3. The size_t cast comes first so that the whole
    // product is computed in that type.
    const unsigned char* src = rgba.data() + static_cast<std::size_t>(h - 1 - y) * w * 4;
    unsigned char* dst = image.rgb.data() + static_cast<std::size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      // Alpha is dropped: pixel 2 moves from source bytes 8 to 10 into image bytes 6 to 8.
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
  }
  return image;
}

}  // namespace torvisk
