// Boxes that answer, with real keys: a value a box cannot use turns it red
// and its tooltip says why and what was used; editing it clears the mark.
#include "x_input.h"

#include "app/export.h"
#include "app/file_dialog.h"
#include "app/folder_picker.h"
#include "app/help_window.h"

#include <FL/Fl_Browser_.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Valuator.H>

#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include <string>

using namespace torvisk;

namespace {

class AnswersTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    if (!form) return;
    startPage_ = form->PageControl1->value();
    FocusWindow(form);
  }
  void TearDown() override {
    if (!form) return;
    GraphicsPage& gr = form->Graphics();
    PicturesPage& pic = form->Pictures();
    for (auto [box, text] : {std::pair<Fl_Input*, const char*>{gr.EditNaObw, "40"}, {gr.EditLRazem, "40"},
                             {pic.EditWN, "50"}, {pic.EditWpocz, "0.3"}, {pic.EditWkonc, "1"}}) {
      box->value(text);
      form->EditNaBialo(box);
    }
    form->Parameters().EditWsr->value("0.707107");
    form->SBarWsrChange(form->Parameters().EditWsr);
    Apply();
    form->PageControl1->value(startPage_);
    form->SBarWsr->take_focus();
  }
  Fl_Widget* startPage_ = nullptr;
};

bool Red(const Fl_Widget* box) { return box->color() == fl_rgb_color(255, 0, 0); }
std::string Tip(const Fl_Widget* box) { return box->tooltip() ? box->tooltip() : ""; }

