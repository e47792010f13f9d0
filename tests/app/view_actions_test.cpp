// The 3D view's own actions with real X input: its keys and its right-click
// menu change the view as the matching drags do, Keep proportions keeps one
// scale through resizes, a zoom at the view window's limits stops quietly.
// Each step waits for the event it needs, never for a fixed time.
#include "x_input.h"

#include "app/chart_window.h"
#include "app/export.h"
#include "app/form_pages.h"
#include "io/view_file.h"
#include "test_files.h"
#include "model/strands.h"
#include "model/view_rotation.h"
#include "read_bmp.h"
#include "run_command.h"

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

// The view menu in tests: records what it offered and answers MenuAnswer.
std::vector<ViewMenuEntry> gOffered;
int gMenuShown = 0;
const char* gMenuAnswer = nullptr;
const char* RecordViewMenu(const ViewMenuEntry* entries, int count, const MenuPlace*) {
  ++gMenuShown;
  gOffered.assign(entries, entries + count);
  return gMenuAnswer;
}

std::array<double, 16> Matrix() {
  std::array<double, 16> m{};
  std::copy(SharedForm()->ViewMatrix, SharedForm()->ViewMatrix + 16, m.begin());
  return m;
}

// The pixels' extent where pred holds.
struct Box {
  int x0, y0, x1, y1;
};
Box Extent(const RgbImage& shot, bool (*pred)(const unsigned char*)) {
  Box b{shot.width, shot.height, -1, -1};
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      if (!pred(&shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3])) continue;
      b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    }
  return b;
}
// Anything but the white background; the box's pink (222, 80, 119), shaded.
bool kInk(const unsigned char* p) { return !(p[0] > 245 && p[1] > 245 && p[2] > 245); }
bool kPink(const unsigned char* p) { return p[0] > 90 && p[2] > p[1] + 10 && p[0] > p[2] + 40; }

struct Rect {
  double x0, y0, x1, y1;
};
Rect Current() {
  const GRAFVCL& vw = App.ViewWindow;
  return {vw.XMin(), vw.YMin(), vw.XMax(), vw.YMax()};
}

class ViewActionsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    if (!form) return;
    form->Dialogs.viewMenu = RecordViewMenu;
    gMenuShown = 0;
    gMenuAnswer = nullptr;
    if (form->KeepProportions()) form->KeepProportionsClick(form->PaintBox);
    form->size(551, 485);
    Fl::check();
    Restore();
    ASSERT_EQ(App.ViewWindow.PixelWidth(), 249);
    ASSERT_EQ(App.ViewWindow.PixelHeight(), 481);
    // The X keyboard focus on the window, the toolkit's on the view.
    FocusWindow(form);
    form->Panel->take_focus();
    ASSERT_EQ(Fl::focus(), form->Panel);
  }
  void TearDown() override {
    if (!form) return;
    if (form->KeepProportions()) form->KeepProportionsClick(form->PaintBox);
    if (form->SmoothEdges()) form->SmoothEdgesClick(form->PaintBox);
    if (form->CurrentView().switches.hideBox) form->HidePropsClick(form->PaintBox, kHideBoxItem);
    if (form->CurrentView().switches.hideHandles) form->HidePropsClick(form->PaintBox, kHideHandlesItem);
    form->Graphics().ChBoxKoncowke->value(0);
    form->size(551, 485);
    Fl::check();
    Restore();
  }
  // The start-up view, as Home gives it: no fit or look left from before.
  void Restore() { form->ResetViewClick(form->PaintBox); }
  // A key on the X server; then waits until done() holds and the view has
  // begun a frame since the key was sent.
  bool PressKey(KeySym sym, bool shift, const std::function<bool()>& done) {
    const auto frames = form->FrameCount;
    SendKey(sym, shift);
    return WaitFor([&] { return done() && form->FrameCount > frames; });
  }
  bool PressKeyTurning(KeySym sym) {
    const auto before = Matrix();
    return PressKey(sym, false, [&] { return Matrix() != before; });
  }
  bool PressKeyMoving(KeySym sym, bool shift) {
    const Rect before = Current();
    return PressKey(sym, shift, [&] {
      const Rect r = Current();
      return r.x0 != before.x0 || r.y0 != before.y0 || r.x1 != before.x1 || r.y1 != before.y1;
    });
  }
  bool PressKeyFitting(KeySym sym) {
    return PressKey(sym, false, [&] { return form->CurrentFraming().fit; });
  }
  bool PressKeyToggling(KeySym sym) {
    const bool before = form->KeepProportions();
    return PressKey(sym, false, [&] { return form->KeepProportions() != before; });
  }
  // Resizes the window and waits until a frame of the new size has been
  // presented: the OpenGL drawable takes the window's new size only then.
  bool ResizeTo(int w, int h) {
    const auto presented = form->FramesPresented;
    form->size(w, h);
    XSync(fl_display, False);
    return WaitFor([&] { return App.ViewWindow.PixelWidth() == w - 302 && form->FramesPresented > presented; });
  }
  // Pointer moves and buttons at view pixels, on the X server.
  void MoveTo(int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(fl_display, fl_xid(form->Panel), RootWindow(fl_display, fl_screen), x, y, &rx, &ry,
                          &child);
    XTestFakeMotionEvent(fl_display, -1, rx, ry, CurrentTime);
    XFlush(fl_display);
    WaitFor([&] { return App.LastMouseX == x && App.LastMouseY == y; });
  }
  void Button(unsigned b, bool down) {
    XTestFakeButtonEvent(fl_display, b, down ? True : False, CurrentTime);
    XFlush(fl_display);
  }
  void ExpectRect(const Rect& want) {
    const Rect r = Current();
    EXPECT_NEAR(r.x0, want.x0, 1e-12);
    EXPECT_NEAR(r.y0, want.y0, 1e-12);
    EXPECT_NEAR(r.x1, want.x1, 1e-12);
    EXPECT_NEAR(r.y1, want.y1, 1e-12);
  }
  void ExpectStartUp() {
    ExpectRect({-3, -24, 3, 9});
    EXPECT_EQ(App.ViewWindow.ZoomCenterX(), 0);
    EXPECT_EQ(App.ViewWindow.ZoomCenterY(), 0);
    const std::array<double, 16> start = {0, 0, 1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(Matrix(), start);
  }
};

