// The 3D view's frames drawn a step at a time between events: input is
// handled while a frame is drawn, a finished frame is the frame drawn at
// once, a drag ends where the pointer was released, a resize draws once.
#include "form_fixture.h"

#include "app/export.h"
#include "io/view_file.h"
#include "base/constants.h"
#include "model/strands.h"
#include "model/view_rotation.h"
#include "render/offscreen.h"
#include "render/picture.h"
#include "render/quality_average.h"
#include "render/read_back.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <array>
#include <functional>
#include <string>
#include <cmath>
#include <cstring>
#include <memory>

#include <unistd.h>

using namespace torvisk;

namespace {

std::array<double, 16> CurrentViewMatrix() {
  std::array<double, 16> m;
  std::memcpy(m.data(), SharedForm()->ViewMatrix, sizeof m);
  return m;
}

struct World {
  double xmin, xmax, ymin, ymax;
  bool operator==(const World&) const = default;
};
World CurrentWorld() {
  const GRAFVCL& vw = App.ViewWindow;
  return {vw.XMin(), vw.XMax(), vw.YMin(), vw.YMax()};
}

class FrameStepsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    if (!form) return;
    // Clear of the other test programs' windows, which read their screen.
    if (form->x() != 0) {
      form->position(0, 520);
      Fl::check();
    }
    Reset();
  }
  void TearDown() override {
    if (!form) return;
    form->SetFrameSteps(-1, 0);
    form->SetCoarseDensity(0);
    form->SetRestSeconds(-1);
    form->BeforePresent = nullptr;
    form->BeforeCoarsePresent = nullptr;
    form->Graphics().ChBoxAkum->value(0);
    form->Graphics().EditNaObw->value("40");
    form->Graphics().EditLRazem->value("40");
    Reset();
    Apply();
    form->FinishFrame();
  }
  void Reset() {
    App.ViewWindow.Scale(-3, -24, 3, 9);
    App.ViewWindow.SetZoomCenter(50, 50);
    form->SetStartupViewMatrix();
    form->PanelResize(form->Panel);
    App.LastMouseX = App.LastMouseY = 0;
  }
  int Event(int event, int x, int y, int state, int button = 0) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = x + form->x() + form->Panel->x();
    Fl::e_y_root = y + form->y() + form->Panel->y();
    Fl::e_state = state;
    if (button) Fl::e_keysym = FL_Button + button;
    return form->Panel->handle(event);
  }
  void Quality(bool on) {
    form->Graphics().ChBoxAkum->value(on);
    form->Graphics().ChBoxAkum->do_callback();
  }
  // Steps until the frame in hand is presented; the number of steps.
  int Steps(int limit = 100000) {
    int steps = 0;
    while (form->FrameRefining() && steps < limit) {
      // A frame waiting for the view to rest, or for its meshes, waits for
      // the timer that ends the wait.
      if (form->ViewMoving() || form->MeshesBuilding())
        Fl::wait(0.05);
      else
        Fl::check();
      ++steps;
    }
    return steps;
  }
  // Handles every event the X server has sent in answer to what was asked
  // of it so far (the resize's configure and expose among them): the round
  // trip puts them all in the queue before it returns.
  void HandleWhatTheServerSent() {
    Fl::flush();
    XSync(fl_display, False);
    while (XEventsQueued(fl_display, QueuedAlready) > 0) Fl::check();
    Fl::check();
  }
  // The next finished frame, as the export reads it.
  RgbImage Presented() {
    RgbImage image;
    form->BeforePresent = [&] { image = ReadBackBuffer(form->Panel->w(), form->Panel->h()); };
    Steps();
    form->BeforePresent = nullptr;
    return image;
  }
};

// What the toolkit delivers for a drag whose moves were merged: the press,
// the moves handled, then the release at the last position with the
// released button gone from the state, then the merged move after it.
struct Gesture {
  const char* name;
  int button, held, mods;
};
const Gesture kGestures[] = {{"rotate", FL_LEFT_MOUSE, FL_BUTTON1, 0},
                             {"zoom", FL_LEFT_MOUSE, FL_BUTTON1, FL_CTRL},
                             {"pan", FL_RIGHT_MOUSE, FL_BUTTON3, 0},
                             {"rotate_shift", FL_LEFT_MOUSE, FL_BUTTON1, FL_SHIFT}};

