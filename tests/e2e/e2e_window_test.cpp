// End to end: starts the real torvisk program on the test X server and drives
// it from outside with real input events (XTest), judging each step from
// screenshots of the 3D view, as a user would. Each step waits until the
// screen shows what it should (or a deadline passes), never a fixed time.
#include "read_bmp.h"

// gtest before Xlib, whose macros (None, Bool) would break gtest's templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

using namespace torvisk;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCaption = "View helices; author: Quillmarn";
// The 3D panel in the window's client area at the initial size.
constexpr int kPanelX = 302, kPanelY = 0, kPanelW = 249, kPanelH = 481;
// The part of the chart the start-up window shows.
constexpr int kChartX = 1, kChartY = 262, kChartW = 300, kChartH = 200;

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

struct Stats {
  long count = 0;
  double cx = 0, cy = 0;
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

using Pred = std::function<bool(int r, int g, int b)>;

// The view's edges carry the keyboard's mark (a dotted frame) while the
// view has the keys: the pictures are measured inside it.
constexpr int kFocusBand = 3;

Stats stats(const Shot& s, const Pred& p) {
  Stats st;
  for (int y = kFocusBand; y < s.h - kFocusBand; ++y)
    for (int x = kFocusBand; x < s.w - kFocusBand; ++x) {
      const unsigned char* c = s.at(x, y);
      if (!p(c[0], c[1], c[2])) continue;
      ++st.count;
      st.cx += x;
      st.cy += y;
      st.minX = std::min(st.minX, x);
      st.maxX = std::max(st.maxX, x);
      st.minY = std::min(st.minY, y);
      st.maxY = std::max(st.maxY, y);
    }
  if (st.count) st.cx /= st.count, st.cy /= st.count;
  return st;
}

// Hues of the start-up colours, shaded by the lighting.
const Pred kGreen = [](int r, int g, int b) { return g > 40 && g > r + 25 && g > b + 25; };        // helix 1
const Pred kOrange = [](int r, int g, int b) { return r > 90 && r > 2 * g && g > b + 10 && b < 60; };  // helix 2
const Pred kPink = [](int r, int g, int b) { return r > 90 && b > g + 10 && r > b + 40; };          // box
const Pred kInk = [](int r, int g, int b) { return !(r > 235 && g > 235 && b > 235); };            // not white

// Pixels that differ clearly between two pictures of one size, inside the
// focus band (a picture of another size differs everywhere).
long differing(const Shot& a, const Shot& b) {
  if (a.w != b.w || a.h != b.h) return static_cast<long>(std::max(a.w * a.h, b.w * b.h)) + 1;
  long n = 0;
  for (int y = kFocusBand; y < a.h - kFocusBand; ++y)
    for (int x = kFocusBand; x < a.w - kFocusBand; ++x) {
      const unsigned char* p = a.at(x, y);
      const unsigned char* q = b.at(x, y);
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30) ++n;
    }
  return n;
}

