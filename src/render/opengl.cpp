#include "render/opengl.h"

#include "base/text_error.h"
#include "model/view_rotation.h"
#include "render/blad.h"
#include "render/gl.h"
#include "render/lighting.h"

#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <type_traits>
#include <utility>
#include <vector>

// For XESetCloseDisplay: a per-connection cache must hear of the close. Last,
// as it defines min and max.
#include <X11/Xlibint.h>

namespace torvisk {

#undef min
#undef max

// The header names GLX's types without including GLX.
static_assert(std::is_same_v<GlxContextHandle, GLXContext>);
static_assert(std::is_same_v<::__GLXFBConfigRec*, GLXFBConfig>);

namespace {

Display* usedDisplay = nullptr;

// Catches the X protocol errors of the calls made while it lives, so a bad
// window or a refused binding becomes a failed step instead of Xlib's
// default handler ending the process. Errors of other connections go on to
// the handler that was installed before.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display)
      : display_(display), outerDisplay_(trapDisplay), outerFailed_(failedRequests) {
    XSync(display_, False);  // errors of earlier requests belong to the previous handler
    if (depth++ == 0) previous = XSetErrorHandler(Record);
    trapDisplay = display_;
    failedRequests.reset();
  }
  ~XErrorTrap() {
    XSync(display_, False);
    trapDisplay = outerDisplay_;
    failedRequests |= outerFailed_;
    if (--depth == 0) XSetErrorHandler(previous);
  }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits for the server's answer to everything sent so far.
  bool Failed() {
    XSync(display_, False);
    return failedRequests.any();
  }
  // Only errors of requests with this major opcode.
  bool Failed(int requestCode) {
    XSync(display_, False);
    return requestCode > 0 && requestCode < 256 && failedRequests.test(static_cast<std::size_t>(requestCode));
  }

 private:
  static int Record(Display* display, XErrorEvent* event) {
    if (display == trapDisplay) {
      failedRequests.set(event->request_code);
      return 0;
    }
    return previous ? previous(display, event) : 0;
  }

  static inline int depth = 0;
  static inline Display* trapDisplay = nullptr;
  static inline std::bitset<256> failedRequests;
  static inline XErrorHandler previous = nullptr;

  Display* display_;
  Display* outerDisplay_;
  std::bitset<256> outerFailed_;
};

// A busy server can refuse a new local connection for a moment (EAGAIN).
Display* OpenOwnDisplay() {
  for (int attempt = 0;; ++attempt) {
    errno = 0;
    if (Display* display = XOpenDisplay(nullptr)) return display;
    if (errno != EAGAIN || attempt == 9) return nullptr;
    usleep(2000);
  }
}

int GlxMajorOpcode(Display* display) {
  int major = 0, firstEvent = 0, firstError = 0;
  return XQueryExtension(display, "GLX", &major, &firstEvent, &firstError) ? major : 0;
}

// The wishes for the framebuffer, best first: double buffer, RGBA, depth,
// stencil and accumulation, then fewer extras as far as the server has them.
std::vector<GLXFBConfig> MatchingConfigs(Display* display) {
  static const int kCommon[] = {GLX_X_RENDERABLE, True,          GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                                GLX_RENDER_TYPE,  GLX_RGBA_BIT,  GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
                                GLX_DOUBLEBUFFER, True};
  static const std::vector<std::vector<int>> kWishes = {
      {GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8,
       GLX_ACCUM_RED_SIZE, 8, GLX_ACCUM_GREEN_SIZE, 8, GLX_ACCUM_BLUE_SIZE, 8},
      {GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8},
      {GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24},
      {GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16},
      {GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DEPTH_SIZE, 1},
  };
  std::vector<GLXFBConfig> result;
  if (!display) return result;
  XErrorTrap trap(display);
  const int screen = DefaultScreen(display);
  const int screenDepth = DefaultDepth(display, screen);
  for (const std::vector<int>& wish : kWishes) {
    std::vector<int> attributes(std::begin(kCommon), std::end(kCommon));
    attributes.insert(attributes.end(), wish.begin(), wish.end());
    attributes.push_back(None);
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes.data(), &count);
    if (!configs) continue;
    // The server's order, but visuals of the screen's own depth first: a
    // window of that depth needs nothing special from its parent.
    std::vector<GLXFBConfig> others;
    for (int i = 0; i < count; ++i) {
      XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
      if (!visual) continue;
      (visual->depth == screenDepth ? result : others).push_back(configs[i]);
      XFree(visual);
    }
    XFree(configs);
    result.insert(result.end(), others.begin(), others.end());
    if (!result.empty()) break;
  }
  if (trap.Failed()) result.clear();
  return result;
}

std::vector<std::pair<Display*, XVisualInfo*>>& VisualCache() {
  static std::vector<std::pair<Display*, XVisualInfo*>> cache;
  return cache;
}

// Xlib calls this as the connection closes: a new connection may come back at
// the same address, and must not find this one's visual.
int ForgetDisplay(Display* display, XExtCodes*) {
  auto& cache = VisualCache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->first == display) {
      if (it->second) XFree(it->second);
      cache.erase(it);
      break;
    }
  }
  return 0;
}

}  // namespace

OPENGL::OPENGL() : Initialized(0), hWnd(0), hRC(nullptr), hDC(nullptr) {}

OPENGL::~OPENGL() {
  if (Initialized == 1) this->Usun();
}

void OPENGL::UseDisplay(Display* display) { usedDisplay = display; }