// Each refused input, typed and then Enter (which applies) or Tab (which
// leaves the box): the box turns red, its tooltip says why and what was
// used; a key typed into it clears the mark and brings its own tooltip back.
TEST_F(AnswersTest, RefusedInputTurnsTheBoxRedAndSaysWhy) {
  ParametersPage& par = form->Parameters();
  GraphicsPage& gr = form->Graphics();
  PicturesPage& pic = form->Pictures();
  struct Case {
    const char* name;
    Fl_Group* page;
    Fl_Input* box;
    const char* typed;
    KeySym key;
    const char* shown;                // the box's text afterwards
    std::vector<const char*> saying;  // in the tooltip
  };
  const Case cases[] = {
      {"w not a number", form->TabSheet1, par.EditWsr, "abc", XK_Return, "0.707107",
       {"\"abc\" is not a number", "w stays 0.707107"}},
      {"w too large: clamped", form->TabSheet1, par.EditWsr, "5", XK_Return, "5", {"\"5\"", "w = 0.999999 is used"}},
      {"w negative: clamped", form->TabSheet1, par.EditWsr, "-2", XK_Return, "-2", {"w = 0.000001 is used"}},
      {"density not a number, Enter", form->TabSheet2, gr.EditNaObw, "x", XK_Return, "x",
       {"not a whole number", "the density 10 is used"}},
      {"density too large, Enter", form->TabSheet2, gr.EditNaObw, "5000", XK_Return, "1000",
       {"\"5000\" is outside 3 to 1000", "the density 1000 is used"}},
      {"density too small, left", form->TabSheet2, gr.EditNaObw, "2", XK_Tab, "2", {"3 to 1000", "Apply uses 3"}},
      {"rope not a number, left", form->TabSheet2, gr.EditLRazem, "long", XK_Tab, "long",
       {"not a length from 0.01 to 100000", "Apply uses 40"}},
      {"rope negative, Enter", form->TabSheet2, gr.EditLRazem, "-5", XK_Return, "0.01",
       {"\"-5\" is outside 0.01 to 100000", "0.01 is used"}},
      {"N pictures 1, left", form->TabSheet3, pic.EditWN, "1", XK_Tab, "1",
       {"not a whole number from 2 to 9000", "no series starts"}},
      {"W start 1.5, left", form->TabSheet3, pic.EditWpocz, "1.5", XK_Tab, "1.5", {"not a number from 0 to 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->PageControl1->value(c.page);
    Fl::check();
    App.w = 0.707107;
    form->SBarWsrChange(form);
    c.box->value(c.typed);
    form->EditNaBialo(c.box);
    const std::string ownTip = Tip(c.box);
    ASSERT_TRUE(c.box->take_focus());
    SendKey(c.key);
    ASSERT_TRUE(WaitFor([&] { return Red(c.box); })) << "tooltip: " << Tip(c.box);
    EXPECT_STREQ(c.box->value(), c.shown);
    for (const char* part : c.saying) EXPECT_NE(Tip(c.box).find(part), std::string::npos) << Tip(c.box);
    // The box's own tooltip still follows the reason.
    EXPECT_NE(Tip(c.box).find(ownTip), std::string::npos);
    ASSERT_TRUE(c.box->take_focus());
    c.box->position(c.box->size());
    SendKey(XK_BackSpace);
    ASSERT_TRUE(WaitFor([&] { return !Red(c.box); }));
    EXPECT_EQ(Tip(c.box), ownTip);
  }
  EXPECT_TRUE(ReportedErrors().empty());
}

// The ends of each box's range are taken when the box is left, and the
// values just past them refused, each refusal naming what Apply will use.
TEST_F(AnswersTest, EachRangeEndsWhereItsBoxSays) {
  GraphicsPage& gr = form->Graphics();
  PicturesPage& pic = form->Pictures();
  struct Case {
    Fl_Group* page;
    Fl_Input* box;
    const char* typed;
    const char* saying;  // null: taken
  };
  const Case cases[] = {
      {form->TabSheet2, gr.EditNaObw, "3", nullptr},
      {form->TabSheet2, gr.EditNaObw, "1000", nullptr},
      {form->TabSheet2, gr.EditNaObw, "2", "\"2\" is not a whole number from 3 to 1000: Apply uses 3"},
      {form->TabSheet2, gr.EditNaObw, "1001", "\"1001\" is not a whole number from 3 to 1000: Apply uses 1000"},
      {form->TabSheet2, gr.EditLRazem, "0.01", nullptr},
      {form->TabSheet2, gr.EditLRazem, "100000", nullptr},
      {form->TabSheet2, gr.EditLRazem, "0.0099", "\"0.0099\" is not a length from 0.01 to 100000: Apply uses 0.01"},
      {form->TabSheet2, gr.EditLRazem, "100001",
       "\"100001\" is not a length from 0.01 to 100000: Apply uses 100000"},
      {form->TabSheet3, pic.EditWN, "2", nullptr},
      {form->TabSheet3, pic.EditWN, "9000", nullptr},
      {form->TabSheet3, pic.EditWN, "9001", "\"9001\" is not a whole number from 2 to 9000"},
      {form->TabSheet3, pic.EditWpocz, "0", nullptr},
      {form->TabSheet3, pic.EditWpocz, "1", nullptr},
      {form->TabSheet3, pic.EditWpocz, "-0.0001", "\"-0.0001\" is not a number from 0 to 1"},
      {form->TabSheet3, pic.EditWkonc, "0", nullptr},
      {form->TabSheet3, pic.EditWkonc, "1", nullptr},
      {form->TabSheet3, pic.EditWkonc, "1.0001", "\"1.0001\" is not a number from 0 to 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box->label() ? c.box->label() : "") + " " + c.typed);
    form->PageControl1->value(c.page);
    Fl::check();
    c.box->value(c.typed);
    form->EditNaBialo(c.box);
    ASSERT_TRUE(c.box->take_focus());
    Fl::check();
    SendKey(XK_Tab);
    ASSERT_TRUE(WaitFor([&] { return Fl::focus() != c.box; }));
    if (c.saying) {
      EXPECT_TRUE(Red(c.box));
      EXPECT_EQ(Tip(c.box).rfind(c.saying, 0), 0u) << Tip(c.box);
    } else {
      EXPECT_FALSE(Red(c.box)) << Tip(c.box);
    }
    form->EditNaBialo(c.box);
  }
  // Enter applies the density's and the rope's ends as they are.
  form->PageControl1->value(form->TabSheet2);
  Fl::check();
  for (const auto& [typed, density] : {std::pair<const char*, int>{"3", 3}, {"1000", 1000}}) {
    gr.EditNaObw->value(typed);
    ASSERT_TRUE(gr.EditNaObw->take_focus());
    SendKey(XK_Return);
    ASSERT_TRUE(WaitFor([&] { return App.GridDensity == density; })) << typed;
    EXPECT_FALSE(Red(gr.EditNaObw));
  }
  gr.EditNaObw->value("40");
  gr.EditLRazem->value("0.01");
  ASSERT_TRUE(gr.EditLRazem->take_focus());
  SendKey(XK_Return);
  ASSERT_TRUE(WaitFor([] { return App.RopeLength == 0.01; }));
  EXPECT_FALSE(Red(gr.EditLRazem));
}

// Accepted input leaves the box as it is; Enter in the density box applies
// as the Apply button does.
TEST_F(AnswersTest, AcceptedInputStaysWhiteAndEnterApplies) {
  GraphicsPage& gr = form->Graphics();
  form->PageControl1->value(form->TabSheet2);
  Fl::check();
  gr.EditNaObw->value("12");
  ASSERT_TRUE(gr.EditNaObw->take_focus());
  SendKey(XK_Return);
  ASSERT_TRUE(WaitFor([] { return App.GridDensity == 12; }));
  EXPECT_FALSE(Red(gr.EditNaObw));
  gr.EditLRazem->value("20");
  ASSERT_TRUE(gr.EditLRazem->take_focus());
  SendKey(XK_KP_Enter);
  ASSERT_TRUE(WaitFor([] { return App.RopeLength == 20; }));
  EXPECT_FALSE(Red(gr.EditLRazem));
  // Leaving a good box marks nothing.
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return Fl::focus() != gr.EditLRazem; }));
  EXPECT_FALSE(Red(gr.EditLRazem));
}