class Program : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) GTEST_SKIP() << "X display cannot be opened";
    int ev, err, major, minor;
    ASSERT_TRUE(XTestQueryExtension(dpy_, &ev, &err, &major, &minor));
    dir_ = fs::path(testing::TempDir()) / ("torvisk_e2e_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::create_directories(dir_ / "sub");  // for the folder list
    pid_ = fork();
    if (pid_ == 0) {
      // The program ends with the test, however the test ends (a timeout's
      // kill included): a window left behind would lie over the next one's.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (chdir(dir_.c_str()) != 0) _exit(127);
      setenv("LC_ALL", "C.UTF-8", 1);
      // A home of its own, to see what the program leaves there; what it
      // prints goes to a file of its own.
      setenv("HOME", dir_.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
      if (!freopen((dir_ / "stderr.txt").c_str(), "w", stderr)) _exit(127);
      execl(TORVISK_BIN, TORVISK_BIN, static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid_, 0);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!win_ && std::chrono::steady_clock::now() < deadline) {
      win_ = find(DefaultRootWindow(dpy_));
      if (!win_) std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(win_, 0u) << "the window did not appear";
    // The first frame: both strands and the box in their colours.
    ASSERT_TRUE(until([&] {
      const Shot s = panel();
      return stats(s, kGreen).count > 400 && stats(s, kOrange).count > 400 && stats(s, kPink).count > 100;
    })) << "the rope was never drawn";
  }

  void TearDown() override {
    if (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
      }
    }
    if (dpy_) XCloseDisplay(dpy_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  Window find(Window w, const char* caption = kCaption) {
    char* name = nullptr;
    if (XFetchName(dpy_, w, &name) && name) {
      const bool match = std::strcmp(name, caption) == 0;
      XFree(name);
      if (match) return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = find(kids[i], caption);
    if (kids) XFree(kids);
    return found;
  }

  // Window-relative position to root coordinates.
  void toRoot(int x, int y, int* rx, int* ry) {
    Window child;
    XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), x, y, rx, ry, &child);
  }

  // Looks at the screen until done() holds, 30 s at most; done takes its
  // own screenshots.
  bool until(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      XSync(dpy_, False);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);  // between two looks
    }
  }
  // The view once it shows a picture for which pred holds twice running,
  // the second look after the program has had its events (the frame in
  // hand done); empty when it never does.
  Shot shows(const std::function<bool(const Shot&)>& pred, std::chrono::seconds limit = 30s) {
    Shot last, found;
    until(
        [&] {
          Shot now = panel();
          if (pred(now) && now.rgb == last.rgb) {
            found = std::move(now);
            return true;
          }
          last = std::move(now);
          return false;
        },
        limit);
    return found;
  }

  void moveTo(int x, int y) {
    int rx, ry;
    toRoot(x, y, &rx, &ry);
    XTestFakeMotionEvent(dpy_, -1, rx, ry, 0);
    XSync(dpy_, False);
    std::this_thread::sleep_for(30ms);
  }
  void button(unsigned b, bool down) {
    XTestFakeButtonEvent(dpy_, b, down, 0);
    XSync(dpy_, False);
    std::this_thread::sleep_for(30ms);
  }
  void key(KeySym k, bool down) {
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, k), down, 0);
    XSync(dpy_, False);
    std::this_thread::sleep_for(20ms);
  }
  void tap(KeySym k) {
    key(k, true);
    key(k, false);
  }
  void click(int x, int y, unsigned b = 1) {
    moveTo(x, y);
    button(b, true);
    button(b, false);
    XSync(dpy_, False);
  }
  // A drag in steps, so the program sees a run of move events.
  void drag(int x0, int y0, int x1, int y1, unsigned b, bool ctrl = false) {
    moveTo(x0, y0);
    if (ctrl) key(XK_Control_L, true);
    button(b, true);
    for (int i = 1; i <= 8; ++i) moveTo(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
    button(b, false);
    if (ctrl) key(XK_Control_L, false);
    XSync(dpy_, False);
  }
  void typeText(const std::string& t) {
    for (char c : t) {
      KeySym k = c == '.' ? XK_period : c == ',' ? XK_comma : c == '-' ? XK_minus : static_cast<KeySym>(c);
      tap(k);
    }
  }
  // Replaces the text of the edit box at (x, y).
  void retype(int x, int y, const std::string& t) {
    click(x, y);
    key(XK_Control_L, true);
    tap(XK_a);
    key(XK_Control_L, false);
    tap(XK_BackSpace);
    typeText(t);
  }

  // Waits for a window of the program with this caption, shown on the
  // screen with its contents drawn.
  Window waitFor(const char* caption) {
    Window w = 0;
    until(
        [&] {
          w = find(DefaultRootWindow(dpy_), caption);
          XWindowAttributes a{};
          return w && XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
        },
        10s);
    return w;
  }
  // Waits until no window has this caption any more.
  bool waitGone(const char* caption) {
    return until([&] { return find(DefaultRootWindow(dpy_), caption) == 0; }, 10s);
  }
  std::pair<std::string, std::string> classOf(Window w) {
    XClassHint hint{};
    if (!XGetClassHint(dpy_, w, &hint)) return {};
    std::pair<std::string, std::string> c{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return c;
  }
  void ctrlKey(KeySym k) {
    key(XK_Control_L, true);
    tap(k);
    key(XK_Control_L, false);
  }

  Shot panel() { return area(kPanelX, kPanelY, kPanelW, kPanelH); }
  // What the screen shows at that rectangle of the window, menus included.
  Shot area(int x, int y, int w, int h) {
    int rx, ry;
    toRoot(x, y, &rx, &ry);
    XImage* img = XGetImage(dpy_, DefaultRootWindow(dpy_), rx, ry, w, h, AllPlanes, ZPixmap);
    Shot s;
    if (!img) return s;
    s.w = w;
    s.h = h;
    s.rgb.resize(static_cast<size_t>(s.w) * s.h * 3);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        unsigned char* c = &s.rgb[(static_cast<size_t>(y) * s.w + x) * 3];
        c[0] = (p >> 16) & 255;
        c[1] = (p >> 8) & 255;
        c[2] = p & 255;
      }
    XDestroyImage(img);
    return s;
  }

  // The picture the command line draws of the start-up view with these
  // options, as the panel would show it.
  Shot rendered(const std::string& options) {
    const fs::path out = dir_ / "rendered.bmp";
    const std::string line = std::string("env -u DISPLAY EGL_PLATFORM=surfaceless ") + TORVISK_BIN + " render " +
                             options + " --out '" + out.string() + "' 2>/dev/null";
    Shot s;
    RgbImage img;
    std::string error;
    if (std::system(line.c_str()) != 0 || !ReadBmp(out.string(), &img, &error)) return s;
    s.w = img.width;
    s.h = img.height;
    s.rgb = img.rgb;
    return s;
  }
  // The panel once it shows that picture (to a few pixels), empty if never.
  Shot showing(const Shot& want, long within, std::chrono::seconds limit = 60s) {
    Shot found;
    if (want.rgb.empty()) return found;
    until(
        [&] {
          Shot now = panel();
          if (differing(now, want) >= within) return false;
          found = std::move(now);
          return true;
        },
        limit);
    return found;
  }
  // A fresh program, in the start-up state.
  void restart() {
    TearDown();
    dpy_ = nullptr;
    win_ = 0;
    pid_ = -1;
    SetUp();
  }

  bool alive() {
    int status;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

  Display* dpy_ = nullptr;
  Window win_ = 0;
  pid_t pid_ = -1;
  fs::path dir_;
};

TEST_F(Program, DrivenByRealInput) {
  const int cx = kPanelX + kPanelW / 2, cy = kPanelY + kPanelH / 2;

  // The rope appears: both strands and the box in their colours.
  const Shot start = shows([](const Shot&) { return true; });
  ASSERT_GT(stats(start, kGreen).count, 400) << "helix 1 not drawn";
  ASSERT_GT(stats(start, kOrange).count, 400) << "helix 2 not drawn";
  const Stats box0 = stats(start, kPink);
  ASSERT_GT(box0.count, 100) << "box not drawn";
  EXPECT_LT(box0.cy, kPanelH / 2) << "the box starts at the top";

  // A left drag downwards turns the rope about a horizontal axis: the box moves.
  drag(cx, cy, cx, cy + 30, 1);
  const Shot turned = shows([&](const Shot& now) {
    const Stats box1 = stats(now, kPink);
    return differing(start, now) > 2000 &&
           std::abs(box1.cy - box0.cy) + std::abs(box1.count - box0.count) / 50.0 > 15;
  });
  ASSERT_FALSE(turned.rgb.empty()) << "turning did not move the box";

  // Ctrl with a left drag to the right widens the world rectangle: the picture narrows.
  const Stats ink1 = stats(turned, kInk);
  const auto width = [](const Shot& now) {
    const Stats ink = stats(now, kInk);
    return ink.maxX - ink.minX;
  };
  drag(cx - 50, cy, cx + 50, cy, 1, true);
  EXPECT_FALSE(shows([&](const Shot& now) { return width(now) < 0.8 * (ink1.maxX - ink1.minX); }).rgb.empty())
      << "zoom did not narrow the picture";
  // The reverse drag undoes it exactly.
  drag(cx + 50, cy, cx - 50, cy, 1, true);
  const Shot unzoomed = shows([&](const Shot& now) { return std::abs(width(now) - (ink1.maxX - ink1.minX)) <= 3; });
  ASSERT_FALSE(unzoomed.rgb.empty()) << "the reverse zoom did not undo the zoom";

  // A right drag pans: the picture follows the pointer (measured on the
  // strands, which stay inside the view; the box is as wide as the view).
  const Stats strands0 = stats(unzoomed, kGreen);
  drag(cx, cy, cx + 40, cy, 3);
  EXPECT_FALSE(
      shows([&](const Shot& now) { return std::abs(stats(now, kGreen).cx - strands0.cx - 40) <= 6; }).rgb.empty())
      << "pan did not follow the pointer";

  // Typing w and Enter on the Parameters page redraws the rope for it.
  const Shot beforeW = shows([](const Shot&) { return true; });
  click(30, 10);                    // the "Parameters" tab
  retype(4 + 40 + 50, 23 + 26 + 10, "0.3");  // EditWsr
  tap(XK_Return);
  EXPECT_FALSE(shows([&](const Shot& now) { return differing(beforeW, now) > 500; }).rgb.empty())
      << "a typed w did not change the picture";
  ASSERT_TRUE(alive());

  // "helix 2" under "Hide" removes the strand coloured by the helix 1 swatch.
  click(95, 10);  // the "Graphics" tab
  const long greenBefore = stats(shows([](const Shot&) { return true; }), kGreen).count;
  click(4 + 203 + 6, 23 + 168 + 8);  // ChBoxH2
  EXPECT_GT(greenBefore, 200);
  EXPECT_TRUE(until([&] { return stats(panel(), kGreen).count < greenBefore / 20; }))
      << "hiding did not remove the green strand";

  // A short series into the folder the program started in.
  click(160, 10);                            // the "Pictures" tab
  retype(4 + 72 + 30, 23 + 80 + 10, "2");    // EditWN
  click(4 + 8 + 60, 23 + 144 + 12);          // SButtonSave
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  const std::vector<std::string> names = {"helixes0.bmp", "helixes1.bmp", "helixes2.bmp"};
  auto allThere = [&] {
    for (const auto& n : names)
      if (!fs::exists(dir_ / n)) return false;
    return true;
  };
  while (!allThere() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(200ms);
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    RgbImage img;
    std::string error;
    ASSERT_TRUE(ReadBmp((dir_ / n).string(), &img, &error)) << error;
    EXPECT_EQ(img.width, kPanelW);
    EXPECT_EQ(img.height, kPanelH);
    long orange = 0;
    for (size_t i = 0; i + 2 < img.rgb.size(); i += 3) orange += kOrange(img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]);
    EXPECT_GT(orange, 200) << "the picture does not show helix 2";
  }
  ASSERT_TRUE(alive());

  // A right click on the chart opens its menu there and changes nothing
  // else; Escape closes it and leaves the chart as it was.
  const Shot panel0 = shows([](const Shot&) { return true; });
  const Shot chart0 = area(kChartX, kChartY, kChartW, kChartH);
  click(kChartX + 100, kChartY + 100, 3);
  EXPECT_TRUE(until([&] { return differing(chart0, area(kChartX, kChartY, kChartW, kChartH)) > 100; }))
      << "no menu on a right click";
  EXPECT_EQ(differing(panel0, panel()), 0) << "the right click changed the picture";
  tap(XK_Escape);
  EXPECT_TRUE(until([&] { return differing(chart0, area(kChartX, kChartY, kChartW, kChartH)) == 0; }))
      << "the menu did not close";
  EXPECT_EQ(differing(panel0, panel()), 0) << "closing the menu changed the picture";
  ASSERT_TRUE(alive());

  // Closing the window ends the program normally.
  Atom proto = XInternAtom(dpy_, "WM_PROTOCOLS", False), del = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = win_;
  e.xclient.message_type = proto;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(del);
  XSendEvent(dpy_, win_, False, NoEventMask, &e);
  XSync(dpy_, False);
  int status = -1;
  for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(WIFEXITED(status)) << "the program did not end when its window was closed";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  pid_ = -1;
}