TEST_F(FrameStepsTest, ReleaseAppliesTheMovementTheMergedMovesCarried) {
  Quality(true);
  for (const Gesture& g : kGestures) {
    SCOPED_TRACE(g.name);
    // Slowly: every move handled.
    Reset();
    Event(FL_MOVE, 100, 100, g.mods);
    Event(FL_PUSH, 100, 100, g.mods | g.held, g.button);
    Event(FL_DRAG, 106, 103, g.mods | g.held);
    Event(FL_DRAG, 160, 130, g.mods | g.held);
    Event(FL_RELEASE, 160, 130, g.mods, g.button);
    Event(FL_MOVE, 160, 130, g.mods);
    const auto slowMatrix = CurrentViewMatrix();
    const World slowWorld = CurrentWorld();

    // Fast: the second move merged behind the release.
    Reset();
    Event(FL_MOVE, 100, 100, g.mods);
    Event(FL_PUSH, 100, 100, g.mods | g.held, g.button);
    Event(FL_DRAG, 106, 103, g.mods | g.held);
    const auto midway = CurrentViewMatrix();
    const World midwayWorld = CurrentWorld();
    const auto frames = form->FrameCount;
    Event(FL_RELEASE, 160, 130, g.mods, g.button);
    EXPECT_EQ(form->FrameCount, frames + 1) << "the last stretch repaints once";
    Event(FL_MOVE, 160, 130, g.mods);
    EXPECT_EQ(form->FrameCount, frames + 1);
    EXPECT_EQ(CurrentViewMatrix(), slowMatrix);
    EXPECT_EQ(CurrentWorld(), slowWorld);
    EXPECT_TRUE(CurrentViewMatrix() != midway || !(CurrentWorld() == midwayWorld)) << "the release moved nothing";
    EXPECT_EQ(App.LastMouseX, 160);
    EXPECT_EQ(App.LastMouseY, 130);
  }
  // A release where the last move was handled repaints nothing more.
  Reset();
  Event(FL_PUSH, 10, 10, FL_BUTTON1, FL_LEFT_MOUSE);
  Event(FL_DRAG, 20, 15, FL_BUTTON1);
  const auto frames = form->FrameCount;
  const auto matrix = CurrentViewMatrix();
  Event(FL_RELEASE, 20, 15, 0, FL_LEFT_MOUSE);
  EXPECT_EQ(form->FrameCount, frames);
  EXPECT_EQ(CurrentViewMatrix(), matrix);
  // The middle button has no gesture, at its release either.
  Event(FL_PUSH, 20, 15, FL_BUTTON2, FL_MIDDLE_MOUSE);
  Event(FL_RELEASE, 90, 70, 0, FL_MIDDLE_MOUSE);
  EXPECT_EQ(form->FrameCount, frames);
  EXPECT_EQ(CurrentViewMatrix(), matrix);
}

// Ten quick moves of (6, 3) with only the first handled before the release
// turn the view as ten handled moves do, and the finished pictures agree.
TEST_F(FrameStepsTest, FastDragInQualityEndsWhereTheSlowOneEnds) {
  Quality(true);
  form->SetFrameSteps(0, 64);
  Event(FL_MOVE, 50, 50, 0);
  Event(FL_PUSH, 50, 50, FL_BUTTON1, FL_LEFT_MOUSE);
  for (int k = 1; k <= 10; ++k) {
    Event(FL_DRAG, 50 + 6 * k, 50 + 3 * k, FL_BUTTON1);
    Fl::check();  // a step of the frame between the moves
  }
  Event(FL_RELEASE, 110, 80, 0, FL_LEFT_MOUSE);
  const auto slow = CurrentViewMatrix();
  const RgbImage slowPicture = Presented();

  Reset();
  Event(FL_MOVE, 50, 50, 0);
  Event(FL_PUSH, 50, 50, FL_BUTTON1, FL_LEFT_MOUSE);
  Event(FL_DRAG, 56, 53, FL_BUTTON1);
  Fl::check();
  ASSERT_TRUE(form->FrameRefining());
  Event(FL_RELEASE, 110, 80, 0, FL_LEFT_MOUSE);
  Event(FL_MOVE, 110, 80, 0);
  const auto fast = CurrentViewMatrix();
  const RgbImage fastPicture = Presented();

  for (int i = 0; i < 16; ++i) EXPECT_NEAR(fast[i], slow[i], 1e-12) << i;
  ASSERT_EQ(fastPicture.rgb.size(), slowPicture.rgb.size());
  ASSERT_FALSE(fastPicture.rgb.empty());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < fastPicture.rgb.size(); ++i) differing += fastPicture.rgb[i] != slowPicture.rgb[i];
  EXPECT_LE(differing, fastPicture.rgb.size() / 1000);
}