// The four values show whole in their tooltips, after their hints. By hand
// at w = 3/4, where the two strands touch across the axis: R = 1/2,
// H = w 2 pi R / sqrt(1 - w^2) = 3 pi / sqrt 7, Lav = H / w = 4 pi / sqrt 7,
// K = R / (R^2 + (H / 2 pi)^2) = 0.5 / (1/4 + 9/28) = 7/8; to 8 decimals.
TEST_F(AnswersTest, ValuesShowWholeInTheirTooltips) {
  const ParametersPage& par = form->Parameters();
  form->Parameters().EditWsr->value("0.75");
  form->SBarWsrChange(form->Parameters().EditWsr);
  Apply();
  const std::pair<const Fl_Input*, const char*> boxes[] = {{par.EditRz, "external radius vector: 0.5"},
                                                           {par.EditH, "pitch: 3.56223124"},
                                                           {par.EditLsr, "average lenght: 4.74964165"},
                                                           {par.EditKz, "external curvature: 0.875"}};
  for (const auto& [box, tip] : boxes) EXPECT_EQ(Tip(box), tip);
}

// Every control a user can work says what it does: all but the labels,
// frames and the window's own containers.
TEST_F(AnswersTest, EveryControlHasATooltip) {
  std::vector<Fl_Widget*> untold;
  std::function<void(Fl_Widget*)> visit = [&](Fl_Widget* w) {
    // A list's own scroll bars belong to it.
    if (dynamic_cast<Fl_Browser_*>(w)) {
      if (!w->tooltip()) untold.push_back(w);
      return;
    }
    if (Fl_Group* g = w->as_group()) {
      // The 3D panel is a window of its own, and a control.
      if (w == form->Panel && !w->tooltip()) untold.push_back(w);
      for (int i = 0; i < g->children(); ++i) visit(g->child(i));
      return;
    }
    const bool control = dynamic_cast<Fl_Input_*>(w) || dynamic_cast<Fl_Button*>(w) || dynamic_cast<Fl_Menu_*>(w) ||
                         dynamic_cast<Fl_Browser_*>(w) || dynamic_cast<Fl_Valuator*>(w) ||
                         dynamic_cast<TShape*>(w) || w == form->PaintBoxWyk;
    if (control && !w->tooltip()) untold.push_back(w);
  };
  visit(form);
  for (Fl_Widget* w : untold) ADD_FAILURE() << "no tooltip: " << (w->label() ? w->label() : "(unlabelled)") << " at "
                                            << w->x() << "," << w->y();
}

}  // namespace