// In "quality" a frame takes a while in software: the moves of a quick drag
// pile up behind it and reach the program merged, after the release. The
// view must still end where a slow drag, every move seen, leaves it.
// The finished frames are known beforehand: the command line draws the same
// views (a straight drag turns about one axis, so its moves add up to one
// turn of the whole drag), and each step waits until the panel shows them.
TEST_F(Program, FastDragInQualityEndsWhereTheSlowOneEnds) {
  const int cx = kPanelX + kPanelW / 2, cy = kPanelY + kPanelH / 2;
  const int qualityX = 4 + 8 + 8, qualityY = 23 + 120 + 8;  // ChBoxAkum
  const Shot atStart = rendered("--w 0.707107 --quality");
  const Shot turned = rendered("--w 0.707107 --quality --turn 60,30");
  ASSERT_FALSE(atStart.rgb.empty() || turned.rgb.empty()) << "the command line drew no picture";
  ASSERT_GT(differing(atStart, turned), 1000);
  click(qualityX, qualityY);
  const Shot before = showing(atStart, 50);
  ASSERT_FALSE(before.rgb.empty()) << "the quality frame is not the command line's";
  moveTo(cx, cy);
  button(1, true);
  for (int i = 1; i <= 10; ++i) {
    // Each move seen before the next: the view has begun to turn with it.
    const Shot was = panel();
    moveTo(cx + 6 * i, cy + 3 * i);
    until([&] { return differing(was, panel()) > 0; }, 10s);
  }
  button(1, false);
  const Shot slow = showing(turned, 100);
  EXPECT_FALSE(slow.rgb.empty()) << "the slow drag did not end at the turn of the whole drag: "
                                 << differing(panel(), turned) << " pixels differ";

  restart();
  click(qualityX, qualityY);
  EXPECT_FALSE(showing(atStart, 50).rgb.empty()) << "the fresh program does not start from the same picture";
  moveTo(cx, cy);
  button(1, true);
  for (int i = 1; i <= 10; ++i) {
    int rx, ry;
    toRoot(cx + 6 * i, cy + 3 * i, &rx, &ry);
    XTestFakeMotionEvent(dpy_, -1, rx, ry, 0);
  }
  XTestFakeButtonEvent(dpy_, 1, False, 0);
  XSync(dpy_, False);
  EXPECT_FALSE(showing(turned, 100).rgb.empty())
      << "the quick drag did not end where the slow one did: " << differing(panel(), turned) << " pixels differ";
  ASSERT_TRUE(alive());
}