// A press, a move and a release all handled while one slow frame is drawn
// turn the view, and the frame begins anew for the turned view.
TEST_F(FrameStepsTest, PressMoveReleaseDuringASlowFrameTurnsTheView) {
  Quality(true);
  form->SetFrameSteps(0, 64);
  Fl::check();
  ASSERT_TRUE(form->FrameRefining());
  Event(FL_MOVE, 100, 100, 0);
  const auto start = CurrentViewMatrix();
  const auto frames = form->FrameCount;
  Event(FL_PUSH, 100, 100, FL_BUTTON1, FL_LEFT_MOUSE);
  Event(FL_RELEASE, 130, 110, 0, FL_LEFT_MOUSE);
  Event(FL_MOVE, 130, 110, 0);
  EXPECT_TRUE(form->FrameRefining());
  EXPECT_EQ(form->FrameCount, frames + 1);
  const auto turned = CurrentViewMatrix();
  EXPECT_NE(turned, start);
  std::memcpy(form->ViewMatrix, start.data(), sizeof form->ViewMatrix);
  form->RotateView(30, 10);
  EXPECT_EQ(CurrentViewMatrix(), turned);
  std::memcpy(form->ViewMatrix, turned.data(), sizeof form->ViewMatrix);
  // The frame in hand is the turned view's.
  const RgbImage picture = Presented();
  form->SetFrameSteps(-1, 0);
  EXPECT_TRUE(CapturePanel(*form, nullptr).rgb == picture.rgb);
}

// The window's frames as the picture export and the command line make them,
// with either way of averaging the passes.
TEST_F(FrameStepsTest, FinishedSteppedQualityFrameIsTheFrameDrawnAtOnce) {
  Quality(true);
  form->SetFrameSteps(0, 64);
  form->RotateView(23, -11);
  RgbImage stepped;
  for (const QualityAveraging how : {QualityAveraging::ReadBackSum, QualityAveraging::Automatic}) {
    SCOPED_TRACE(how == QualityAveraging::Automatic ? "float sum where it can" : "read-back sum");
    SetQualityAveraging(how);
    form->PaintBoxPaint(form->PaintBox);
    const auto presentedBefore = form->FramesPresented;
    form->BeforePresent = [&] { stepped = ReadBackBuffer(form->Panel->w(), form->Panel->h()); };
    const int steps = Steps();
    form->BeforePresent = nullptr;
    EXPECT_GE(steps, 25) << "a quality frame of 64-piece slices takes a step a slice at least";
    EXPECT_EQ(form->FramesPresented, presentedBefore + 1);
    ASSERT_FALSE(stepped.rgb.empty());

    // At once, in the same context, through the frame driver.
    SceneMeshes meshes;
    SceneSwitches sw;
    sw.quality = true;
    const GRAFVCL& vw = App.ViewWindow;
    RgbImage atOnce;
    PaintBoxPaint(App, App.SceneColors, sw, meshes, form->ViewMatrix, vw.WorldWidth() / vw.PixelWidth(),
                  vw.WorldHeight() / vw.PixelHeight(), form->Panel->w(), form->Panel->h(),
                  [&] { atOnce = ReadBackBuffer(form->Panel->w(), form->Panel->h()); });
    EXPECT_TRUE(stepped.rgb == atOnce.rgb) << "the stepped frame differs from the frame drawn at once";
    // The saved picture is that same finished frame.
    EXPECT_TRUE(CapturePanel(*form, nullptr).rgb == stepped.rgb);
  }
  SetQualityAveraging(QualityAveraging::Automatic);

  // And offscreen, as the command line renders the view.
  PictureRequest req;
  req.width = form->Panel->w();
  req.height = form->Panel->h();
  ApplyViewToRequest(form->CurrentView(), req);
  OPENGL& gl = App.GlContext;
  ASSERT_TRUE(glXMakeCurrent(gl.hDC, None, nullptr));
  RgbImage offscreen;
  std::string error;
  {
    std::unique_ptr<OffscreenContext> ctx = OffscreenContext::Create(req.width, req.height, &error);
    if (ctx) offscreen = RenderPicture(*ctx, ResolvePicture(req));
  }
  ASSERT_TRUE(glXMakeCurrent(gl.hDC, gl.hWnd, gl.hRC));
  if (offscreen.rgb.empty()) GTEST_SKIP() << "no offscreen context: " << error;
  std::size_t differing = 0;
  int worst = 0;
  for (std::size_t i = 0; i < stepped.rgb.size(); ++i) {
    const int d = std::abs(stepped.rgb[i] - offscreen.rgb[i]);
    differing += d != 0;
    worst = std::max(worst, d);
  }
  // The window's frame drawn at once and the offscreen one agree to a level
  // in a handful of edge pixels (the two framebuffers are kept in opposite
  // row orders); the stepped frame adds nothing to that.
  EXPECT_LE(worst, 1);
  EXPECT_LE(differing, stepped.rgb.size() / 10000);
}