namespace {

std::string gChooserTitle;
int RecordChooser(const char* title, unsigned char&, unsigned char&, unsigned char&) {
  gChooserTitle = title;
  return 0;
}

// The colour dialog's title names the part its swatch colours.
TEST_F(AnswersTest, ColourDialogNamesItsPart) {
  const ColorChooserFn saved = form->Dialogs.chooseColor;
  form->Dialogs.chooseColor = RecordChooser;
  const char* const want[] = {"Color: box", "Color: helix 1", "Color: helix 2",
                              "Color: handle", "Color: cylinder", "Color: arrow"};
  for (int i = 0; i < 6; ++i) {
    form->ShapeMouseDown(form->Swatch(i), FL_LEFT_MOUSE, 0, 1, 1);
    EXPECT_EQ(gChooserTitle, want[i]);
  }
  form->Dialogs.chooseColor = saved;
}

// The strand box and the core box through the keyboard: Space opens the
// strands' list and Down, Return choose in it; a core typed and Enter makes
// the layer rest on it (its radius the core's, its numbers and chart with
// it); a core that cannot be turns the box red, saying why, and none is
// drawn; the swatch's colour reaches the core's slot and its switch hides it.
TEST_F(AnswersTest, StrandAndCoreBoxesTakeWhatIsTyped) {
  ParametersPage& par = form->Parameters();
  form->PageControl1->value(form->TabSheet1);
  Fl::check();
  App.w = 0.9;
  form->SBarWsrChange(form);

  ASSERT_TRUE(par.ComboBoxStrands->take_focus());
  SendKey(XK_space);
  for (int i = 0; i < 4; ++i) SendKey(XK_Down);
  SendKey(XK_Return);
  ASSERT_TRUE(WaitFor([] { return App.StrandCount == 6; })) << App.StrandCount;
  EXPECT_EQ(par.ComboBoxStrands->value(), 6 - kMinStrandCount);
  EXPECT_FALSE(HasCore(App.Core));
  const double bare = App.R1;
  const RgbImage chartBare = form->ChartPicture;

  ASSERT_TRUE(par.EditCore->take_focus());
  SendText("1.5");
  SendKey(XK_Return);
  ASSERT_TRUE(WaitFor([] { return App.Core.kind == RopeCore::Kind::Diameter; }));
  EXPECT_EQ(App.Core.diameter, 1.5);
  EXPECT_EQ(App.CoreDiameter, 1.5);
  EXPECT_TRUE(App.CoreTouches);
  EXPECT_EQ(App.R1, 1.25);
  EXPECT_GT(bare, 1.0);
  EXPECT_LT(bare, 1.25);
  EXPECT_STREQ(par.EditRz->value(), LocalizeDecimal("1.25").c_str());
  EXPECT_NE(std::string(par.EditDerived->value()).find(LocalizeDecimal("core 1.5")), std::string::npos);
  EXPECT_FALSE(form->ChartPicture.rgb == chartBare.rgb);
  EXPECT_FALSE(Red(par.EditCore));

  // The core's colour and its hide switch, by the keyboard.
  const ColorChooserFn saved = form->Dialogs.chooseColor;
  form->Dialogs.chooseColor = [](const char* title, unsigned char& r, unsigned char& g, unsigned char& b) {
    gChooserTitle = title;
    r = 10, g = 20, b = 30;
    return 1;
  };
  ASSERT_TRUE(par.ShapeCore->take_focus());
  SendKey(XK_space);
  ASSERT_TRUE(WaitFor([] { return App.SceneColors.slot[kCoreColorSlot][0] == ChannelFromByte(10); }));
  EXPECT_EQ(gChooserTitle, "Color: core");
  EXPECT_EQ(App.SceneColors.slot[kCoreColorSlot][2], ChannelFromByte(30));
  form->Dialogs.chooseColor = saved;
  par.ShapeCore->SetBrush(SlotColor(DefaultSceneColors().slot[kCoreColorSlot]));
  form->ShapeMouseDown(nullptr, 0, 0, 0, 0);
  ASSERT_TRUE(par.ChBoxCore->take_focus());
  SendKey(XK_space);
  ASSERT_TRUE(WaitFor([&] { return par.ChBoxCore->value() == 1; }));
  EXPECT_TRUE(form->CurrentView().switches.hideCore);

  // The touching core: R as without a core, the core 2 R - 1.
  ASSERT_TRUE(par.EditCore->take_focus());
  par.EditCore->position(0, par.EditCore->size());
  SendText("touch");
  SendKey(XK_Return);
  ASSERT_TRUE(WaitFor([] { return App.Core.kind == RopeCore::Kind::Touch; }));
  EXPECT_EQ(App.R1, bare);
  EXPECT_EQ(App.CoreDiameter, 2 * bare - 1);

  // Not a core: red, saying why, the core drawn stays.
  par.EditCore->position(0, par.EditCore->size());
  SendText("thick");
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return Red(par.EditCore); }));
  EXPECT_NE(Tip(par.EditCore).find("\"thick\" is no core"), std::string::npos) << Tip(par.EditCore);
  EXPECT_EQ(App.Core.kind, RopeCore::Kind::Touch);

  // Two strands meet on the axis at w = 0.9: no touching core, none drawn.
  par.EditCore->value("touch");
  form->EditNaBialo(par.EditCore);
  par.ComboBoxStrands->value(2 - kMinStrandCount);
  par.ComboBoxStrands->do_callback();
  EXPECT_TRUE(Red(par.EditCore));
  EXPECT_NE(Tip(par.EditCore).find("meet on the axis"), std::string::npos) << Tip(par.EditCore);
  EXPECT_FALSE(HasCore(App.Core));
  EXPECT_EQ(App.CoreDiameter, 0.0);
  // and from w = 0.6 on down it is there again.
  App.w = 0.6;
  form->SBarWsrChange(form);
  EXPECT_FALSE(Red(par.EditCore));
  EXPECT_EQ(App.Core.kind, RopeCore::Kind::Touch);
  EXPECT_GT(App.CoreDiameter, 0.0);
  EXPECT_TRUE(ReportedErrors().empty());
}

}  // namespace

