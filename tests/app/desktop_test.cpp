// The window as a desktop user meets it: Tab, the keys and wheel of the
// scroll bar, Enter in the folder list, the wheel over the 3D view, labels
// inside their boxes, the window class and icon, saved views, the progress
// of a series.
#include "form_fixture.h"

#include "app/export.h"
#include "app/folder_picker.h"

#include <FL/Fl_Tabs.H>
#include <FL/filename.H>
#include <FL/fl_draw.H>

#include <X11/Xutil.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

class DesktopTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    if (!form) return;
    std::string templ = testing::TempDir() + "torvisk_desktop_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    startPage_ = form->PageControl1->value();
  }
  void TearDown() override {
    if (!form) return;
    form->PageControl1->value(startPage_);
    PictureFolders(*form).SetFolder(".");
    form->SBarWsr->take_focus();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // A key as the X server delivers it to the window: through the toolkit's
  // event dispatch, to the focus first.
  int Key(int key, int state = 0) {
    Fl::e_keysym = key;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    return Fl::handle(FL_KEYBOARD, form);
  }
  void ShowPage(Fl_Group* page) {
    form->PageControl1->value(page);
    Fl::check();
  }
  std::string dir_;
  Fl_Widget* startPage_ = nullptr;
};

// Each page's controls in its tab order, then the tab headers, the scroll
// bar and the 3D view, and round again; Shift+Tab goes the other way.
TEST_F(DesktopTest, TabGoesRoundEveryPageAndWraps) {
  const ParametersPage& par = form->Parameters();
  const GraphicsPage& gr = form->Graphics();
  const PicturesPage& pic = form->Pictures();
  struct Page {
    Fl_Group* sheet;
    std::vector<Fl_Widget*> order;
  };
  const Page pages[] = {
      {form->TabSheet1,
       {par.EditWsr, par.EditRz, par.EditH, par.EditLsr, par.EditKz, par.ComboBoxStrands, par.EditCore, par.ShapeCore,
        par.ChBoxCore, par.ButtonOptimum, par.EditDerived}},
      {form->TabSheet2,
       {gr.EditNaObw, gr.Button1, gr.EditLRazem, gr.Button5, gr.ChBoxGrid, gr.ChBoxAkum, gr.ChBoxH2, gr.ChBoxKoncowke,
        gr.ChBoxLine, gr.Shape0, gr.Shape1, gr.Shape2, gr.Shape3, gr.Shape4, gr.Shape5}},
      {form->TabSheet3,
       {pic.EditWpocz, pic.EditWkonc, pic.EditWN, pic.EditNameFiles, pic.DriveComboBox1, pic.DirectoryListBox1,
        pic.SButtonSave}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.sheet->label());
    ShowPage(page.sheet);
    std::vector<Fl_Widget*> cycle = page.order;
    cycle.push_back(form->PageControl1);
    cycle.push_back(form->SBarWsr);
    cycle.push_back(form->Panel);
    ASSERT_TRUE(form->Panel->take_focus());
    // Twice round, so that the wrap from the scroll bar to the page is seen.
    for (std::size_t i = 0; i < 2 * cycle.size(); ++i) {
      EXPECT_EQ(Key(FL_Tab), 1);
      EXPECT_EQ(Fl::focus(), cycle[i % cycle.size()]) << "Tab " << i + 1;
    }
    ASSERT_EQ(Fl::focus(), form->Panel);
    for (std::size_t i = 0; i < cycle.size(); ++i) {
      EXPECT_EQ(Key(FL_Tab, FL_SHIFT), 1);
      EXPECT_EQ(Fl::focus(), cycle[cycle.size() - 2 - (i % cycle.size())]) << "Shift+Tab " << i + 1;
      if (Fl::focus() == cycle.front()) break;
    }
    EXPECT_EQ(Fl::focus(), cycle.front());
    EXPECT_EQ(Key(FL_Tab, FL_SHIFT), 1);
    EXPECT_EQ(Fl::focus(), form->Panel) << "Shift+Tab from the first control wraps to the 3D view";
  }
}