// A plain frame drawn in slices is presented once, complete; the steps in
// between present nothing.
TEST_F(FrameStepsTest, PlainFrameInSlicesIsPresentedOnceComplete) {
  form->SetFrameSteps(0, 64);
  form->PaintBoxPaint(form->PaintBox);
  const auto presented = form->FramesPresented;
  Fl::check();
  EXPECT_TRUE(form->FrameRefining());
  EXPECT_EQ(form->FramesPresented, presented);
  const RgbImage stepped = Presented();
  EXPECT_EQ(form->FramesPresented, presented + 1);
  form->SetFrameSteps(-1, 0);
  EXPECT_TRUE(CapturePanel(*form, nullptr).rgb == stepped.rgb);
}

// Sends a left click to the form through the X server, to be handled by the
// event loop whenever it gets to it.
void SendClick(TForm1* form, int x, int y) {
  Display* d = fl_display;
  XEvent e{};
  e.xbutton.type = ButtonPress;
  e.xbutton.display = d;
  e.xbutton.window = fl_xid(form);
  e.xbutton.root = RootWindow(d, fl_screen);
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.x_root = form->x() + x;
  e.xbutton.y_root = form->y() + y;
  e.xbutton.button = 1;
  e.xbutton.same_screen = True;
  e.xbutton.time = CurrentTime;
  XSendEvent(d, e.xbutton.window, True, ButtonPressMask, &e);
  e.xbutton.type = ButtonRelease;
  e.xbutton.state = Button1Mask;
  XSendEvent(d, e.xbutton.window, True, ButtonReleaseMask, &e);
  XFlush(d);
}

// At density 1000 in "quality" a frame takes many steps: a click on the
// Pictures tab is handled while the frame is still drawn, and the frame goes
// on afterwards. One strand piece a step makes it thousands of steps on any
// machine, so the click, which takes a few, always lands in the middle.
TEST_F(FrameStepsTest, ClickDuringADensity1000QualityFrameIsHandledBeforeItEnds) {
  form->SetFrameSteps(0, 1);
  form->Graphics().EditNaObw->value("1000");
  form->Graphics().ChBoxAkum->value(1);
  Apply();
  ASSERT_EQ(App.GridDensity, 1000);
  Fl::check();  // builds the meshes and draws a first step
  ASSERT_TRUE(form->FrameRefining());
  int tabX = -1, tabY = -1;
  for (int y = form->PageControl1->y() + 2; y < form->PageControl1->y() + 24 && tabX < 0; ++y)
    for (int x = form->PageControl1->x(); x < form->PageControl1->x() + form->PageControl1->w(); ++x)
      if (form->PageControl1->which(x, y) == form->TabSheet3) {
        tabX = x + 4;
        tabY = y + 2;
        break;
      }
  ASSERT_GE(tabX, 0) << "no Pictures tab found";
  const auto frames = form->FrameCount;
  bool presentedFirst = false;
  form->BeforePresent = [&] { presentedFirst |= form->PageControl1->value() != form->TabSheet3; };
  SendClick(form, tabX, tabY);
  // Until the click is handled, one step of the frame at a time.
  for (int i = 0; i < 2000 && form->PageControl1->value() != form->TabSheet3; ++i) Fl::wait(0.05);
  EXPECT_EQ(form->PageControl1->value(), form->TabSheet3);
  EXPECT_FALSE(presentedFirst) << "the frame ended before the click was handled";
  EXPECT_TRUE(form->FrameRefining());
  EXPECT_EQ(form->FrameCount, frames) << "the click began a new frame";
  form->BeforePresent = nullptr;
  form->SetFrameSteps(-1, 0);
  form->PageControl1->value(form->TabSheet2);
  // Back to a light frame before the next test: the heavy one is replaced.
  form->Graphics().EditNaObw->value("40");
  form->Graphics().ChBoxAkum->value(0);
  Apply();
  form->FinishFrame();
}