namespace {

std::vector<std::string> gButtonLabels;
// Between the first and second picture the user presses Escape; the window
// handles its events until the button is up.
void EscapeOnFirst(TForm1& form) {
  gButtonLabels.emplace_back(form.Pictures().SButtonSave->label());
  if (gButtonLabels.size() != 1) return;
  SendKey(XK_Escape);
  WaitFor([&] { return form.Pictures().SButtonSave->value() == 0; });
}

// While a series drawn on the event loop runs its button reads "Stop";
// Escape stops it after the picture in hand; one line then says what was
// written, and the window is back at its w.
TEST_F(AnswersTest, EscapeStopsASeriesThatSaysWhatItWrote) {
  form->DrawSavesOnThread = false;
  std::string dir = testing::TempDir() + "torvisk_answers_XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  PicturesPage& pic = form->Pictures();
  const std::string caption = pic.SButtonSave->label();
  PictureFolders(*form).SetFolder(dir);
  form->PageControl1->value(form->TabSheet3);
  App.w = 0.6;
  form->SBarWsrChange(form);
  pic.EditWpocz->value("0.3");
  pic.EditWkonc->value("0.5");
  pic.EditWN->value("2");
  for (Fl_Input* box : {pic.EditWpocz, pic.EditWkonc, pic.EditWN}) form->EditNaBialo(box);
  const SeriesEventsFn saved = form->Dialogs.seriesEvents;
  form->Dialogs.seriesEvents = EscapeOnFirst;
  gButtonLabels.clear();
  pic.SButtonSave->take_focus();
  pic.SButtonSave->value(1);
  pic.SButtonSave->do_callback();
  form->Dialogs.seriesEvents = saved;
  EXPECT_EQ(gButtonLabels, std::vector<std::string>{"Stop"});
  EXPECT_EQ(std::string(pic.LabelProgress->label()), "1 of 3 pictures written to " + dir + "; stopped");
  EXPECT_EQ(pic.SButtonSave->label(), caption);
  EXPECT_EQ(pic.SButtonSave->value(), 0);
  EXPECT_EQ(App.w, 0.6);
  EXPECT_STREQ(form->Parameters().EditWsr->value(), "0.6");
  EXPECT_TRUE(ReportedErrors().empty());
  PictureFolders(*form).SetFolder(".");
  pic.EditWkonc->value("1");
  pic.EditWN->value("50");
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

namespace {

// The keyboard reaches the swatches and the folder list: Space on a swatch
// opens its chooser; Tab into the list puts it on a line shown selected.
TEST_F(AnswersTest, KeyboardReachesSwatchesAndTheFolderList) {
  const ColorChooserFn saved = form->Dialogs.chooseColor;
  form->Dialogs.chooseColor = RecordChooser;
  gChooserTitle.clear();
  form->PageControl1->value(form->TabSheet2);
  Fl::check();
  ASSERT_TRUE(form->Graphics().ChBoxLine->take_focus());
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return Fl::focus() == form->Swatch(0); }));
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return Fl::focus() == form->Swatch(1); }));
  SendKey(XK_space);
  ASSERT_TRUE(WaitFor([] { return !gChooserTitle.empty(); }));
  EXPECT_EQ(gChooserTitle, "Color: helix 1");
  form->Dialogs.chooseColor = saved;

  PicturesPage& pic = form->Pictures();
  form->PageControl1->value(form->TabSheet3);
  Fl::check();
  pic.DirectoryListBox1->deselect();
  ASSERT_GT(pic.DirectoryListBox1->size(), 0);
  ASSERT_TRUE(pic.DriveComboBox1->take_focus());
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return Fl::focus() == pic.DirectoryListBox1; }));
  EXPECT_EQ(pic.DirectoryListBox1->value(), 1);
}

