// The GLX binding against a real X server (Xvfb in CI).
// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "base/text_error.h"
#include "render/blad.h"
#include "render/opengl.h"
#include "model/view_rotation.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

// A busy server can refuse a new local connection for a moment (EAGAIN).
Display* OpenTestDisplay() {
  // Twenty tries with 5 ms after each failure, so about 100 ms of waiting before giving up with
  // null.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    usleep(5000);
  }
  return nullptr;
}

// Kept outside the fixture because Record is a free function. It outlives a test, so SetUp empties
// it.
std::vector<std::string> boxes;
void Record(const char* text) { boxes.emplace_back(text); }

using Boxes = std::vector<std::string>;

// Counts the releases reached through the virtual table.
class CountingGl : public OPENGL {
 public:
  // Forwards to the base so the real release still happens. A call made from inside Inicjuj is
  // counted only if it dispatches virtually.
  void Usun() override {
    ++releases;
    OPENGL::Usun();
  }
  int releases = 0;
};

// Gives each test its own connection, registered with OPENGL, a handler that records message texts
// instead of the previous one, and one window made with the chosen visual.
class GlxBinding : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp with display still null, which is what TearDown tests for.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    display = OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "cannot open DISPLAY";
    OPENGL::UseDisplay(display);
    previousHandler = SetBladHandler(Record);
    boxes.clear();
    window = MakeWindow(OPENGL::ChooseVisual(display));
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp. A null display means the handler was
    // never replaced, so there is nothing to restore.
    if (!display) return;
    SetBladHandler(previousHandler);
    // Unregistered before the connection closes, so OPENGL is not left with a dead pointer for the
    // next test.
    OPENGL::UseDisplay(nullptr);
    for (Window w : windows) XDestroyWindow(display, w);
    for (Colormap c : colormaps) XFreeColormap(display, c);
    XCloseDisplay(display);
  }

  // Returns 0 when there is no visual. Otherwise the window and its colormap are listed, and
  // TearDown frees them.
  Window MakeWindow(XVisualInfo* visual) {
    EXPECT_NE(visual, nullptr);
    if (!visual) return 0;
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes attributes{};
    // The visual may differ from the root's, and X then rejects a window that inherits its
    // parent's colormap or border, so both are given explicitly.
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    attributes.border_pixel = 0;
    const Window w = XCreateWindow(display, root, 0, 0, 64, 48, 0, visual->depth, InputOutput, visual->visual,
                                   CWColormap | CWBorderPixel, &attributes);
    // Makes the server create the window now. A binding over a second connection could otherwise
    // name it before it exists.
    XSync(display, False);
    colormaps.push_back(attributes.colormap);
    windows.push_back(w);
    return w;
  }

  Display* display = nullptr;
  Window window = 0;
  std::vector<Window> windows;
  std::vector<Colormap> colormaps;
  BladHandler previousHandler = nullptr;
};

// X resource ids keep their top three bits clear, so the server cannot have given out this one.
constexpr Window kBadWindow = 0x7fffffff;

// The inner block ends before the last check, so the explicit Usun and the destructor must both
// stay quiet on an object that was never bound.
TEST_F(GlxBinding, FreshObjectRaisesOnSwapAndReleasesNothing) {
  {
    OPENGL gl;
    EXPECT_EQ(gl.Initialized, 0);
    EXPECT_EQ(gl.hWnd, 0u);
    EXPECT_EQ(gl.hRC, nullptr);
    EXPECT_EQ(gl.hDC, nullptr);
    try {
      gl.SwapBuffers();
      ADD_FAILURE() << "no error raised";
    } catch (const TextError& e) {
      EXPECT_STREQ(e.what(), "OPENGL::SwapBuffers(): Proba zzucania obrazu na niezainic. objekt");
    }
    gl.Usun();
  }
  EXPECT_EQ(boxes, Boxes{});
}

TEST_F(GlxBinding, BindsMakesCurrentPresentsAndReleases) {
  OPENGL gl;
  gl.Inicjuj(window);
  EXPECT_EQ(boxes, Boxes{});
  EXPECT_EQ(gl.Initialized, 1);
  EXPECT_EQ(gl.hWnd, window);
  EXPECT_EQ(gl.hDC, display);
  ASSERT_NE(gl.hRC, nullptr);
  EXPECT_EQ(glXGetCurrentContext(), gl.hRC);
  ASSERT_NE(glGetString(GL_VERSION), nullptr);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(gl.SwapBuffers(), 1);

  // Kept to compare the pointer value after the release, not to use the context again.
  const GLXContext context = gl.hRC;
  gl.Usun();
  EXPECT_EQ(boxes, Boxes{});
  EXPECT_EQ(gl.Initialized, 0);
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  // The handles keep their last values.
  EXPECT_EQ(gl.hWnd, window);
  EXPECT_EQ(gl.hDC, display);
  EXPECT_EQ(gl.hRC, context);

  gl.Usun();  // a second release does nothing
  EXPECT_EQ(boxes, Boxes{});
  EXPECT_THROW(gl.SwapBuffers(), TextError);
}