// A change of the panel's size draws one frame; the window system's expose
// that follows shows the frame kept, it does not draw another.
TEST_F(FrameStepsTest, AResizeDrawsOnce) {
  Quality(true);
  form->FinishFrame();
  for (int i = 0; i < 20; ++i) Fl::check();
  const auto frames = form->FrameCount;
  const auto presented = form->FramesPresented;
  form->size(form->w() + 1, form->h());
  for (int i = 0; i < 3; ++i) {
    Steps();
    HandleWhatTheServerSent();
  }
  EXPECT_EQ(form->Panel->w(), 250);
  EXPECT_EQ(form->FrameCount, frames + 1);
  EXPECT_EQ(form->FramesPresented, presented + 1);
  form->size(form->w() - 1, form->h());
  Fl::check();
  Steps();
  HandleWhatTheServerSent();
  // An expose with the picture unchanged draws nothing.
  const auto again = form->FrameCount;
  form->PaintBoxExposed();
  EXPECT_EQ(form->FrameCount, again);
  // After a change that asked for no repaint, an expose draws it.
  form->RotateView(5, 0);
  form->PaintBoxExposed();
  EXPECT_EQ(form->FrameCount, again + 1);
  Steps();
}

// The rope of the window resampled at another density, drawn at once by
// the frame driver alone, plain.
RgbImage DrawnAtDensity(TForm1* form, std::int32_t density) {
  HelixState c;
  c.w = App.w;
  c.StrandCount = App.StrandCount;
  c.R1 = App.R1;
  c.R2 = App.R2;
  c.H = App.H;
  c.RopeLength = App.RopeLength;
  c.GridDensity = density;
  SampleRope(c);
  SceneMeshes meshes;
  const GRAFVCL& vw = App.ViewWindow;
  RgbImage out;
  PaintBoxPaint(c, App.SceneColors, SceneSwitches{}, meshes, form->ViewMatrix, vw.WorldWidth() / vw.PixelWidth(),
                vw.WorldHeight() / vw.PixelHeight(), form->Panel->w(), form->Panel->h(),
                [&] { out = ReadBackBuffer(form->Panel->w(), form->Panel->h()); });
  return out;
}

// A turn, a pan, a Ctrl+drag zoom and a wheel turn, in plain and "quality":
// while the view moves each change is shown coarse, at once, and no full
// frame or "quality" pass is drawn; a picture saved meanwhile is the full
// frame, the one the view shows once it rests, never the coarse one.
TEST_F(FrameStepsTest, MovingViewIsCoarseOnScreenAndFullInSavedPictures) {
  form->SetCoarseDensity(5);
  form->SetRestSeconds(1e6);  // the rest comes with the release here, or by hand
  form->SetFrameSteps(0, 4096);
  struct Move {
    const char* name;
    int button, held, mods;  // 0: the wheel
  };
  const Move moves[] = {{"turn", FL_LEFT_MOUSE, FL_BUTTON1, 0},
                        {"zoom", FL_LEFT_MOUSE, FL_BUTTON1, FL_CTRL},
                        {"pan", FL_RIGHT_MOUSE, FL_BUTTON3, 0},
                        {"wheel", 0, 0, 0}};
  for (const bool quality : {false, true}) {
    Quality(quality);
    for (const Move& m : moves) {
      SCOPED_TRACE(std::string(m.name) + (quality ? ", quality" : ", plain"));
      Reset();
      form->FinishFrame();
      const auto coarse = form->CoarseFramesPresented;
      const auto full = form->FramesPresented;
      if (m.button) {
        Event(FL_MOVE, 60, 60, m.mods);
        Event(FL_PUSH, 60, 60, m.mods | m.held, m.button);
        Event(FL_DRAG, 75, 70, m.mods | m.held);
      } else {
        form->PaintBoxMouseWheel(form->PaintBox, -2, 70, 90);
      }
      ASSERT_TRUE(form->ViewMoving());
      RgbImage shown;
      form->BeforeCoarsePresent = [&] { shown = ReadBackBuffer(form->Panel->w(), form->Panel->h()); };
      for (int i = 0; i < 200 && form->CoarseFramesPresented == coarse; ++i) Fl::check();
      EXPECT_GT(form->CoarseFramesPresented, coarse) << "no coarse frame while moving";
      // The rope at the coarse density, plain.
      EXPECT_TRUE(shown.rgb == DrawnAtDensity(form, 5).rgb) << "the moving view is not the coarse rope";
      // However many steps go by, no full frame is drawn until the rest (a
      // window of another program uncovering the view shows the coarse
      // frame again).
      for (int i = 0; i < 100; ++i) Fl::check();
      EXPECT_EQ(form->FramesPresented, full) << "a full frame was drawn while moving";
      EXPECT_TRUE(form->FrameRefining());

      const RgbImage during = CapturePanel(*form, nullptr);
      EXPECT_TRUE(form->ViewMoving());
      // A repaint while still moving is coarse again, and waits for the rest.
      const auto coarseBefore = form->CoarseFramesPresented;
      form->PaintBoxPaint(form->PaintBox);
      for (int i = 0; i < 200 && form->CoarseFramesPresented == coarseBefore; ++i) Fl::check();
      EXPECT_GT(form->CoarseFramesPresented, coarseBefore);
      form->BeforeCoarsePresent = nullptr;
      if (m.button)
        Event(FL_RELEASE, 75, 70, m.mods, m.button);
      else
        form->SetRestSeconds(0);  // the wheel's rest, at the next turn of the loop
      const RgbImage rested = Presented();
      EXPECT_FALSE(form->ViewMoving());
      ASSERT_FALSE(during.rgb.empty());
      EXPECT_TRUE(during.rgb == rested.rgb) << "the picture saved while moving is not the one at rest";
      form->SetRestSeconds(1e6);
      // The coarse rope looks otherwise: a saved coarse frame would show.
      if (!quality) {
        EXPECT_FALSE(shown.rgb == rested.rgb);
      }
    }
  }
}