// A pixel of the screen in a window's own coordinates.
unsigned long ScreenPixel(Fl_Window* win, int x, int y) {
  XSync(fl_display, False);
  XImage* image = XGetImage(fl_display, fl_xid(win), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xffffffff;
  const unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return p;
}
bool Black(unsigned long p) { return p == 0; }

// The keyboard's place shows: on a colour swatch a dotted frame just outside
// it, on the 3D view a dotted frame along its edges, both gone when the
// focus moves on.
TEST_F(AnswersTest, FocusShowsOnTheSwatchesAndTheView) {
  form->PageControl1->value(form->TabSheet2);
  Fl::check();
  TShape* swatch = form->Swatch(1);
  // Down the frame's left edge, two columns left of the swatch and clear of
  // its neighbours' frames: some dots black.
  const auto swatchMarked = [&] {
    for (int y = swatch->y() + 2; y < swatch->y() + swatch->h() - 2; ++y)
      if (Black(ScreenPixel(form, swatch->x() - 2, y))) return true;
    return false;
  };
  ASSERT_TRUE(form->Graphics().ChBoxLine->take_focus());
  ASSERT_TRUE(WaitFor([&] { return !swatchMarked(); }));
  ASSERT_TRUE(form->Swatch(0)->take_focus());
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return Fl::focus() == swatch && swatchMarked(); }));
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return Fl::focus() != swatch && !swatchMarked(); }));

  // The view's top row: white background, but dashed while it has the keys.
  const auto viewMarked = [&] {
    int black = 0;
    for (int x = 4; x < 60; ++x) black += Black(ScreenPixel(form->Panel, x, 1));
    return black > 10;
  };
  ASSERT_TRUE(form->SBarWsr->take_focus());
  ASSERT_TRUE(WaitFor([&] { return !form->FrameRefining() && !viewMarked(); }));
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return Fl::focus() == form->Panel && viewMarked(); }));
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return Fl::focus() != form->Panel && !viewMarked(); }));
}

const MenuPlace* gMenuPlace = nullptr;
int gViewMenus = 0;
const char* RecordKeyboardMenu(const ViewMenuEntry*, int, const MenuPlace* at) {
  ++gViewMenus;
  gMenuPlace = at;
  return nullptr;
}