// Window ids are valid across the whole server, so a window created on the fixture's connection
// can be bound through the one OPENGL opens itself.
TEST_F(GlxBinding, OwnConnectionWhenTheToolkitGaveNone) {
  OPENGL::UseDisplay(nullptr);
  {
    OPENGL gl;
    gl.Inicjuj(window);
    EXPECT_EQ(boxes, Boxes{});
    ASSERT_NE(gl.hDC, nullptr);
    EXPECT_NE(gl.hDC, display);
    EXPECT_EQ(glXGetCurrentContext(), gl.hRC);
    EXPECT_EQ(gl.SwapBuffers(), 1);
  }  // the destructor releases the binding and closes the connection
  EXPECT_EQ(boxes, Boxes{});
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
}

// Inicjuj releases only when something is bound: the count is 0 after the first call and 1 after
// the second. It is read before the explicit Usun, which would raise it again.
TEST_F(GlxBinding, SecondInicjujReleasesTheFirstThroughTheVirtualTable) {
  const Window second = MakeWindow(OPENGL::ChooseVisual(display));
  CountingGl gl;
  gl.Inicjuj(window);
  EXPECT_EQ(gl.releases, 0);
  gl.Inicjuj(second);
  EXPECT_EQ(gl.releases, 1);
  EXPECT_EQ(boxes, Boxes{});
  EXPECT_EQ(gl.hWnd, second);
  EXPECT_EQ(glXGetCurrentContext(), gl.hRC);
  EXPECT_EQ(glXGetCurrentDrawable(), second);
  gl.Usun();
  EXPECT_EQ(boxes, Boxes{});
}

// The old binding is released before the null handle raises. The exception therefore leaves the
// object unbound, with hWnd still naming the earlier window.
TEST_F(GlxBinding, NullHandleWhileBoundReleasesThenRaises) {
  CountingGl gl;
  gl.Inicjuj(window);
  try {
    gl.Inicjuj(0);
    ADD_FAILURE() << "no error raised";
  } catch (const TextError& e) {
    EXPECT_STREQ(e.what(), "OPENGL::Inicjuj(HWND): Brak podanego uchwytu");
  }
  EXPECT_EQ(gl.releases, 1);
  EXPECT_EQ(gl.Initialized, 0);
  EXPECT_EQ(gl.hWnd, window);
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  EXPECT_EQ(boxes, Boxes{});
}

// A failed bind reports through boxes, not an exception, and still sets Initialized to 1. The
// following Usun therefore runs its release steps and reports on the null handles too.
TEST_F(GlxBinding, BadWindowShowsTheFourBoxesAndStaysBound) {
  for (Display* toolkit : {display, static_cast<Display*>(nullptr)}) {
    SCOPED_TRACE(toolkit ? "toolkit's connection" : "own connection");
    OPENGL::UseDisplay(toolkit);
    boxes.clear();
    OPENGL gl;
    gl.Inicjuj(kBadWindow);
    EXPECT_EQ(boxes, (Boxes{"Nie mozna utworzyc kontekstu urzadzenia", "Nie mozna znalezc pasujacego formatu piksela",
                            "Nie mozna ustawic formatu pikseli", "Nie mozna utworzyc kontekstu renderowania"}));
    EXPECT_EQ(gl.Initialized, 1);
    EXPECT_EQ(gl.hDC, nullptr);
    EXPECT_EQ(gl.hRC, nullptr);
    // An object marked as initialized returns 0 here, where an unbound one would throw.
    EXPECT_EQ(gl.SwapBuffers(), 0);

    boxes.clear();
    gl.Usun();
    EXPECT_EQ(boxes, (Boxes{"OPENGL::Usun(): blad nr 1", "Zwolnienie RC i DC nie powiodlo sie",
                            "Zwolnienie kontekstu renderowania nie powiodlo sie", "Usunal wskaznik do hdc lub uchwytu",
                            "Zwolnienie kontekstu urzadzenia nie powiodlo sie"}));
    EXPECT_EQ(gl.Initialized, 0);
    EXPECT_EQ(gl.hWnd, kBadWindow);

    // A good binding afterwards replaces the old handles.
    OPENGL::UseDisplay(display);
    boxes.clear();
    // Usun has set Initialized back to 0, so this call has nothing to release first and must add
    // no boxes.
    gl.Inicjuj(window);
    EXPECT_EQ(boxes, Boxes{});
    EXPECT_EQ(gl.hWnd, window);
    EXPECT_NE(gl.hRC, nullptr);
  }
  // The toolkit's connection survived the trapped errors.
  XSync(display, False);
}