// At density 1000 a drag's change is on screen, coarse, before the full
// frame of it is: by the order of what the window draws, whatever the
// machine's speed. The coarse density adapts below the rope's.
TEST_F(FrameStepsTest, DragAtDensity1000IsShownBeforeTheFullFrame) {
  form->Graphics().EditNaObw->value("1000");
  Apply();
  ASSERT_EQ(App.GridDensity, 1000);
  form->FinishFrame();
  form->SetRestSeconds(1e6);
  Event(FL_MOVE, 60, 60, 0);
  Event(FL_PUSH, 60, 60, FL_BUTTON1, FL_LEFT_MOUSE);
  std::vector<char> order;  // 'c' coarse, 'f' full, as they came
  form->BeforePresent = [&] { order.push_back('f'); };
  form->BeforeCoarsePresent = [] { usleep(200000); };
  for (int k = 1; k <= 4; ++k) {
    const auto coarse = form->CoarseFramesPresented;
    const auto full = form->FramesPresented;
    Event(FL_DRAG, 60 + 5 * k, 60 + 2 * k, FL_BUTTON1);
    for (int i = 0; i < 10000 && form->CoarseFramesPresented == coarse && form->FramesPresented == full; ++i)
      Fl::check();
    if (form->CoarseFramesPresented != coarse) order.push_back('c');
  }
  EXPECT_EQ(std::string(order.begin(), order.end()), "cccc");
  // Four coarse frames of 200 ms or more (the time spent before each is
  // shown), each meant to take 50 ms: the density falls at least by
  // sqrt(50 / 200) = 1/2 a frame, from at most the rope's 1000 to at most
  // 1000 / 16.
  EXPECT_GE(form->CoarseDensity(), kMinGridDensity);
  EXPECT_LE(form->CoarseDensity(), 63);
  Event(FL_RELEASE, 80, 68, 0, FL_LEFT_MOUSE);
  form->FinishFrame();
  EXPECT_EQ(std::string(order.begin(), order.end()), "ccccf");
  form->BeforePresent = nullptr;
  form->BeforeCoarsePresent = nullptr;
}