// The keys and both wheels move the scroll bar by its own rule and run the
// change chain, as a click on it does.
TEST_F(DesktopTest, ScrollBarKeysAndWheelRunTheChangeChain) {
  ASSERT_TRUE(form->SBarWsr->take_focus());
  struct Case {
    const char* name;
    int event, key, dx, dy;
    int from, to;
  };
  const Case cases[] = {
      {"Right", FL_KEYBOARD, FL_Right, 0, 0, 500, 501},   {"Left", FL_KEYBOARD, FL_Left, 0, 0, 500, 499},
      {"Down", FL_KEYBOARD, FL_Down, 0, 0, 500, 501},     {"Up", FL_KEYBOARD, FL_Up, 0, 0, 500, 499},
      {"PageDown", FL_KEYBOARD, FL_Page_Down, 0, 0, 500, 510},
      {"PageUp", FL_KEYBOARD, FL_Page_Up, 0, 0, 500, 490},
      {"PageUp at the start", FL_KEYBOARD, FL_Page_Up, 0, 0, 5, 1},
      {"Home", FL_KEYBOARD, FL_Home, 0, 0, 500, 1},       {"End", FL_KEYBOARD, FL_End, 0, 0, 500, 999},
      {"wheel down", FL_MOUSEWHEEL, 0, 0, 1, 500, 501},   {"wheel up", FL_MOUSEWHEEL, 0, 0, -3, 500, 497},
      {"wheel right", FL_MOUSEWHEEL, 0, 2, 0, 500, 502},  {"wheel past the end", FL_MOUSEWHEEL, 0, 0, 5, 997, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->SBarWsr->value(c.from);
    form->SBarWsr->do_callback();
    ASSERT_DOUBLE_EQ(App.w, c.from * 0.001);
    const auto frames = form->FrameCount;
    if (c.event == FL_KEYBOARD) {
      EXPECT_EQ(Key(c.key), 1);
    } else {
      Fl::e_dx = c.dx;
      Fl::e_dy = c.dy;
      EXPECT_EQ(form->SBarWsr->handle(FL_MOUSEWHEEL), 1);
    }
    EXPECT_EQ(form->SBarWsrPosition(), c.to);
    EXPECT_DOUBLE_EQ(App.w, c.to * 0.001);
    EXPECT_STREQ(form->Parameters().EditWsr->value(), FormatNumber(c.to * 0.001).c_str());
    EXPECT_EQ(form->FrameCount, frames + 1) << "the chain ran once";
  }
  // Home at the start changes nothing and draws nothing.
  form->SBarWsr->value(1);
  form->SBarWsr->do_callback();
  const auto frames = form->FrameCount;
  EXPECT_EQ(Key(FL_Home), 1);
  EXPECT_EQ(form->FrameCount, frames);
  form->SBarWsr->value(707);
  form->SBarWsr->do_callback();
  EXPECT_TRUE(ReportedErrors().empty());
}

// Enter in the folder list enters the selected folder, ".." goes up.
TEST_F(DesktopTest, EnterInTheFolderListEntersTheSelectedFolder) {
  ASSERT_EQ(::mkdir((dir_ + "/alpha").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir_ + "/beta").c_str(), 0755), 0);
  ShowPage(form->TabSheet3);
  FolderPicker& folders = PictureFolders(*form);
  folders.SetFolder(dir_);
  Fl_Hold_Browser* list = form->Pictures().DirectoryListBox1;
  ASSERT_EQ(list->size(), 3);  // "..", alpha, beta
  ASSERT_TRUE(list->take_focus());
  // The arrow keys choose the line, as the user would.
  EXPECT_EQ(Key(FL_Down), 1);
  EXPECT_EQ(Key(FL_Down), 1);
  EXPECT_EQ(Key(FL_Down), 1);
  ASSERT_STREQ(list->text(list->value()), "beta");
  EXPECT_EQ(folders.Folder(), dir_) << "moving in the list enters nothing";
  EXPECT_EQ(Key(FL_Enter), 1);
  EXPECT_EQ(folders.Folder(), dir_ + "/beta");
  EXPECT_EQ(form->CurrentDirectory, dir_ + "/beta");
  ASSERT_GE(list->size(), 1);
  list->select(1);  // ".."
  list->value(1);
  EXPECT_EQ(Key(FL_KP_Enter), 1);
  EXPECT_EQ(folders.Folder(), dir_);
}