// The Menu key and Shift+F10 open the view's menu from wherever the focus
// is, over the view; F1 opens the help, which lists the keys, every entry of
// the menus and every box.
TEST_F(AnswersTest, MenuKeyShiftF10AndF1) {
  const ViewMenuFn saved = form->Dialogs.viewMenu;
  form->Dialogs.viewMenu = RecordKeyboardMenu;
  gViewMenus = 0;
  form->PageControl1->value(form->TabSheet2);
  Fl::check();
  ASSERT_TRUE(form->Graphics().EditNaObw->take_focus());
  SendKey(XK_Menu);
  ASSERT_TRUE(WaitFor([] { return gViewMenus == 1; }));
  EXPECT_NE(gMenuPlace, nullptr);
  ASSERT_TRUE(form->Panel->take_focus());
  SendKey(XK_F10, true);
  ASSERT_TRUE(WaitFor([] { return gViewMenus == 2; }));
  form->Dialogs.viewMenu = saved;

  SendKey(XK_F1);
  ASSERT_TRUE(WaitFor([&] { return form->HelpWindow() && form->HelpWindow()->shown(); }));
  const std::string help = HelpText();
  for (const char* part : {"Shift+F10", "F1", "Ctrl+S", "Escape", kResetViewItem, kFitItem, kKeepProportionsItem,
                           kStartLookItem, kSideLookItem, kEndLookItem, kObliqueLookItem, kSavePictureItem,
                           kSaveChartItem, kChartWindowItem, kNewFolderItem, "w =", "strands =",
                           "Lenght used rope", "Density grid", "W start =", "W end =", "N pictures =",
                           "Name files ="}) {
    std::string p = part;
    if (p.size() > 3 && p.compare(p.size() - 3, 3, "...") == 0) p.resize(p.size() - 3);
    EXPECT_NE(help.find(p), std::string::npos) << part;
  }
  form->HelpWindow()->hide();
}

// Ctrl+Q closes the window as its close button does.
TEST_F(AnswersTest, CtrlQClosesTheWindow) {
  InFreshProgram([] {
    TForm1* f = SharedForm();
    ASSERT_NE(f, nullptr);
    FocusWindow(f);
    SendKey(XK_q, false, true);
    ASSERT_TRUE(WaitFor([&] { return f->Destroyed(); }));
    EXPECT_FALSE(f->shown());
  });
}

// The window system is told the smallest size the layout fits in: the
// control column of 302 and a view of 100 beside it; the pages' 262 rows
// and the top of the chart.
// (In a fresh program: the toolkit pins the size of a window a program
// resizes itself, as the other tests do.)
TEST_F(AnswersTest, WindowHasAMinimumSize) {
  InFreshProgram([] {
    TForm1* f = SharedForm();
    ASSERT_NE(f, nullptr);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(fl_display, fl_xid(f), &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 402);
    EXPECT_EQ(hints.min_height, 300);
    // No largest size: the window can be maximised.
    EXPECT_TRUE(!(hints.flags & PMaxSize) || hints.max_width == 0 || hints.max_width > 402);
  });
}

// The dialogs remember a folder only while it exists.
TEST(DialogFolder, RememberedOnlyWhileItExists) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string dir = testing::TempDir() + "torvisk_folder_XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  SetLastDialogFolder(dir);
  EXPECT_EQ(LastDialogFolder(), dir);
  SetLastDialogFolder(dir + "/not-there");
  EXPECT_EQ(LastDialogFolder(), dir);
  ASSERT_EQ(rmdir(dir.c_str()), 0);
  EXPECT_EQ(LastDialogFolder(), cwd);
}

}  // namespace

namespace {

std::string gTypedPath;
// Once the chooser shows its name box, the whole text is selected and a
// full path typed over it, then Enter.
void TypeIntoChooser(void*) {
  auto* input = dynamic_cast<Fl_File_Input*>(Fl::focus());
  if (!input || !input->visible_r()) return Fl::repeat_timeout(0.05, TypeIntoChooser);
  input->position(input->size(), 0);
  SendText(gTypedPath);
  SendKey(XK_Return);
}

// A full path typed into the chooser's name box is the name chosen; the
// chooser does not put its own folder in front of it again.
TEST_F(AnswersTest, ChooserTakesAFullPathTyped) {
  std::string dir = testing::TempDir() + "torvisk_chooser_XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  SetLastDialogFolder(dir);
  gTypedPath = dir + "/sub/typed.bmp";
  Fl::add_timeout(0.0, TypeIntoChooser);
  std::string name;
  EXPECT_TRUE(ChooseFile(true, "Typed path", "bmp\t*.bmp", &name));
  Fl::remove_timeout(TypeIntoChooser);
  EXPECT_EQ(name, gTypedPath);
  EXPECT_EQ(LastDialogFolder(), dir + "/sub");
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