// The keyboard and the wheel, as a user without a mouse, or with a wheel,
// would use them; and the window's class, as a task bar reads it.
TEST_F(Program, KeyboardWheelAndWindowClass) {
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(dpy_, win_, &hint), 0);
  EXPECT_STREQ(hint.res_name, "torvisk");
  EXPECT_STREQ(hint.res_class, "Torvisk");
  XFree(hint.res_name);
  XFree(hint.res_class);

  // Keys go to the window under the pointer (there is no window manager).
  moveTo(150, 400);
  // The focus starts on the w scroll bar: End takes w to its end.
  const Shot start = shows([](const Shot&) { return true; });
  tap(XK_End);
  EXPECT_TRUE(until([&] { return differing(start, panel()) > 500; })) << "End on the scroll bar did not change w";
  const Shot atEnd = shows([](const Shot&) { return true; });
  for (int i = 0; i < 29; ++i) tap(XK_Prior);  // PageUp: back to 0.709
  EXPECT_TRUE(until([&] { return differing(atEnd, panel()) > 500; })) << "PageUp did not change w";

  // Tab from the scroll bar goes to the 3D view, then wraps to the Graphics
  // page's first control; the eighth stop is "helix 2" under "Hide", which
  // Space switches.
  const long greenBefore = stats(shows([](const Shot&) { return true; }), kGreen).count;
  for (int i = 0; i < 8; ++i) tap(XK_Tab);
  tap(XK_space);
  EXPECT_GT(greenBefore, 200);
  EXPECT_TRUE(until([&] { return stats(panel(), kGreen).count < greenBefore / 20; }))
      << "Tab and Space did not reach \"helix 2\"";
  tap(XK_space);
  EXPECT_TRUE(until([&] { return stats(panel(), kGreen).count > greenBefore / 2; }));

  // The wheel over the 3D view: away from the user zooms in, towards the
  // user zooms back out by as much.
  const int cx = kPanelX + kPanelW / 2, cy = kPanelY + kPanelH / 2;
  moveTo(cx, cy);
  // Measured on the strands, which stay inside the view (the box does not).
  const Stats ink0 = stats(shows([](const Shot&) { return true; }), kGreen);
  const auto width = [](const Shot& now) {
    const Stats ink = stats(now, kGreen);
    return ink.maxX - ink.minX;
  };
  for (int i = 0; i < 3; ++i) button(4, true), button(4, false);
  EXPECT_FALSE(shows([&](const Shot& now) { return width(now) > 1.3 * (ink0.maxX - ink0.minX); }).rgb.empty())
      << "the wheel did not zoom in";
  for (int i = 0; i < 3; ++i) button(5, true), button(5, false);
  EXPECT_FALSE(
      shows([&](const Shot& now) { return std::abs(width(now) - (ink0.maxX - ink0.minX)) <= 3; }).rgb.empty())
      << "the wheel back did not undo the zoom";

  // The folder list by keyboard: Tab from the picture count to the list,
  // Down to "sub", Enter enters it, and the series is written there.
  click(160, 10);                          // the "Pictures" tab
  retype(4 + 72 + 30, 23 + 80 + 10, "2");  // EditWN
  for (int i = 0; i < 3; ++i) tap(XK_Tab);
  tap(XK_Down);
  tap(XK_Down);
  tap(XK_Return);
  XSync(dpy_, False);
  click(4 + 8 + 60, 23 + 144 + 12);  // SButtonSave
  const std::vector<std::string> names = {"helixes0.bmp", "helixes1.bmp", "helixes2.bmp"};
  auto allThere = [&] {
    for (const auto& n : names)
      if (!fs::exists(dir_ / "sub" / n)) return false;
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!allThere() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(allThere()) << "Enter in the folder list did not enter \"sub\"";
  EXPECT_FALSE(fs::exists(dir_ / "helixes0.bmp"));
  ASSERT_TRUE(alive());
}