// The arrows turn as a drag of 10 pixels: by hand, 0.04 rad a pixel about
// the eye axis across the drag, from the start-up columns (model x, y, z in
// eye space: (0, 0, 1), (1, 0, 0), (0, -1, 0)).
TEST_F(ViewActionsTest, ArrowKeysTurnAsATenPixelDrag) {
  const double s = std::sin(0.4), c = std::cos(0.4);
  struct Case {
    const char* name;
    KeySym key;
    double columns[3][3];
  };
  const Case cases[] = {
      {"Right: about the eye's -y", XK_Right, {{-s, 0, c}, {c, 0, s}, {0, -1, 0}}},
      {"Left: about the eye's +y", XK_Left, {{s, 0, c}, {c, 0, -s}, {0, -1, 0}}},
      {"Up: about the eye's +x", XK_Up, {{0, -s, c}, {1, 0, 0}, {0, -c, -s}}},
      {"Down: about the eye's -x", XK_Down, {{0, s, c}, {1, 0, 0}, {0, -c, s}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Restore();
    const int lastX = App.LastMouseX, lastY = App.LastMouseY;
    ASSERT_TRUE(PressKeyTurning(k.key));
    const auto m = Matrix();
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row) EXPECT_NEAR(m[4 * col + row], k.columns[col][row], 1e-12) << col << "," << row;
    ExpectRect({-3, -24, 3, 9});
    // The pointer's own last position is kept for the mouse.
    EXPECT_EQ(App.LastMouseX, lastX);
    EXPECT_EQ(App.LastMouseY, lastY);
  }
}

// A press that comes right behind a pointer move, before the window has
// handled the move (the toolkit then drops the move): the drag still turns
// from where the button went down, 10 pixels right as the Right key's turn.
TEST_F(ViewActionsTest, ADragTurnsFromWhereTheButtonWentDown) {
  MoveTo(50, 50);
  const double s = std::sin(0.4), c = std::cos(0.4);
  const double want[3][3] = {{-s, 0, c}, {c, 0, s}, {0, -1, 0}};
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(fl_display, fl_xid(form->Panel), RootWindow(fl_display, fl_screen), 100, 100, &rx, &ry,
                        &child);
  XTestFakeMotionEvent(fl_display, -1, rx, ry, CurrentTime);
  XTestFakeButtonEvent(fl_display, 1, True, CurrentTime);
  XSync(fl_display, False);
  MoveTo(110, 100);
  Button(1, false);
  ASSERT_TRUE(WaitFor([] { return App.LastMouseX == 110 && Matrix()[0] != 0; }));
  const auto m = Matrix();
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(m[4 * col + row], want[col][row], 1e-12) << col << "," << row;
}

// Shift+arrows pan as a right drag of 10 pixels; + and - zoom about the
// centre by the wheel's notch. By hand on the 249 x 481 view of (-3, -24) to
// (3, 9): 10 pixels are 60 / 249 across and 330 / 481 up; a notch scales by
// b = 1 + 50 / 249 about (0, -7.5).
TEST_F(ViewActionsTest, ShiftArrowsPanPlusAndMinusZoomAboutTheCentre) {
  const double px = 60.0 / 249, py = 330.0 / 481, b = 1 + 50.0 / 249;
  struct Case {
    const char* name;
    KeySym key;
    bool shift;
    Rect want;
  };
  const Case cases[] = {
      {"Shift+Right: the picture moves right", XK_Right, true, {-3 - px, -24, 3 - px, 9}},
      {"Shift+Left", XK_Left, true, {-3 + px, -24, 3 + px, 9}},
      {"Shift+Down: the picture moves down", XK_Down, true, {-3, -24 + py, 3, 9 + py}},
      {"Shift+Up", XK_Up, true, {-3, -24 - py, 3, 9 - py}},
      {"+ magnifies", XK_KP_Add, false, {-3 / b, -7.5 - 16.5 / b, 3 / b, -7.5 + 16.5 / b}},
      {"- shrinks", XK_minus, false, {-3 * b, -7.5 - 16.5 * b, 3 * b, -7.5 + 16.5 * b}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Restore();
    const auto m = Matrix();
    ASSERT_TRUE(PressKeyMoving(k.key, k.shift));
    ExpectRect(k.want);
    EXPECT_EQ(Matrix(), m);
  }
}

// Home brings back the start-up orientation, world rectangle and zoom
// centre after turns, pans and zooms.
TEST_F(ViewActionsTest, HomeResetsTheView) {
  ASSERT_TRUE(PressKeyTurning(XK_Right));
  ASSERT_TRUE(PressKeyMoving(XK_Up, true));
  ASSERT_TRUE(PressKeyMoving(XK_KP_Add, false));
  ASSERT_NE(Current().x0, -3);
  ASSERT_TRUE(PressKeyMoving(XK_Home, false));
  ExpectStartUp();
}

// A right click without movement opens the menu, with the keys beside its
// entries; its entries act; a right drag pans and opens nothing.
TEST_F(ViewActionsTest, RightClickOpensTheMenuRightDragPans) {
  MoveTo(100, 100);
  Button(3, true);
  Button(3, false);
  ASSERT_TRUE(WaitFor([] { return gMenuShown == 1; }));
  std::vector<std::string> labels;
  for (const ViewMenuEntry& e : gOffered) labels.emplace_back(e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{kResetViewItem, kFitItem, kKeepProportionsItem, kStartLookItem,
                                              kSideLookItem, kEndLookItem, kObliqueLookItem, kSmoothEdgesItem,
                                              kHideBoxItem, kHideHandlesItem, kHidePropsItem, kSavePictureItem,
                                              kSaveChartItem, kChartWindowItem}));
  for (std::size_t i = 7; i <= 10; ++i) {
    EXPECT_TRUE(gOffered[i].toggle) << labels[i];
    EXPECT_FALSE(gOffered[i].on) << labels[i] << " is off at start";
  }
  EXPECT_EQ(gOffered[0].shortcut, FL_Home);
  EXPECT_EQ(gOffered[1].shortcut, 'f');
  EXPECT_TRUE(gOffered[2].toggle);
  EXPECT_FALSE(gOffered[2].on) << "Keep proportions is off at start";
  ExpectRect({-3, -24, 3, 9});

  // A drag of (20, 10) pans 20 * 6 / 249 left and 10 * 33 / 481 up.
  Button(3, true);
  MoveTo(110, 105);
  MoveTo(120, 110);
  Button(3, false);
  ASSERT_TRUE(WaitFor([] { return std::abs(App.ViewWindow.XMin() - (-3 - 120.0 / 249)) < 1e-12; }));
  EXPECT_NEAR(App.ViewWindow.YMin(), -24 + 330.0 / 481, 1e-12);
  // The menu's Reset view, then the toggle, by a right click each.
  gMenuAnswer = kResetViewItem;
  Button(3, true);
  Button(3, false);
  ASSERT_TRUE(WaitFor([] { return gMenuShown == 2; }));
  ExpectStartUp();
  gMenuAnswer = kKeepProportionsItem;
  Button(3, true);
  Button(3, false);
  ASSERT_TRUE(WaitFor([&] { return form->KeepProportions(); }));
  EXPECT_DOUBLE_EQ(App.ViewWindow.ScaleX(), App.ViewWindow.ScaleY());
  EXPECT_EQ(gMenuShown, 3);
}

// Fit (F) and the looks (1 to 4) show the whole rope centred at one scale:
// seen from its end the box, 6 by 6, is a square; from the side the rope,
// 40 long and 2 across, lies wide; from the start-up side it stands tall.
// (The fitted rectangle is the framing's own; only its effect is judged.)
TEST_F(ViewActionsTest, FitAndLooksFrameTheRopeAtOneScale) {
  enum Shape { kTall, kWide, kSquare };
  struct Case {
    const char* name;
    KeySym key;
    Shape shape;  // of the silhouette
    std::optional<ViewLook> look;
  };
  const Case cases[] = {{"F", XK_f, kTall, std::nullopt},
                        {"1 start", XK_1, kTall, ViewLook::Start},
                        {"2 side", XK_2, kWide, ViewLook::Side},
                        {"3 end", XK_3, kSquare, ViewLook::End},
                        {"4 oblique", XK_4, kWide, ViewLook::Oblique}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Restore();
    ASSERT_TRUE(PressKeyFitting(k.key));
    // A saved view records the look and the fit.
    const ViewFraming framing = form->CurrentView().framing;
    EXPECT_TRUE(framing.fit);
    if (k.look) {
      EXPECT_EQ(framing.look, k.look);
    }
    EXPECT_NEAR(App.ViewWindow.ScaleX(), App.ViewWindow.ScaleY(), 1e-9 * App.ViewWindow.ScaleX());
    const RgbImage shot = CapturePanel(*form, form->PaintBox);
    const Box all = Extent(shot, kInk), box = Extent(shot, kPink);
    const int x0 = all.x0, x1 = all.x1, y0 = all.y0, y1 = all.y1;
    ASSERT_GE(x1, 0) << "nothing drawn";
    // Centred, with a small margin on the sides it fills.
    EXPECT_NEAR(x0, shot.width - 1 - x1, 3);
    EXPECT_NEAR(y0, shot.height - 1 - y1, 3);
    EXPECT_TRUE(x0 <= 0.06 * shot.width || y0 <= 0.06 * shot.height) << x0 << " " << y0;
    EXPECT_GE(std::min(x0, y0), 3);
    const int w = x1 - x0, h = y1 - y0;
    if (k.shape == kSquare) {
      // The arrow reaches out beside the square box.
      EXPECT_NEAR(box.x1 - box.x0, box.y1 - box.y0, 2);
      EXPECT_GT(box.x1 - box.x0, 100);
    } else {
      EXPECT_EQ(w > h, k.shape == kWide) << w << " by " << h;
    }
    // A turn after it is no longer the look.
    ASSERT_TRUE(PressKeyTurning(XK_Right));
    EXPECT_FALSE(form->CurrentView().framing.look.has_value());
  }
}

// The menu's Smooth edges draws the view's frame 4 times larger and
// averages it in screen space: the picture render --antialias 4 makes of
// the same view (give or take a level where the window's depth buffer
// breaks a tie otherwise). The view is made large enough for the large
// frame to take four tiles. Picked again, the plain frame is back.
TEST_F(ViewActionsTest, SmoothEdgesDrawsWhatRenderAntialiasDraws) {
  const auto pick = [](TForm1* f, const char* item) {
    gMenuAnswer = item;
    f->PaintBoxContextMenu(f->PaintBox);
    gMenuAnswer = nullptr;
  };
  ASSERT_TRUE(ResizeTo(302 + 560, 540));
  const int w = form->Panel->w(), h = form->Panel->h();
  ASSERT_GT(4 * w, 2048);
  ASSERT_GT(4 * h, 2048);
  const RgbImage plain = CapturePanel(*form, form->PaintBox);
  pick(form, kSmoothEdgesItem);
  ASSERT_TRUE(form->SmoothEdges());
  const RgbImage smooth = CapturePanel(*form, form->PaintBox);
  TempFolder dir("torvisk_smooth");
  std::string error;
  ASSERT_NO_THROW(SaveViewFile(dir / "v.view", form->CurrentView()));
  const CommandResult r = RunTorvisk("render --size " + std::to_string(w) + "x" + std::to_string(h) +
                                     " --antialias 4 --view " + ShellQuoted(dir / "v.view") +
                                     " --out " + ShellQuoted(dir / "a.bmp"));
  ASSERT_EQ(r.status, 0) << r.err;
  RgbImage expected;
  ASSERT_TRUE(ReadBmp(dir / "a.bmp", &expected, &error)) << error;
  ASSERT_EQ(smooth.rgb.size(), expected.rgb.size());
  long off = 0, apart = 0;
  for (std::size_t i = 0; i < smooth.rgb.size(); ++i) {
    off += std::abs(smooth.rgb[i] - expected.rgb[i]) > 1;
    apart += smooth.rgb[i] != plain.rgb[i];
  }
  EXPECT_LE(off, static_cast<long>(smooth.rgb.size() / 2000));
  EXPECT_GT(apart, 1000) << "the edges are smoothed";
  pick(form, kSmoothEdgesItem);
  EXPECT_FALSE(form->SmoothEdges());
  EXPECT_EQ(CapturePanel(*form, form->PaintBox).rgb, plain.rgb);
}

// Hide box, Hide handles and Hide props take those props out of the view
// and, picked again, put them back; Hide props ticks "tip" with them and
// clears it again; each shows as on while it is.
TEST_F(ViewActionsTest, TheMenuHidesAndShowsTheProps) {
  const auto pick = [](TForm1* f, const char* item) {
    gMenuAnswer = item;
    f->PaintBoxContextMenu(f->PaintBox);
    gMenuAnswer = nullptr;
  };
  const auto count = [](const RgbImage& shot, bool (*pred)(const unsigned char*)) {
    long n = 0;
    for (std::size_t i = 0; i < shot.rgb.size(); i += 3) n += pred(&shot.rgb[i]);
    return n;
  };
  // The handles' blue (61, 148, 173) and the cylinder's magenta, shaded.
  const auto blue = [](const unsigned char* p) { return p[2] > p[1] + 10 && p[1] > p[0] + 30; };
  const auto magenta = [](const unsigned char* p) { return p[0] > 100 && p[2] > 100 && p[1] < 25; };
  const RgbImage plain = CapturePanel(*form, form->PaintBox);
  ASSERT_GT(count(plain, kPink), 100);
  ASSERT_GT(count(plain, blue), 20);
  ASSERT_GT(count(plain, magenta), 20);
  pick(form, kHideBoxItem);
  RgbImage shot = CapturePanel(*form, form->PaintBox);
  EXPECT_EQ(count(shot, kPink), 0);
  EXPECT_GT(count(shot, blue), 20);
  pick(form, kHideHandlesItem);
  shot = CapturePanel(*form, form->PaintBox);
  EXPECT_EQ(count(shot, kPink), 0);
  EXPECT_EQ(count(shot, blue), 0);
  EXPECT_GT(count(shot, magenta), 20);
  pick(form, kHideBoxItem);
  pick(form, kHideHandlesItem);
  EXPECT_EQ(CapturePanel(*form, form->PaintBox).rgb, plain.rgb);
  pick(form, kHidePropsItem);
  EXPECT_EQ(form->Graphics().ChBoxKoncowke->value(), 1);
  form->PaintBoxContextMenu(form->PaintBox);
  EXPECT_TRUE(gOffered[10].on) << "Hide props shows as on";
  shot = CapturePanel(*form, form->PaintBox);
  EXPECT_EQ(count(shot, kPink) + count(shot, blue) + count(shot, magenta), 0);
  EXPECT_GT(count(shot, kInk), 1000) << "the rope stays";
  pick(form, kHidePropsItem);
  EXPECT_EQ(form->Graphics().ChBoxKoncowke->value(), 0);
  EXPECT_EQ(CapturePanel(*form, form->PaintBox).rgb, plain.rgb);
}

// Keep proportions: after the window is made wide and flat, the end look
// still shows the square box square; without it the same resize stretches
// the square; a resize back gives the rectangle the user had.
TEST_F(ViewActionsTest, KeepProportionsKeepsTheBoxSquareThroughAResize) {
  const auto boxSides = [&] {
    const Box b = Extent(CapturePanel(*form, form->PaintBox), kPink);
    return std::pair<int, int>(b.x1 - b.x0 + 1, b.y1 - b.y0 + 1);
  };
  ASSERT_TRUE(PressKeyToggling(XK_p));
  ASSERT_TRUE(form->KeepProportions());
  ASSERT_TRUE(PressKey(XK_3, false, [&] { return form->CurrentFraming().look == ViewLook::End; }));
  const Rect before = Current();
  ASSERT_TRUE(ResizeTo(900, 300));
  EXPECT_DOUBLE_EQ(App.ViewWindow.ScaleX(), App.ViewWindow.ScaleY());
  const auto [w, h] = boxSides();
  EXPECT_GT(w, 40);
  EXPECT_NEAR(w, h, 2) << "round tubes, a square box";
  ASSERT_TRUE(ResizeTo(551, 485));
  const Rect back = Current();
  EXPECT_NEAR(back.x0, before.x0, 1e-9);
  EXPECT_NEAR(back.y1, before.y1, 1e-9);

  ASSERT_TRUE(PressKeyToggling(XK_p));
  ASSERT_FALSE(form->KeepProportions());
  ASSERT_TRUE(ResizeTo(900, 300));
  const auto [sw, sh] = boxSides();
  EXPECT_GT(sw, sh + 20) << "without it the square is stretched";
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