XVisualInfo* OPENGL::ChooseVisual(Display* display) {
  if (!display) return nullptr;
  for (const auto& entry : VisualCache()) {
    if (entry.first == display) return entry.second;
  }
  XVisualInfo* visual = nullptr;
  const std::vector<GLXFBConfig> configs = MatchingConfigs(display);
  if (!configs.empty()) visual = glXGetVisualFromFBConfig(display, configs.front());
  if (XExtCodes* codes = XAddExtension(display)) XESetCloseDisplay(display, codes->extension, ForgetDisplay);
  VisualCache().emplace_back(display, visual);
  return visual;
}

void OPENGL::Inicjuj(Window window) {
  if (Initialized == 1) this->Usun();
  if (window == 0) throw TextError("OPENGL::Inicjuj(HWND): Brak podanego uchwytu");
  hWnd = window;

  // The display connection: the toolkit's, or one of our own, and only for
  // a window the server knows.
  Display* display = usedDisplay;
  bool owned = false;
  if (!display) {
    display = OpenOwnDisplay();
    owned = display != nullptr;
  }
  if (display) {
    bool known = false;
    {
      XErrorTrap trap(display);
      XWindowAttributes attributes;
      known = XGetWindowAttributes(display, window, &attributes) != 0;
      if (trap.Failed()) known = false;
    }
    if (!known) {
      if (owned) XCloseDisplay(display);
      display = nullptr;
      owned = false;
    }
  }
  hDC = display;
  ownsDisplay_ = owned;
  if (!hDC) ShowBlad("Nie mozna utworzyc kontekstu urzadzenia");

  CreateContext();
  Initialized = 1;
}

void OPENGL::CreateContext() {
  // Choosing the FBConfig.
  const std::vector<GLXFBConfig> configs = MatchingConfigs(hDC);
  config_ = configs.empty() ? nullptr : configs.front();
  if (!config_) ShowBlad("Nie mozna znalezc pasujacego formatu piksela");

  // Fitting the FBConfig to the window: X fixed the window's visual when the
  // window was made, so the FBConfig must be one of that visual.
  bool configFits = false;
  if (hDC && config_) {
    XErrorTrap trap(hDC);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(hDC, hWnd, &attributes) && !trap.Failed() && attributes.visual) {
      const VisualID wanted = XVisualIDFromVisual(attributes.visual);
      for (GLXFBConfig config : configs) {
        XVisualInfo* visual = glXGetVisualFromFBConfig(hDC, config);
        const bool same = visual && visual->visualid == wanted;
        if (visual) XFree(visual);
        if (same) {
          config_ = config;
          configFits = true;
          break;
        }
      }
      if (!configFits) {
        XVisualInfo* visual = glXGetVisualFromFBConfig(hDC, config_);
        configFits = visual && visual->depth == attributes.depth && visual->c_class == attributes.visual->c_class;
        if (visual) XFree(visual);
      }
    }
  }
  if (!configFits) ShowBlad("Nie mozna ustawic formatu pikseli");

  hRC = nullptr;
  if (hDC && config_) {
    XErrorTrap trap(hDC);
    hRC = glXCreateNewContext(hDC, config_, GLX_RGBA_TYPE, nullptr, True);
    if (trap.Failed() && hRC) {
      glXDestroyContext(hDC, hRC);
      hRC = nullptr;
    }
  }
  if (!hRC) {
    ShowBlad("Nie mozna utworzyc kontekstu renderowania");
    return;
  }

  bool current = false;
  {
    XErrorTrap trap(hDC);
    current = glXMakeCurrent(hDC, hWnd, hRC);
    if (trap.Failed()) current = false;
  }
  if (!current) ShowBlad("Nie mozna uaktywnic kontekstu renderowania");
}

int OPENGL::SwapBuffers() {
  if (Initialized == 0) throw TextError("OPENGL::SwapBuffers(): Proba zzucania obrazu na niezainic. objekt");
  if (!hDC || !hWnd || !hRC) return 0;
  XErrorTrap trap(hDC);
  glXSwapBuffers(hDC, hWnd);
  return trap.Failed() ? 0 : 1;
}

void OPENGL::Usun() {
  if (Initialized != 1) return;
  if (!hDC || !hRC || !hWnd) ShowBlad("OPENGL::Usun(): blad nr 1");

  bool released = false;
  if (hDC) {
    XErrorTrap trap(hDC);
    released = glXMakeCurrent(hDC, None, nullptr);
    if (trap.Failed()) released = false;
  }
  if (!released) ShowBlad("Zwolnienie RC i DC nie powiodlo sie");

  bool deleted = false;
  if (hDC && hRC) {
    // Only a refusal of the GLX request counts: Mesa's clean-up of a window
    // that never took the context can send core requests that fail after the
    // context itself is gone.
    const int glx = GlxMajorOpcode(hDC);
    XErrorTrap trap(hDC);
    glXDestroyContext(hDC, hRC);
    deleted = !trap.Failed(glx);
  }
  if (!deleted) ShowBlad("Zwolnienie kontekstu renderowania nie powiodlo sie");

  if (!hDC || !hWnd) ShowBlad("Usunal wskaznik do hdc lub uchwytu");

  // Giving the display connection back: one of our own is closed; the
  // toolkit's stays open. The handle keeps its value, as the others do.
  bool givenBack = false;
  if (hDC && hWnd) {
    if (ownsDisplay_) {
      XCloseDisplay(hDC);
      ownsDisplay_ = false;
    }
    givenBack = true;
  }
  if (!givenBack) ShowBlad("Zwolnienie kontekstu urzadzenia nie powiodlo sie");

  config_ = nullptr;
  Initialized = 0;
}

void OPENGL::SetupLighting() { torvisk::SetupLighting(); }

double* OPENGL::RotateView(double viewMatrix[16], int dx, int dy) {
  TurnViewMatrix(viewMatrix, dx, dy);
  return viewMatrix;
}

}  // namespace torvisk