// The wheel over the 3D view zooms both axes alike, about the pointer.
TEST_F(DesktopTest, WheelOverTheViewZoomsAboutThePointer) {
  GRAFVCL& vw = App.ViewWindow;
  const double x0 = vw.XMin(), y0 = vw.YMin(), x1 = vw.XMax(), y1 = vw.YMax();
  auto worldAt = [&](int px, int py) {
    return std::pair<double, double>{vw.XMin() + (px + 0.5) / vw.PixelWidth() * vw.WorldWidth(),
                                     vw.YMax() - (py + 0.5) / vw.PixelHeight() * vw.WorldHeight()};
  };
  const int px = 60, py = 100;
  const auto under = worldAt(px, py);
  const double b = 1.0 + 5.0 * TForm1::kWheelNotchPixels / vw.PixelWidth();
  Fl::e_x = px;
  Fl::e_y = py;
  Fl::e_dx = 0;
  Fl::e_dy = -2;  // two notches away from the user: in
  const auto frames = form->FrameCount;
  EXPECT_EQ(form->Panel->handle(FL_MOUSEWHEEL), 1);
  EXPECT_EQ(form->FrameCount, frames + 1);
  EXPECT_NEAR(vw.WorldWidth(), (x1 - x0) / (b * b), 1e-9 * (x1 - x0));
  EXPECT_NEAR(vw.WorldHeight(), (y1 - y0) / (b * b), 1e-9 * (y1 - y0));
  const auto still = worldAt(px, py);
  EXPECT_NEAR(still.first, under.first, 1e-9 * (x1 - x0));
  EXPECT_NEAR(still.second, under.second, 1e-9 * (y1 - y0));
  Fl::e_dy = 2;  // and back out
  EXPECT_EQ(form->Panel->handle(FL_MOUSEWHEEL), 1);
  EXPECT_NEAR(vw.XMin(), x0, 1e-9 * (x1 - x0));
  EXPECT_NEAR(vw.XMax(), x1, 1e-9 * (x1 - x0));
  EXPECT_NEAR(vw.YMin(), y0, 1e-9 * (y1 - y0));
  EXPECT_NEAR(vw.YMax(), y1, 1e-9 * (y1 - y0));
  // Far past the view window's limits the wheel stops, quietly.
  Fl::e_dy = 100000;
  EXPECT_EQ(form->Panel->handle(FL_MOUSEWHEEL), 1);
  EXPECT_TRUE(ReportedErrors().empty());
  vw.Scale(x0, y0, x1, y1);
  form->PanelResize(form->Panel);
}

// On every page, as the window draws it at start: no label leaves ink outside its own box.
// Around each label a ring two pixels wide must show the page's background,
// except where another control stands.
TEST_F(DesktopTest, NoLabelDrawsOutsideItsBox) {
  for (Fl_Group* sheet : {form->TabSheet1, form->TabSheet2, form->TabSheet3}) {
    SCOPED_TRACE(sheet->label());
    ShowPage(sheet);
    // Drawn as the window draws the column, into a picture of its own: the
    // screen may hold other windows over this one.
    form->make_current();
    const int W = form->PanelPulpit->w(), H = form->PageControl1->y() + form->PageControl1->h();
    Fl_Offscreen picture = fl_create_offscreen(W, H);
    fl_begin_offscreen(picture);
    form->PanelPulpit->damage(FL_DAMAGE_ALL);
    form->PanelPulpit->draw();
    std::unique_ptr<uchar[]> pixels(fl_read_image(nullptr, 0, 0, W, H));
    fl_end_offscreen();
    fl_delete_offscreen(picture);
    ASSERT_TRUE(pixels);
    auto at = [&](int x, int y) { return pixels.get() + (static_cast<std::size_t>(y) * W + x) * 3; };
    std::vector<Fl_Widget*> others;
    std::vector<Fl_Box*> labels;
    for (int i = 0; i < sheet->children(); ++i) {
      Fl_Widget* child = sheet->child(i);
      if (auto* label = dynamic_cast<TLabel*>(child); label && label->label() && *label->label())
        labels.push_back(label);
      else
        others.push_back(child);
    }
    others.push_back(form->SBarWsr);
    ASSERT_GE(labels.size(), 5u);
    for (Fl_Box* label : labels) {
      SCOPED_TRACE(label->label());
      auto covered = [&](int x, int y) {
        for (Fl_Widget* o : others)
          if (o != label && x >= o->x() && x < o->x() + o->w() && y >= o->y() && y < o->y() + o->h()) return true;
        for (Fl_Box* l : labels)
          if (l != label && x >= l->x() && x < l->x() + l->w() && y >= l->y() && y < l->y() + l->h()) return true;
        return false;
      };
      int bad = 0, ink = 0;
      for (int y = label->y() - 2; y < label->y() + label->h() + 2; ++y)
        for (int x = label->x() - 2; x < label->x() + label->w() + 2; ++x) {
          if (x < 0 || y < 0 || x >= W || y >= H) continue;
          const bool inside = x >= label->x() && x < label->x() + label->w() && y >= label->y() &&
                              y < label->y() + label->h();
          const uchar* p = at(x, y);
          const bool background = p[0] == 240 && p[1] == 240 && p[2] == 240;
          if (inside)
            ink += !background;
          else if (!background && !covered(x, y))
            ++bad;
        }
      EXPECT_EQ(bad, 0) << "pixels not background next to the label";
      EXPECT_GT(ink, 10) << "the label's text is not inside its box";
    }
  }
}