// Ctrl+S and Ctrl+O through the program's real dialogs: they carry the
// program's class, start in the current folder, print nothing and leave no
// recently-used list; a name typed without an extension is saved as a view.
TEST_F(Program, ViewDialogsAsTheUserMeetsThem) {
  const std::pair<std::string, std::string> kClass{"torvisk", "Torvisk"};
  EXPECT_EQ(classOf(win_), kClass);
  moveTo(150, 400);
  ctrlKey(XK_s);
  const Window save = waitFor("Save view");
  ASSERT_NE(save, 0u) << "no save dialog";
  EXPECT_EQ(classOf(save), kClass);
  // The name box holds the start folder; the name goes after it.
  moveTo(150, 400);
  typeText("myview");
  tap(XK_Return);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(dir_ / "myview.view") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(fs::exists(dir_ / "myview.view")) << "the view was not saved as myview.view in the start folder";
  EXPECT_FALSE(fs::exists(dir_ / "myview"));
  EXPECT_TRUE(waitGone("Save view"));

  // Saved into a subfolder, the next dialog starts there.
  auto saveAs = [&](const std::string& typed, const fs::path& expected) {
    moveTo(150, 400);
    ctrlKey(XK_s);
    ASSERT_NE(waitFor("Save view"), 0u) << "no save dialog";
    moveTo(150, 400);
    typeText(typed);
    tap(XK_Return);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(expected) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fs::exists(expected)) << typed << " was not saved as " << expected;
    EXPECT_TRUE(waitGone("Save view"));
  };
  saveAs("sub/second", dir_ / "sub" / "second.view");
  saveAs("third", dir_ / "sub" / "third.view");

  moveTo(150, 400);
  ctrlKey(XK_o);
  const Window open = waitFor("Open view");
  ASSERT_NE(open, 0u) << "no open dialog";
  EXPECT_EQ(classOf(open), kClass);
  tap(XK_Escape);
  EXPECT_TRUE(waitGone("Open view")) << "Escape did not close the open dialog";
  ASSERT_TRUE(alive());
  EXPECT_FALSE(fs::exists(dir_ / ".local/share/recently-used.xbel"));
  std::ifstream err(dir_ / "stderr.txt");
  const std::string printed{std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()};
  EXPECT_EQ(printed, "") << "the program printed on stderr";
}

}  // namespace
