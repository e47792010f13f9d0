// The chart as an input, and the view saved and loaded with Ctrl+S / Ctrl+O.
#include "form_fixture.h"

#include "app/chart.h"
#include "app/export.h"
#include "figure/chart_figure.h"
#include "model/helix.h"
#include "model/strands.h"
#include "render/offscreen.h"
#include "render/picture.h"
#include "io/view_file.h"
#include "model/view_rotation.h"

#include <GL/glx.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace torvisk;

namespace fs = std::filesystem;

namespace {

std::string g_dialogName;
int g_dialogCalls = 0;
bool StubDialog(const char*, const char*, std::string* name, int*) {
  ++g_dialogCalls;
  if (g_dialogName.empty()) return false;
  *name = g_dialogName;
  return true;
}

class ViewAndChartTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    if (!form) return;
    form->Dialogs.saveView = StubDialog;
    form->Dialogs.openView = StubDialog;
    form->Dialogs.savePicture = StubDialog;
    g_dialogCalls = 0;
    dir = fs::temp_directory_path() / ("view_and_chart_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }

  // A mouse event on the chart through the toolkit, column and row in the chart.
  void ChartEvent(int event, int column, int row, int button) {
    Fl::e_x = form->PaintBoxWyk->x() + column;
    Fl::e_y = form->PaintBoxWyk->y() + row;
    Fl::e_x_root = Fl::e_x + form->x_root();
    Fl::e_y_root = Fl::e_y + form->y_root();
    if (button) Fl::e_keysym = FL_Button + button;
    Fl::e_state = event == FL_RELEASE ? 0 : (button == FL_LEFT_MOUSE ? FL_BUTTON1 : FL_BUTTON3);
    Fl::handle(event, form);
  }
  void ChartClick(int column, int button = FL_LEFT_MOUSE) {
    ChartEvent(FL_PUSH, column, 20, button);
    ChartEvent(FL_RELEASE, column, 20, button);
  }
  // Ctrl+key with the w box holding the focus, as the toolkit delivers it.
  void CtrlKey(char key) {
    Fl::focus(form->Parameters().EditWsr);
    Fl::e_keysym = key;
    Fl::e_state = FL_CTRL;
    static char text[2];
    text[0] = static_cast<char>(key & 0x1f);
    Fl::e_text = text;
    Fl::e_length = 1;
    Fl::handle(FL_KEYBOARD, form);
    Fl::e_state = 0;
  }

  // The window agrees with w after the chain: the w box, the scroll bar and
  // the parameters.
  void ExpectChainRanFor(double w) {
    EXPECT_EQ(App.w, w);
    EXPECT_EQ(form->Parameters().EditWsr->value(), FormatNumber(w));
    double position = std::trunc(1000 * w);
    position = position < 1 ? 1 : (position > 999 ? 999 : position);
    EXPECT_EQ(form->SBarWsrPosition(), static_cast<int>(position));
    HelixState s;
    s.w = w;
    ComputeHelixParameters(s);
    EXPECT_EQ(App.R1, s.R1);
    EXPECT_EQ(App.H, s.H);
    EXPECT_EQ(form->Parameters().EditRz->value(), FormatNumber(s.R1));
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(ViewAndChartTest, ClickOnTheChartSetsWAndRunsTheChainOnce) {
  const struct {
    int column;
    double w;
  } cases[] = {{150, 0.5}, {1, 1 / 300.0}, {0, 0.000001}, {299, 299 / 300.0}, {87, 87 / 300.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const std::uint64_t frames = form->FrameCount;
    ChartClick(c.column);
    ExpectChainRanFor(c.w);
    EXPECT_EQ(form->FrameCount, frames + 1) << "one frame for one click";
    EXPECT_EQ(App.WChangeBusy, 0);
  }
  // The right button opens the menu and, dismissed, leaves w alone.
  const std::uint64_t frames = form->FrameCount;
  ChartClick(10, FL_RIGHT_MOUSE);
  EXPECT_EQ(ChartMenuShown(), 1);
  ExpectChainRanFor(87 / 300.0);
  EXPECT_EQ(form->FrameCount, frames);
  EXPECT_TRUE(ReportedErrors().empty());
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The drawing library numbers its SVG surfaces across the process.
std::string WithoutSurfaceId(std::string svg) {
  const std::size_t at = svg.find("<g id=\"surface");
  if (at != std::string::npos) svg.erase(at, svg.find('>', at) - at);
  return svg;
}

TEST_F(ViewAndChartTest, ChartMenuSavesTheFigureAtTheCurrentW) {
  ChartClick(87);
  const double w = App.w;
  ChartMenuAnswer() = kSaveChartItem;
  const struct {
    const char* name;
    FigureFormat format;
    const char* head;
  } cases[] = {{"chart.svg", FigureFormat::Svg, "<?xml"},
               {"chart.PDF", FigureFormat::Pdf, "%PDF-"},
               {"chart.png", FigureFormat::Png, "\x89PNG\r\n\x1a\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_dialogName = Path(c.name);
    const std::uint64_t frames = form->FrameCount;
    const int dialogs = g_dialogCalls;
    ChartClick(150, FL_RIGHT_MOUSE);
    EXPECT_EQ(g_dialogCalls, dialogs + 1);
    EXPECT_TRUE(ReportedErrors().empty()) << (ReportedErrors().empty() ? "" : ReportedErrors().front());
    const std::string bytes = ReadAll(g_dialogName);
    EXPECT_EQ(bytes.rfind(c.head, 0), 0u);
    // The window's chart at the window's w, not the column clicked on.
    ChartFigure figure;
    figure.w = w;
    if (c.format == FigureFormat::Svg) {
      const auto want = DrawChartFigure(figure, c.format);
      EXPECT_TRUE(WithoutSurfaceId(bytes) == WithoutSurfaceId(std::string(want.begin(), want.end())));
    }
    EXPECT_EQ(App.w, w);
    EXPECT_EQ(form->FrameCount, frames);
  }
  // A rope of more strands: the chart of that rope, as the window shows it.
  form->Parameters().ComboBoxStrands->value(3 - kMinStrandCount);
  form->ComboBoxStrandsChange(form->Parameters().ComboBoxStrands);
  ASSERT_EQ(App.StrandCount, 3);
  g_dialogName = Path("three.svg");
  ChartClick(150, FL_RIGHT_MOUSE);
  EXPECT_TRUE(ReportedErrors().empty());
  ChartFigure three;
  three.w = App.w;
  three.strandCount = 3;
  const auto want = DrawChartFigure(three, FigureFormat::Svg);
  EXPECT_TRUE(WithoutSurfaceId(ReadAll(g_dialogName)) == WithoutSurfaceId(std::string(want.begin(), want.end())));

  // The PNG has the chart's screen size.
  const std::string png = ReadAll(Path("chart.png"));
  ASSERT_GE(png.size(), 24u);
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 301);
  EXPECT_EQ(be32(20), 300);

  // A failed write: one message naming the file, nothing left behind.
  const struct {
    std::string name;
    const char* why;
  } refused[] = {{Path("missing/chart.svg"), "folder missing"}, {Path("chart.txt"), "no figure extension"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.why);
    ReportedErrors().clear();
    g_dialogName = r.name;
    ChartClick(150, FL_RIGHT_MOUSE);
    ASSERT_EQ(ReportedErrors().size(), 1u);
    EXPECT_NE(ReportedErrors().front().find(r.name), std::string::npos) << ReportedErrors().front();
    EXPECT_EQ(ReportedErrors().front().find('\n'), std::string::npos);
    EXPECT_FALSE(fs::exists(r.name));
  }
  // Cancelling the dialog writes nothing and says nothing.
  ReportedErrors().clear();
  g_dialogName.clear();
  const auto before = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
  ChartClick(150, FL_RIGHT_MOUSE);
  EXPECT_TRUE(ReportedErrors().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), before);
  // Dismissing the menu opens no dialog.
  ChartMenuAnswer() = nullptr;
  const int dialogs = g_dialogCalls;
  ChartClick(150, FL_RIGHT_MOUSE);
  EXPECT_EQ(g_dialogCalls, dialogs);
}

TEST_F(ViewAndChartTest, DragScansWAndClampsPastTheEdges) {
  ChartEvent(FL_PUSH, 30, 50, FL_LEFT_MOUSE);
  ExpectChainRanFor(0.1);
  const struct {
    int column;
    double w;
  } path[] = {{60, 0.2}, {61, 61 / 300.0}, {200, 200 / 300.0}, {300, 0.999999}, {340, 0.999999},
              {-4, 0.000001}, {240, 0.8}};
  double last = App.w;
  for (const auto& p : path) {
    SCOPED_TRACE(p.column);
    const std::uint64_t frames = form->FrameCount;
    ChartEvent(FL_DRAG, p.column, 50, FL_LEFT_MOUSE);
    ExpectChainRanFor(p.w);
    // A move that lands on the same w draws nothing more.
    EXPECT_EQ(form->FrameCount, frames + (p.w == last ? 0 : 1));
    last = p.w;
  }
  ChartEvent(FL_RELEASE, 240, 50, FL_LEFT_MOUSE);
  // The w box is still a working input afterwards.
  form->Parameters().EditWsr->value(LocalizeDecimal("0.3").c_str());
  PressKey(form->Parameters().EditWsr, FL_Enter);
  ExpectChainRanFor(0.3);
  EXPECT_TRUE(ReportedErrors().empty());
}

struct WindowState {
  ViewState view;
  std::string wText, ropeText, densityText;
  int position;
  double R1, H;
  bool operator==(const WindowState&) const = default;
  int strandItem;
};

WindowState Snapshot(TForm1& form) {
  return {form.CurrentView(),
          form.Parameters().EditWsr->value(),
          form.Graphics().EditLRazem->value(),
          form.Graphics().EditNaObw->value(),
          form.SBarWsrPosition(),
          App.R1,
          App.H,
          form.Parameters().ComboBoxStrands->value()};
}

// A state far from the start-up one in every part a view file carries.
void SetDistinctiveState(TForm1& form) {
  form.Swatch(0)->SetBrush(RgbColor(10, 20, 30));
  form.Swatch(1)->SetBrush(RgbColor(200, 0, 100));
  form.Swatch(2)->SetBrush(RgbColor(0, 255, 7));
  form.Swatch(3)->SetBrush(RgbColor(255, 255, 0));
  form.Swatch(4)->SetBrush(RgbColor(1, 2, 3));
  form.Swatch(5)->SetBrush(RgbColor(90, 90, 250));
  form.ShapeMouseDown(nullptr, 0, 0, 0, 0);
  form.Graphics().ChBoxGrid->value(1);
  form.Graphics().ChBoxAkum->value(0);
  form.Graphics().ChBoxH2->value(1);
  form.Graphics().ChBoxKoncowke->value(0);
  form.Graphics().ChBoxLine->value(1);
  // From the start-up matrix, so that the state is the same whichever test
  // ran before.
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(form.ViewMatrix, kIdentity, sizeof kIdentity);
  form.SetStartupViewMatrix();
  form.RotateView(17, -9);
  App.ViewWindow.Scale(-2.25, -11.5, 3.75, 6.125);
  form.PanelResize(form.Panel);
  form.Graphics().EditLRazem->value(LocalizeDecimal("23.5").c_str());
  form.Graphics().EditNaObw->value("17");
  App.w = 0.4321;
  form.SBarWsrChange(&form);
}

// Everything else, without drawing.
void ChangeEverything(TForm1& form) {
  for (int i = 0; i < 6; ++i) form.Swatch(i)->SetBrush(RgbColor(128, 128, 128));
  form.ShapeMouseDown(nullptr, 0, 0, 0, 0);
  for (Fl_Check_Button* box : {form.Graphics().ChBoxGrid, form.Graphics().ChBoxH2, form.Graphics().ChBoxLine})
    box->value(0);
  for (Fl_Check_Button* box : {form.Graphics().ChBoxAkum, form.Graphics().ChBoxKoncowke}) box->value(1);
  form.RotateView(-40, 3);
  App.ViewWindow.Scale(-9, -9, 9, 9);
  form.Graphics().EditLRazem->value("60");
  form.Graphics().EditNaObw->value("33");
  App.RopeLength = 60;
  App.GridDensity = 33;
  App.w = 0.9;
  form.Parameters().EditWsr->value("0.9");
  form.Parameters().ComboBoxStrands->value(5 - kMinStrandCount);
  App.StrandCount = 5;
}

TEST_F(ViewAndChartTest, CtrlSThenCtrlOBringsTheWholeViewBack) {
  SetDistinctiveState(*form);
  const WindowState saved = Snapshot(*form);
  const RgbImage picture = CapturePanel(*form, nullptr);
  EXPECT_EQ(App.GridDensity, 17);
  EXPECT_EQ(App.RopeLength, 23.5);

  g_dialogName = Path("a.view");
  CtrlKey('s');
  EXPECT_EQ(g_dialogCalls, 1);
  ASSERT_TRUE(fs::exists(g_dialogName));
  ASSERT_TRUE(ReportedErrors().empty()) << ReportedErrors()[0];

  ChangeEverything(*form);
  CtrlKey('o');
  EXPECT_EQ(g_dialogCalls, 2);
  ASSERT_TRUE(ReportedErrors().empty()) << ReportedErrors()[0];
  EXPECT_EQ(saved, Snapshot(*form));
  const RgbImage back = CapturePanel(*form, nullptr);
  EXPECT_TRUE(back.rgb == picture.rgb) << "the picture differs after loading the view";

  // A cancelled dialog does nothing.
  g_dialogName.clear();
  const std::uint64_t frames = form->FrameCount;
  CtrlKey('o');
  CtrlKey('s');
  EXPECT_EQ(g_dialogCalls, 4);
  EXPECT_EQ(form->FrameCount, frames);
  EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(ViewAndChartTest, RefusedViewFileGivesOneMessageAndChangesNothing) {
  SetDistinctiveState(*form);
  ViewState good = form->CurrentView();
  ASSERT_NO_THROW(SaveViewFile(Path("good.view"), good));
  ChangeEverything(*form);
  form->SBarWsrChange(form);
  const WindowState before = Snapshot(*form);
  // Every line but the last is sound: nothing may be applied before the fault is seen.
  std::ifstream in(Path("good.view"));
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  text = text.substr(0, text.rfind("hide_line")) + "hide_line = 5\n";
  std::ofstream(Path("bad.view")) << text;

  const std::uint64_t frames = form->FrameCount;
  g_dialogName = Path("bad.view");
  CtrlKey('o');
  ASSERT_EQ(ReportedErrors().size(), 1u);
  EXPECT_NE(ReportedErrors()[0].find("hide_line"), std::string::npos) << ReportedErrors()[0];
  EXPECT_EQ(form->FrameCount, frames);
  EXPECT_EQ(before, Snapshot(*form));
}

// The offscreen renderer given the saved view draws what the window drew:
// of a state set box by box, and of a view fitted and then turned and
// zoomed (about the framed centre), which records no fit.
TEST_F(ViewAndChartTest, ViewFileRendersOffscreenAsTheWindowDrew) {
  for (const bool fitted : {false, true}) {
  SCOPED_TRACE(fitted ? "fitted, then turned and zoomed" : "set box by box");
  SetDistinctiveState(*form);
  if (fitted) {
    form->FitViewClick(form->PaintBox);
    form->PaintBoxMouseDown(form->PaintBox, FL_LEFT_MOUSE, FL_BUTTON1, 50, 50);
    App.LastMouseX = 50;
    App.LastMouseY = 50;
    form->PaintBoxMouseMove(form->PaintBox, FL_BUTTON1, 58, 71);
    form->PaintBoxMouseMove(form->PaintBox, FL_BUTTON1 | FL_CTRL, 70, 60);
    form->PaintBoxMouseUp(form->PaintBox, FL_LEFT_MOUSE, 0, 70, 60);
  }
  const RgbImage window = CapturePanel(*form, nullptr);
  g_dialogName = Path("pic.view");
  CtrlKey('s');
  ViewState view;
  std::string error;
  ASSERT_TRUE(LoadViewFile(g_dialogName, &view, &error)) << error;
  EXPECT_FALSE(view.framing.fit);

  PictureRequest req;
  req.width = form->Panel->w();
  req.height = form->Panel->h();
  ApplyViewToRequest(view, req);

  // One thread keeps one API's context current at a time: the window's goes
  // aside while the offscreen one draws.
  OPENGL& gl = App.GlContext;
  ASSERT_TRUE(glXMakeCurrent(gl.hDC, None, nullptr));
  RgbImage offscreen;
  {
    // Of the window's pixel format, so that only what the file holds can differ.
    std::unique_ptr<OffscreenContext> ctx = OffscreenContext::CreateLikeWindow(req.width, req.height, &error);
    if (ctx) offscreen = RenderPicture(*ctx, ResolvePicture(req));
  }
  ASSERT_TRUE(glXMakeCurrent(gl.hDC, gl.hWnd, gl.hRC));
  if (offscreen.rgb.empty()) GTEST_SKIP() << "no offscreen context: " << error;

  ASSERT_EQ(offscreen.width, window.width);
  ASSERT_EQ(offscreen.height, window.height);
  std::size_t differing = 0;
  int worst = 0;
  for (std::size_t i = 0; i < window.rgb.size(); ++i) {
    const int d = std::abs(window.rgb[i] - offscreen.rgb[i]);
    differing += d != 0;
    worst = std::max(worst, d);
  }
  EXPECT_EQ(differing, 0u) << "worst difference " << worst;
  // The window still draws afterwards.
  EXPECT_TRUE(CapturePanel(*form, nullptr).rgb == window.rgb);
  }
  form->ResetViewClick(form->PaintBox);
}

// The strands control runs the whole chain once: the four values, the
// strands' arrays and one frame, which is the picture the offscreen renderer
// makes of the same view; going back to two gives today's picture again.
TEST_F(ViewAndChartTest, ChoosingThreeStrandsRecomputesAndRepaints) {
  ParametersPage& par = form->Parameters();
  for (Fl_Check_Button* box : {form->Graphics().ChBoxGrid, form->Graphics().ChBoxAkum, form->Graphics().ChBoxH2,
                               form->Graphics().ChBoxKoncowke, form->Graphics().ChBoxLine})
    box->value(box == form->Graphics().ChBoxLine ? 1 : 0);
  // The start-up view, whatever a test before turned or zoomed: the lines
  // hidden, as a line just outside a tube may meet a tube that touches it at
  // one pixel or another on different drivers.
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(form->ViewMatrix, kIdentity, sizeof kIdentity);
  form->SetStartupViewMatrix();
  App.ViewWindow.Scale(-3, -24, 3, 9);
  form->PanelResize(form->Panel);
  App.w = 0.5;
  form->Graphics().EditLRazem->value("40");
  form->Graphics().EditNaObw->value("40");
  form->SBarWsrChange(form);
  const RgbImage two = CapturePanel(*form, nullptr);
  const RgbImage twoChart = form->ChartPicture;
  const double twoR = App.R1;

  std::uint64_t frames = form->FrameCount;
  par.ComboBoxStrands->value(3 - kMinStrandCount);
  par.ComboBoxStrands->do_callback();
  ASSERT_TRUE(ReportedErrors().empty()) << ReportedErrors()[0];
  EXPECT_EQ(form->FrameCount, frames + 1);
  EXPECT_EQ(App.StrandCount, 3);
  EXPECT_EQ(App.w, 0.5);
  // Worked out on their own: at w = 1/2 the pitch term is c = R / sqrt 3
  // (H = 2 pi c), and neighbouring strands, a third of a turn apart, touch
  // where g(u) = 2 (1 - cos(u + 2 pi / 3)) + u^2 / 3 is least, at
  // u = -1.55103786400201 (g' = 0 by bisection); R = 1 / sqrt(g(u)),
  // Lav = 2 pi sqrt(R^2 + c^2), K = R / (R^2 + c^2).
  struct {
    double R1 = 0.957847989032498, H = 3.4746881470803377;
  } p;
  EXPECT_NEAR(App.R1, p.R1, 1e-14);
  EXPECT_NE(App.R1, twoR);
  EXPECT_NEAR(App.H, p.H, 1e-14);
  EXPECT_STREQ(par.EditRz->value(), "0.95784799");
  EXPECT_STREQ(par.EditH->value(), "3.47468815");
  EXPECT_STREQ(par.EditLsr->value(), "6.94937629");
  EXPECT_STREQ(par.EditKz->value(), "0.78300525");
  const auto strands = SampleRopeStrands(3, App.R1, App.H, 40, 40);
  ASSERT_EQ(SampledStrandCount(App), 3);
  for (int k = 0; k < 3; ++k) {
    const SampledStrand st = StrandAt(App, k);
    ASSERT_EQ(st.count, static_cast<std::int32_t>(strands[k].size()));
    EXPECT_EQ(std::memcmp(st.points, strands[k].data(), strands[k].size() * sizeof(WK3D)), 0) << k;
  }
  const RgbImage three = CapturePanel(*form, nullptr);
  EXPECT_FALSE(three.rgb == two.rgb);
  // The chart's curves are the rope's, on its own scale (2 a labelled step
  // for three strands): the radius curve passes through the radius marker's
  // place, which the two-strand curve does not come near.
  auto radiusNear = [](const RgbImage& chart, int column, int row) {
    for (int y = row - 2; y <= row + 2; ++y) {
      const unsigned char* p = &chart.rgb[3 * (static_cast<std::size_t>(y) * chart.width + column)];
      if (p[0] == kRadiusColor.r && p[1] == kRadiusColor.g && p[2] == kRadiusColor.b) return true;
    }
    return false;
  };
  EXPECT_TRUE(radiusNear(form->ChartPicture, 150, ChartRowOf(p.R1 / 2)));
  EXPECT_FALSE(radiusNear(twoChart, 150, ChartRowOf(p.R1 / 2)));
  ASSERT_EQ(form->ChartMarkers.size(), 5u);
  EXPECT_EQ(form->ChartMarkers[0], (std::pair<int, int>{150, ChartY(p.R1 / 2)}));

  // The same choice again changes nothing and draws nothing.
  frames = form->FrameCount;
  par.ComboBoxStrands->do_callback();
  EXPECT_EQ(form->FrameCount, frames);

  // What the window shows is what the command line renders of its view.
  PictureRequest req;
  req.width = form->Panel->w();
  req.height = form->Panel->h();
  ApplyViewToRequest(form->CurrentView(), req);
  EXPECT_EQ(req.rope.strandCount, 3);
  OPENGL& gl = App.GlContext;
  std::string error;
  ASSERT_TRUE(glXMakeCurrent(gl.hDC, None, nullptr));
  RgbImage offscreen;
  {
    std::unique_ptr<OffscreenContext> ctx = OffscreenContext::Create(req.width, req.height, &error);
    if (ctx) offscreen = RenderPicture(*ctx, ResolvePicture(req));
  }
  ASSERT_TRUE(glXMakeCurrent(gl.hDC, gl.hWnd, gl.hRC));
  // The two contexts' lighting may round a shade differently here and there
  // (a level in one channel, as happens after other colours were shown); no
  // more than that.
  if (!offscreen.rgb.empty()) {
    ASSERT_EQ(offscreen.rgb.size(), three.rgb.size());
    int differing = 0, worst = 0;
    for (std::size_t i = 0; i < three.rgb.size(); ++i) {
      const int d = std::abs(three.rgb[i] - offscreen.rgb[i]);
      differing += d != 0;
      worst = std::max(worst, d);
    }
    EXPECT_LE(worst, 1);
    EXPECT_LE(differing, 20);
  }

  // Ctrl+S and Ctrl+O carry the strand count, as every other part of the view.
  g_dialogName = Path("three.view");
  CtrlKey('s');
  par.ComboBoxStrands->value(2 - kMinStrandCount);
  par.ComboBoxStrands->do_callback();
  CtrlKey('o');
  ASSERT_TRUE(ReportedErrors().empty()) << ReportedErrors()[0];
  EXPECT_EQ(App.StrandCount, 3);
  EXPECT_EQ(par.ComboBoxStrands->value(), 3 - kMinStrandCount);
  EXPECT_TRUE(CapturePanel(*form, nullptr).rgb == three.rgb);

  par.ComboBoxStrands->value(2 - kMinStrandCount);
  par.ComboBoxStrands->do_callback();
  EXPECT_EQ(App.StrandCount, 2);
  EXPECT_EQ(App.R1, twoR);
  EXPECT_EQ(SampledStrandCount(App), 2);
  EXPECT_TRUE(CapturePanel(*form, nullptr).rgb == two.rgb);
  EXPECT_TRUE(form->ChartPicture.rgb == twoChart.rgb);
}

}  // namespace