// A long folder shows its end, the folder itself, and the whole path as a tooltip.
TEST_F(DesktopTest, LongSeriesFolderShowsItsEnd) {
  std::string path = dir_;
  for (const char* part : {"a_rather_long_folder_name", "and_another_one_below_it", "pictures_of_ropes"}) {
    path += "/";
    path += part;
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  }
  PictureFolders(*form).SetFolder(path);
  auto* label = dynamic_cast<TLabel*>(form->Pictures().LabelDIR);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(std::string(label->label()), path);
  ASSERT_NE(label->tooltip(), nullptr);
  EXPECT_EQ(std::string(label->tooltip()), path);
  const std::string shown = label->Shown();
  EXPECT_EQ(shown.rfind("...", 0), 0u) << shown;
  EXPECT_NE(shown.find("ropes"), std::string::npos) << shown;
  fl_font(label->labelfont(), label->labelsize());
  EXPECT_LE(fl_width(shown.c_str()), label->w());
  EXPECT_EQ(label->x() + label->w(), 4 + 16 + 110) << "the label keeps its width";
  // A short one is shown whole.
  PictureFolders(*form).SetFolder("/");
  EXPECT_EQ(label->Shown(), "/");
}

// Every window of the program carries the class torvisk/Torvisk and the icon.
TEST_F(DesktopTest, WindowClassAndIconAreTheProgramsOwn) {
  EXPECT_STREQ(form->xclass(), "torvisk");
  EXPECT_STREQ(Fl_Window::default_xclass(), "torvisk");
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(fl_display, fl_xid(form), &hint), 0);
  EXPECT_STREQ(hint.res_name, "torvisk");
  EXPECT_STREQ(hint.res_class, "Torvisk");
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_STREQ(form->label(), "View helices; author: Quillmarn");
  // The icon, as the window manager reads it: width, height, then pixels.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom icon = XInternAtom(fl_display, "_NET_WM_ICON", False);
  ASSERT_EQ(XGetWindowProperty(fl_display, fl_xid(form), icon, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                               &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  ASSERT_GE(count, 2u);
  const long* longs = reinterpret_cast<const long*>(data);
  EXPECT_EQ(longs[0], 64);
  EXPECT_EQ(longs[1], 64);
  EXPECT_EQ(count, 2u + 64u * 64u);
  long opaque = 0;
  for (unsigned long i = 2; i < count; ++i) opaque += ((static_cast<unsigned long>(longs[i]) >> 24) & 255) == 255;
  EXPECT_GT(opaque, 400) << "the icon shows the strands";
  XFree(data);
}

struct ViewDialogs {
  std::string folder, answer, filter, title;
  int calls = 0;
};
ViewDialogs gViews;
bool SaveViewStub(const char* title, const char* filter, std::string* name, int*) {
  ++gViews.calls;
  gViews.title = title;
  gViews.filter = filter;
  *name = gViews.folder + "/" + gViews.answer;
  return true;
}
std::vector<std::string> gAsked;
bool RefuseReplace(const char* question) {
  gAsked.emplace_back(question);
  return false;
}

// Lines "name\tpattern" of a dialog filter.
std::vector<std::pair<std::string, std::string>> FilterEntries(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::size_t start = 0;
  while (start <= filter.size()) {
    const std::size_t end = std::min(filter.find('\n', start), filter.size());
    const std::string line = filter.substr(start, end - start);
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    start = end + 1;
  }
  return entries;
}

// A saved view gets ".view" when its name has none, and the open dialog's
// first filter lists it; the filter has one entry for all files.
TEST_F(DesktopTest, SavedViewIsListedByTheOpenDialogsFilter) {
  const FileDialogFn savedSave = form->Dialogs.saveView, savedOpen = form->Dialogs.openView;
  const ConfirmFn savedConfirm = form->Dialogs.confirmReplace;
  form->Dialogs.saveView = SaveViewStub;
  form->Dialogs.openView = SaveViewStub;
  form->Dialogs.confirmReplace = RefuseReplace;
  gViews = ViewDialogs{dir_, "my rope", "", "", 0};
  gAsked.clear();
  std::uint16_t key = 'S';
  form->FormKeyDown(form, key, FL_CTRL);
  EXPECT_TRUE(ReportedErrors().empty());
  const std::string saved = dir_ + "/my rope.view";
  EXPECT_TRUE(std::ifstream(saved).good()) << "no " << saved;
  EXPECT_FALSE(std::ifstream(dir_ + "/my rope").good());
  EXPECT_TRUE(gAsked.empty());

  const auto entries = FilterEntries(gViews.filter);
  ASSERT_EQ(entries.size(), 2u) << gViews.filter;
  EXPECT_NE(fl_filename_match("my rope.view", entries[0].second.c_str()), 0) << entries[0].second;
  EXPECT_EQ(fl_filename_match("my rope", entries[0].second.c_str()), 0);
  EXPECT_EQ(entries[1].second, "*") << "one entry for all files";

  // A name with its own extension is kept as typed.
  gViews.answer = "rope.txt";
  form->FormKeyDown(form, key, FL_CTRL);
  EXPECT_TRUE(std::ifstream(dir_ + "/rope.txt").good());
  EXPECT_FALSE(std::ifstream(dir_ + "/rope.txt.view").good());

  // The dialog asked about "my rope" only: replacing "my rope.view" is asked
  // here, and a refusal leaves the file as it was.
  std::ofstream(saved, std::ios::trunc) << "keep";
  gViews.answer = "my rope";
  form->FormKeyDown(form, key, FL_CTRL);
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0], "'my rope.view' exists. Replace it?");
  std::string content;
  std::getline(std::ifstream(saved), content);
  EXPECT_EQ(content, "keep");

  // The open dialog gets the same filter.
  gViews.answer = "my rope.view";
  gViews.filter.clear();
  key = 'O';
  form->FormKeyDown(form, key, FL_CTRL);
  EXPECT_EQ(gViews.title, "Open view");
  EXPECT_EQ(FilterEntries(gViews.filter), entries);
  ReportedErrors().clear();  // "keep" is no view file
  form->Dialogs.saveView = savedSave;
  form->Dialogs.openView = savedOpen;
  form->Dialogs.confirmReplace = savedConfirm;
}