// The coarse density follows the coarse frames' time: frames far slower
// than the 50 ms they are meant to take (a slow machine, a big view; here
// 300 ms more is spent before each is shown) bring the density down as the
// square root of the time, to the least; frames far quicker bring it up
// again. Each coarse frame shows the rope sampled at the density the one
// before it chose.
TEST_F(FrameStepsTest, TheCoarseDensityFollowsTheFrameTime) {
  form->Graphics().EditNaObw->value("200");
  Apply();
  form->FinishFrame();
  form->SetRestSeconds(1e6);
  double extraSeconds = 0.3;
  RgbImage shown;
  form->BeforeCoarsePresent = [&] {
    shown = ReadBackBuffer(form->Panel->w(), form->Panel->h());
    if (extraSeconds > 0) usleep(static_cast<useconds_t>(extraSeconds * 1e6));
  };
  Event(FL_MOVE, 60, 60, 0);
  Event(FL_PUSH, 60, 60, FL_BUTTON1, FL_LEFT_MOUSE);
  int x = 60;
  // One coarse frame of a drag; the density it leaves for the next.
  const auto frame = [&] {
    const auto coarse = form->CoarseFramesPresented;
    x += 3;
    Event(FL_DRAG, x, 60, FL_BUTTON1);
    for (int i = 0; i < 10000 && form->CoarseFramesPresented == coarse; ++i) Fl::check();
    EXPECT_EQ(form->CoarseFramesPresented, coarse + 1);
    return form->CoarseDensity();
  };
  std::vector<std::int32_t> densities = {frame()};
  // Slow: each next density at most sqrt(50 / 300) of the last, down to 3.
  for (int k = 0; k < 6; ++k) {
    const std::int32_t before = densities.back();
    densities.push_back(frame());
    EXPECT_TRUE(shown.rgb == DrawnAtDensity(form, before).rgb) << "frame " << k << " not drawn at " << before;
    EXPECT_LE(densities.back(), std::max<std::int32_t>(kMinGridDensity, std::ceil(before * std::sqrt(0.05 / 0.3))));
  }
  EXPECT_EQ(densities.back(), kMinGridDensity) << testing::PrintToString(densities);
  // Quick: the least density's frames take a few milliseconds; the density
  // rises within a few frames.
  extraSeconds = 0;
  for (int k = 0; k < 12 && densities.back() <= kMinGridDensity + 1; ++k) {
    const std::int32_t before = densities.back();
    densities.push_back(frame());
    EXPECT_TRUE(shown.rgb == DrawnAtDensity(form, before).rgb) << "quick frame " << k << " not drawn at " << before;
  }
  EXPECT_GT(densities.back(), kMinGridDensity + 1) << testing::PrintToString(densities);
  const std::int32_t risen = densities.back();
  frame();
  EXPECT_TRUE(shown.rgb == DrawnAtDensity(form, risen).rgb) << "not drawn at " << risen;
  form->BeforeCoarsePresent = nullptr;
  Event(FL_RELEASE, x, 60, 0, FL_LEFT_MOUSE);
  form->FinishFrame();
}

// After Apply the meshes of a heavy rope are built off the event loop: the
// frame's step returns at once, the view keeps the old picture while the
// loop runs, and then shows the new rope as the frame driver draws it at once;
// a rope applied again before its meshes are done replaces the build.
TEST_F(FrameStepsTest, HeavyMeshesAreBuiltOffTheEventLoop) {
  const RgbImage before = CapturePanel(*form, nullptr);
  const auto presented = form->FramesPresented;
  form->Graphics().EditNaObw->value("1000");
  Apply();
  Fl::check();  // the frame's first step starts the build and returns
  EXPECT_TRUE(form->MeshesBuilding()) << "the meshes were built on the event loop";
  for (int i = 0; i < 20 && form->MeshesBuilding(); ++i) Fl::check();
  EXPECT_EQ(form->FramesPresented, presented) << "the view changed before the new meshes were there";
  form->Graphics().EditNaObw->value("997");
  Apply();
  Fl::check();
  EXPECT_TRUE(form->MeshesBuilding());
  ASSERT_EQ(App.GridDensity, 997);
  const RgbImage shown = Presented();
  EXPECT_FALSE(form->MeshesBuilding());
  SceneMeshes meshes;
  const GRAFVCL& vw = App.ViewWindow;
  RgbImage atOnce;
  PaintBoxPaint(App, App.SceneColors, SceneSwitches{}, meshes, form->ViewMatrix, vw.WorldWidth() / vw.PixelWidth(),
                vw.WorldHeight() / vw.PixelHeight(), form->Panel->w(), form->Panel->h(),
                [&] { atOnce = ReadBackBuffer(form->Panel->w(), form->Panel->h()); });
  EXPECT_TRUE(shown.rgb == atOnce.rgb);
  EXPECT_FALSE(shown.rgb == before.rgb);
}