// Unlike an unknown id, this window exists, so just two steps fail and the later release is quiet.
TEST_F(GlxBinding, WindowWithoutAUsableVisualFailsTheFormatAndTheBinding) {
  // An input-only window has no pixels at all: the format cannot be set and
  // the server refuses to make the context current on it.
  const Window inputOnly = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, InputOnly,
                                         CopyFromParent, 0, nullptr);
  // Listed by hand because MakeWindow was bypassed. An input-only window has no colormap to list
  // with it.
  windows.push_back(inputOnly);
  XSync(display, False);
  OPENGL gl;
  gl.Inicjuj(inputOnly);
  EXPECT_EQ(boxes, (Boxes{"Nie mozna ustawic formatu pikseli", "Nie mozna uaktywnic kontekstu renderowania"}));
  EXPECT_EQ(gl.Initialized, 1);
  boxes.clear();
  gl.Usun();
  EXPECT_EQ(boxes, Boxes{});
}

// Comparing the two pointers shows that the second call hands back the same structure, not an
// equal one. A null display gives null.
TEST_F(GlxBinding, ChooseVisualIsCachedPerDisplayAndFitsTheWishes) {
  XVisualInfo* visual = OPENGL::ChooseVisual(display);
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(OPENGL::ChooseVisual(display), visual);
  EXPECT_EQ(OPENGL::ChooseVisual(nullptr), nullptr);
  // Zeros make the checks below fail if glXGetConfig leaves a value unset.
  int doubleBuffer = 0, rgba = 0, depth = 0;
  glXGetConfig(display, visual, GLX_DOUBLEBUFFER, &doubleBuffer);
  glXGetConfig(display, visual, GLX_RGBA, &rgba);
  glXGetConfig(display, visual, GLX_DEPTH_SIZE, &depth);
  EXPECT_TRUE(doubleBuffer);
  EXPECT_TRUE(rgba);
  EXPECT_GE(depth, 16);
}

TEST_F(GlxBinding, ReopenedConnectionGetsItsOwnVisual) {
  // A closed connection's cache entry must go, even when the next
  // connection comes back at the same address (as it does when nothing else
  // is allocated in between). Each answer is marked before its connection
  // closes; a marked answer later is a stale entry.
  constexpr int kMark = -4711;
  // Round 0 has no earlier mark to find; rounds 1 to 3 can each meet one left by a connection
  // already closed.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Display* other = OpenTestDisplay();
    ASSERT_NE(other, nullptr);
    XVisualInfo* visual = OPENGL::ChooseVisual(other);
    ASSERT_NE(visual, nullptr);
    EXPECT_NE(visual->colormap_size, kMark) << "the visual of a closed connection came back";
    if (round == 3) {
      // It serves this connection: a context made for it is made current
      // on a window of it.
      const Window root = RootWindow(other, visual->screen);
      XSetWindowAttributes attributes{};
      attributes.colormap = XCreateColormap(other, root, visual->visual, AllocNone);
      const Window w = XCreateWindow(other, root, 0, 0, 8, 8, 0, visual->depth, InputOutput, visual->visual,
                                     CWColormap, &attributes);
      const GLXContext context = glXCreateContext(other, visual, nullptr, True);
      ASSERT_NE(context, nullptr);
      EXPECT_TRUE(glXMakeCurrent(other, w, context));
      // A context that is still current is not destroyed until it is released, so it is let go
      // first.
      glXMakeCurrent(other, 0, nullptr);
      glXDestroyContext(other, context);
      XDestroyWindow(other, w);
      XFreeColormap(other, attributes.colormap);
      XSync(other, False);
    }
    // Written into the structure ChooseVisual returned, not a copy, so a stale entry would show it
    // later. It has to happen while the connection is open, since the visual may go with it.
    visual->colormap_size = kMark;
    XCloseDisplay(other);
  }
}

}  // namespace