std::vector<std::string> gProgress;
void RecordProgress(TForm1& form) {
  gProgress.emplace_back(form.Pictures().LabelProgress->label() ? form.Pictures().LabelProgress->label() : "");
  EXPECT_EQ(form.Pictures().SButtonSave->value(), 1);
}

// A series drawn on the event loop (without an offscreen context) tells how
// far it is while it runs and what it wrote when it ends, and the pressed
// button looks pressed.
TEST_F(DesktopTest, SeriesShowsItsProgress) {
  form->DrawSavesOnThread = false;
  const SeriesEventsFn saved = form->Dialogs.seriesEvents;
  form->Dialogs.seriesEvents = RecordProgress;
  gProgress.clear();
  PicturesPage& pic = form->Pictures();
  PictureFolders(*form).SetFolder(dir_);
  pic.EditWpocz->value("0.3");
  pic.EditWkonc->value("0.5");
  pic.EditWN->value("2");
  for (Fl_Input* box : {pic.EditWpocz, pic.EditWkonc, pic.EditWN}) box->do_callback();
  EXPECT_NE(pic.SButtonSave->selection_color(), pic.SButtonSave->color());
  EXPECT_EQ(pic.SButtonSave->down_box(), FL_DOWN_BOX);
  pic.SButtonSave->value(1);
  pic.SButtonSave->do_callback();
  form->Dialogs.seriesEvents = saved;
  // Each picture with the file just written; at the end one line of what
  // was written, where the progress stood.
  EXPECT_EQ(gProgress, (std::vector<std::string>{"picture 1 of 3\nhelixes0.bmp", "picture 2 of 3\nhelixes1.bmp",
                                                 "picture 3 of 3\nhelixes2.bmp"}));
  EXPECT_EQ(std::string(pic.LabelProgress->label()), "3 of 3 pictures written to " + dir_);
  EXPECT_EQ(pic.SButtonSave->value(), 0);
  EXPECT_TRUE(ReportedErrors().empty());
  pic.EditWkonc->value("1");
  pic.EditWN->value("50");
  App.w = 0.707107;
  form->SBarWsrChange(form);
}

}  // namespace