// A modal dialog, as the colour and save dialogs are: its own loop runs
// the window's events and frame steps until a few steps have gone by.
TForm1* gDialogForm = nullptr;
int gDialogSteps = 0;
void RunModalLoop() {
  Fl_Window dialog(120, 60, "dialog");
  dialog.set_modal();
  dialog.show();
  for (int i = 0; i < gDialogSteps && gDialogForm->FrameRefining(); ++i) Fl::check();
  dialog.hide();
}
int ModalColourDialog(const char*, unsigned char&, unsigned char&, unsigned char&) {
  RunModalLoop();
  return 0;
}
bool ModalSaveDialog(const char*, const char*, std::string*, int*) {
  RunModalLoop();
  return false;
}

GLint DrawFramebufferBound() {
  GLint bound = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  return bound;
}

// Maximising and restoring the window, modal dialogs, a switch and a saved
// picture, each while a frame is half drawn (a "quality" pass open, or a
// plain frame in slices): after each the view presents the frame drawn at
// once, on its white ground, into the window's own framebuffer.
TEST_F(FrameStepsTest, ViewIsDrawnAfterEveryInterruptionOfAnUnfinishedFrame) {
  const ColorChooserFn savedColour = form->Dialogs.chooseColor;
  const FileDialogFn savedSave = form->Dialogs.savePicture;
  form->Dialogs.chooseColor = ModalColourDialog;
  form->Dialogs.savePicture = ModalSaveDialog;
  gDialogForm = form;
  gDialogSteps = 3;
  const int w0 = form->w(), h0 = form->h();
  struct Interruption {
    const char* name;
    std::function<void()> act;
  };
  const Interruption cycle[] = {
      {"maximise", [&] { form->resize(form->x(), form->y(), w0 + 300, h0 + 120); }},
      {"colour dialog", [&] { form->ShapeMouseDown(form->Swatch(0), FL_LEFT_MOUSE, 0, 1, 1); }},
      {"un-maximise", [&] { form->resize(form->x(), form->y(), w0, h0); }},
      {"quality off", [&] { Quality(false); }},
      {"quality on", [&] { Quality(true); }},
      {"picture saved", [&] { form->Button5Click(form->Graphics().Button5); }},
      {"wheel", [&] { form->PaintBoxMouseWheel(form->PaintBox, 1, 60, 60); }},
  };
  for (const bool startQuality : {true, false}) {
    for (const Interruption& step : cycle) {
      SCOPED_TRACE(std::string(step.name) + (startQuality ? ", from a quality frame" : ", from a plain frame"));
      Quality(startQuality);
      form->SetFrameSteps(0, 16);
      form->PaintBoxPaint(form->PaintBox);
      Fl::check();
      Fl::check();
      ASSERT_TRUE(form->FrameRefining());
      step.act();
      // A picture saved finished its frame; the view is drawn again all the same.
      if (!form->FrameRefining()) form->PaintBoxPaint(form->PaintBox);
      form->SetFrameSteps(0, 4096);
      const RgbImage shown = Presented();
      EXPECT_EQ(DrawFramebufferBound(), 0) << "frames go elsewhere than the window";
      ASSERT_EQ(shown.width, form->Panel->w());
      ASSERT_FALSE(shown.rgb.empty());
      // The ground's corner is white, and the rope is there.
      EXPECT_EQ(shown.rgb[0] + shown.rgb[1] + shown.rgb[2], 3 * 255);
      std::size_t ink = 0;
      for (std::size_t i = 0; i + 2 < shown.rgb.size(); i += 3)
        ink += shown.rgb[i] + shown.rgb[i + 1] + shown.rgb[i + 2] < 600;
      EXPECT_GT(ink, shown.rgb.size() / 3 / 100);
      // The frame drawn at once, by the frame driver alone.
      SceneMeshes meshes;
      const GRAFVCL& vw = App.ViewWindow;
      SceneSwitches sw;
      sw.quality = form->Graphics().ChBoxAkum->value() != 0;
      RgbImage atOnce;
      PaintBoxPaint(App, App.SceneColors, sw, meshes, form->ViewMatrix, vw.WorldWidth() / vw.PixelWidth(),
                    vw.WorldHeight() / vw.PixelHeight(), form->Panel->w(), form->Panel->h(),
                    [&] { atOnce = ReadBackBuffer(form->Panel->w(), form->Panel->h()); });
      EXPECT_TRUE(atOnce.rgb == shown.rgb) << "the view is not the frame drawn at once";
    }
  }
  form->Dialogs.chooseColor = savedColour;
  form->Dialogs.savePicture = savedSave;
  form->resize(form->x(), form->y(), w0, h0);
  Steps();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
