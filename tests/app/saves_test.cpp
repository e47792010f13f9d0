// Saving pictures with the window answering throughout: the pictures drawn
// on their own thread are the bytes the view's own frame gives, a dense
// "quality" save leaves clicks answered and stops on Escape, a series says
// "Stop" from the first moment, and every save asks before it replaces a
// file. Real events go through the X server; every wait is for its effect.
#include "x_input.h"

#include "app/export.h"
#include "app/folder_picker.h"
#include "io/image_file.h"
#include "model/strands.h"
#include "read_bmp.h"
#include "test_files.h"

#include <FL/Fl_Tabs.H>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

// The save dialogs: what they were asked and what they answer (empty: Cancel).
struct Dialog {
  int calls = 0;
  std::string answer;
  bool savesRunningAtCall = false;
};
Dialog gDialog;
bool StubDialog(const char*, const char*, std::string* name, int*) {
  ++gDialog.calls;
  gDialog.savesRunningAtCall = SharedForm()->SavesRunning();
  if (gDialog.answer.empty()) return false;
  *name = gDialog.answer;
  return true;
}

class SavesTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    if (!form) return;
    std::string templ = testing::TempDir() + "torvisk_saves_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    gDialog = Dialog{};
    form->Dialogs.savePicture = StubDialog;
    form->Dialogs.saveView = StubDialog;
    PictureFolders(*form).SetFolder(dir_);
    PicturesPage& pic = form->Pictures();
    for (Fl_Input* e : {pic.EditWpocz, pic.EditWkonc, pic.EditWN, pic.EditNameFiles}) form->EditNaBialo(e);
    pic.EditNameFiles->value("helixes");
    FocusWindow(form);
  }
  void TearDown() override {
    if (!form) return;
    form->StopSaves();
    WaitForSaves();
    if (form->SmoothEdges()) form->SmoothEdgesClick(nullptr);
    if (form->CurrentView().switches.hideBox) form->HidePropsClick(nullptr, kHidePropsItem);
    GraphicsPage& gr = form->Graphics();
    for (Fl_Check_Button* box : {gr.ChBoxGrid, gr.ChBoxAkum, gr.ChBoxH2, gr.ChBoxKoncowke, gr.ChBoxLine})
      box->value(0);
    SetDensity(40);
    form->Pictures().EditWkonc->value("1");
    form->Pictures().EditWN->value("50");
    form->PageControl1->value(form->TabSheet2);
    PictureFolders(*form).SetFolder(".");
    if (!dir_.empty()) std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str());
  }
  void SetDensity(int density) {
    form->Graphics().EditNaObw->value(std::to_string(density).c_str());
    Apply();
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The picture button clicked with the dialog answering name.
  void SavePicture(const std::string& name) {
    gDialog.answer = name.empty() ? "" : Path(name);
    form->Graphics().Button5->do_callback();
  }
  void PressSeriesButton(const char* start, const char* end, const char* count) {
    PicturesPage& pic = form->Pictures();
    pic.EditWpocz->value(start);
    pic.EditWkonc->value(end);
    pic.EditWN->value(count);
    pic.SButtonSave->value(1);
    pic.SButtonSave->do_callback();
  }
  // Resizes the window and waits for a frame of the new size on screen.
  bool ResizeTo(int w, int h) {
    if (form->w() == w && form->h() == h) return true;
    const auto presented = form->FramesPresented;
    form->size(w, h);
    XSync(fl_display, False);
    return WaitFor([&] { return App.ViewWindow.PixelWidth() == w - 302 && form->FramesPresented > presented; });
  }
  std::string dir_;
};

// A picture saved is the view's own finished frame, byte for byte in the
// file, whatever the size, density, switches, strands and turn.
TEST_F(SavesTest, SavedPictureIsTheViewsOwnFrame) {
  struct Case {
    const char* name;
    int width, height, density, strands;
    bool grid, quality, hideHelix2, hideLine;
    int turnX, turnY;
    bool smooth = false, hideProps = false;
  };
  const Case cases[] = {
      {"start-up", 551, 485, 40, 2, false, false, false, false, 0, 0},
      {"quality", 551, 485, 40, 2, false, true, false, false, 0, 0},
      {"grid, wide", 800, 400, 120, 2, true, false, false, false, 0, 0},
      {"parts hidden, turned", 640, 520, 60, 2, false, false, true, true, 17, -9},
      {"quality, dense, three strands, turned", 600, 500, 160, 3, false, true, false, false, -30, 12},
      // Smooth edges, its frame of four tiles; the props hidden from the menu.
      {"smooth edges, the props hidden, turned", 900, 620, 60, 2, false, false, false, false, 25, 10, true, true},
      {"quality wins over smooth edges", 551, 485, 40, 2, false, true, false, false, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ResizeTo(c.width, c.height));
    GraphicsPage& gr = form->Graphics();
    gr.ChBoxGrid->value(c.grid);
    gr.ChBoxAkum->value(c.quality);
    gr.ChBoxH2->value(c.hideHelix2);
    gr.ChBoxLine->value(c.hideLine);
    form->Parameters().ComboBoxStrands->value(c.strands - kMinStrandCount);
    form->ComboBoxStrandsChange(form->Parameters().ComboBoxStrands);
    form->SetStartupViewMatrix();
    form->RotateView(c.turnX, c.turnY);
    if (form->SmoothEdges() != c.smooth) form->SmoothEdgesClick(nullptr);
    if (form->CurrentView().switches.hideBox != c.hideProps) form->HidePropsClick(nullptr, kHidePropsItem);
    SetDensity(c.density);
    // Today's save: the frame drawn to the end in the view's own context.
    const RgbImage view = CapturePanel(*form, nullptr);
    ASSERT_NO_THROW(WriteImageFile(Path("view.bmp"), view));
    SavePicture("thread.bmp");
    ASSERT_TRUE(WaitForSaves());
    EXPECT_TRUE(ReportedErrors().empty());
    const std::string saved = ReadWholeFile(Path("thread.bmp"));
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(saved == ReadWholeFile(Path("view.bmp"))) << "the saved picture differs from the view's frame";
  }
  form->Parameters().ComboBoxStrands->value(2 - kMinStrandCount);
  form->ComboBoxStrandsChange(form->Parameters().ComboBoxStrands);
  form->SetStartupViewMatrix();
  ASSERT_TRUE(ResizeTo(551, 485));
}

// A series drawn on its thread writes the files the series drawn on the
// event loop writes, byte for byte.
TEST_F(SavesTest, SeriesOnItsThreadWritesTheEventLoopsFiles) {
  form->Graphics().ChBoxAkum->value(1);
  SetDensity(70);
  std::string loop = Path("loop"), thread = Path("thread");
  ASSERT_EQ(mkdir(loop.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(thread.c_str(), 0755), 0);
  for (const bool onThread : {false, true}) {
    form->DrawSavesOnThread = onThread;
    PictureFolders(*form).SetFolder(onThread ? thread : loop);
    PressSeriesButton("0.35", "0.8", "2");
    ASSERT_TRUE(WaitForSaves());
  }
  EXPECT_TRUE(ReportedErrors().empty());
  const std::set<std::string> names{"helixes0.bmp", "helixes1.bmp", "helixes2.bmp"};
  ASSERT_EQ(FilesIn(loop), names);
  ASSERT_EQ(FilesIn(thread), names);
  for (const std::string& n : names)
    EXPECT_TRUE(ReadWholeFile(loop + "/" + n) == ReadWholeFile(thread + "/" + n)) << n << " differs";
}

// A "quality" save of a rope at density 1000: the dialog comes while the
// picture is still being drawn, a click on a page's tab is answered
// meanwhile, the progress is shown, and Escape stops the save with nothing
// written.
TEST_F(SavesTest, DenseQualitySaveLeavesTheWindowAnsweringAndEscapeStopsIt) {
  form->Graphics().ChBoxAkum->value(1);
  SetDensity(1000);
  form->PageControl1->value(form->TabSheet2);
  SavePicture("dense.bmp");
  EXPECT_EQ(gDialog.calls, 1);
  EXPECT_TRUE(gDialog.savesRunningAtCall) << "the dialog waited for the picture";
  ASSERT_TRUE(form->SavesRunning());
  ASSERT_TRUE(ClickTab(form, form->TabSheet1));
  ASSERT_TRUE(WaitFor([&] { return form->PageControl1->value() == form->TabSheet1; }));
  EXPECT_TRUE(form->SavesRunning()) << "the click was answered only after the save";
  const Fl_Box* label = form->Graphics().LabelSaving;
  ASSERT_TRUE(WaitFor([&] { return label->label() && std::string(label->label()).find("pass") != std::string::npos; }));
  EXPECT_EQ(std::string(label->label()).rfind("Saving dense.bmp: pass ", 0), 0u) << label->label();
  EXPECT_TRUE(form->SavesRunning());
  SendKey(XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return !form->SavesRunning(); }));
  EXPECT_TRUE(FilesIn(dir_).empty());
  EXPECT_TRUE(ReportedErrors().empty());
  EXPECT_STREQ(label->label() ? label->label() : "", "");
}

// A series at the same settings reads "Stop" and "picture 1 of 3" before
// its first picture is drawn; a click on the button stops it, and one line
// says what was written.
TEST_F(SavesTest, SeriesSaysStopAtOnceAndAClickStopsIt) {
  form->Graphics().ChBoxAkum->value(1);
  SetDensity(1000);
  form->PageControl1->value(form->TabSheet3);
  Fl::check();
  PicturesPage& pic = form->Pictures();
  const std::string caption = pic.SButtonSave->label();
  PressSeriesButton("0.3", "0.5", "2");
  EXPECT_STREQ(pic.SButtonSave->label(), "Stop");
  EXPECT_STREQ(pic.LabelProgress->label(), "picture 1 of 3");
  EXPECT_TRUE(FilesIn(dir_).empty());
  ASSERT_TRUE(form->SeriesRunning());
  ClickOn(pic.SButtonSave);
  ASSERT_TRUE(WaitFor([&] { return !form->SavesRunning(); }));
  const std::size_t written = FilesIn(dir_).size();
  EXPECT_LT(written, 3u);
  EXPECT_EQ(std::string(pic.LabelProgress->label()),
            std::to_string(written) + " of 3 pictures written to " + dir_ + "; stopped");
  EXPECT_EQ(pic.SButtonSave->label(), caption);
  EXPECT_EQ(pic.SButtonSave->value(), 0);
  EXPECT_TRUE(ReportedErrors().empty());
}

// Every save asks before it replaces a file, with the question whole; Cancel
// keeps the file's bytes, Replace writes it. A name that is free is not
// asked about.
TEST_F(SavesTest, EverySaveAsksBeforeReplacing) {
  struct Case {
    const char* name;
    std::vector<const char*> existing;
    mode_t mode;
    std::function<void()> save;
    const char* question;
  };
  const Case cases[] = {
      {"picture named with its extension", {"rope.bmp"}, 0644, [&] { SavePicture("rope.bmp"); },
       "'rope.bmp' exists. Replace it?"},
      {"picture the dialog's filter completes", {"rope.bmp"}, 0644, [&] { SavePicture("rope"); },
       "'rope.bmp' exists. Replace it?"},
      {"a PNG picture", {"rope.png"}, 0644, [&] { SavePicture("rope.png"); }, "'rope.png' exists. Replace it?"},
      {"read-only picture", {"ro.bmp"}, 0444, [&] { SavePicture("ro.bmp"); },
       "'ro.bmp' exists and is read-only. Replace it?"},
      {"chart", {"chart.svg"}, 0644,
       [&] {
         gDialog.answer = Path("chart.svg");
         form->SaveChartClick(form->PaintBoxWyk);
       },
       "'chart.svg' exists. Replace it?"},
      {"view completed with .view", {"my.view"}, 0644,
       [&] {
         gDialog.answer = Path("my");
         form->SaveViewClick(form);
       },
       "'my.view' exists. Replace it?"},
      {"series", {"helixes0.bmp", "helixes1.bmp", "helixes2.bmp"}, 0644,
       [&] { PressSeriesButton("0.3", "0.5", "2"); },
       "3 pictures named helixes0.bmp ... are in this folder. Replace them?"},
      {"series, one picture there", {"helixes1.bmp"}, 0644, [&] { PressSeriesButton("0.3", "0.5", "2"); },
       "'helixes1.bmp' exists. Replace it?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(replace ? "Replace" : "Cancel");
      for (const char* f : c.existing) {
        ::chmod(Path(f).c_str(), 0644);
        std::ofstream(Path(f), std::ios::trunc) << "keep";
        ASSERT_EQ(::chmod(Path(f).c_str(), c.mode), 0);
      }
      ReplaceQuestions().clear();
      ReplaceAnswer() = replace;
      c.save();
      ASSERT_TRUE(WaitForSaves());
      ASSERT_EQ(ReplaceQuestions(), std::vector<std::string>{c.question});
      for (const char* f : c.existing) {
        const std::string bytes = ReadWholeFile(Path(f));
        if (replace)
          EXPECT_NE(bytes, "keep") << f;
        else
          EXPECT_EQ(bytes, "keep") << f;
      }
      EXPECT_EQ(form->Pictures().SButtonSave->value(), 0);
      EXPECT_TRUE(ReportedErrors().empty()) << ReportedErrors().front();
    }
    for (const char* f : c.existing) ::unlink(Path(f).c_str());
  }
  // A free name: no question.
  ReplaceQuestions().clear();
  SavePicture("new.bmp");
  ASSERT_TRUE(WaitForSaves());
  EXPECT_TRUE(ReplaceQuestions().empty());
  EXPECT_FALSE(ReadWholeFile(Path("new.bmp")).empty());
}

// The folder list is read again when its page is shown and after a series,
// the place choice names the folder listed, and the list's right-click menu
// makes a folder, which it then selects; a name that cannot be a folder's
// is refused with one message.
TEST_F(SavesTest, FolderListIsReadAgainAndMakesFolders) {
  static std::string typed;
  form->Dialogs.askText = [](const char*, const char*, std::string* text) {
    *text = typed;
    return true;
  };
  PicturesPage& pic = form->Pictures();
  Fl_Hold_Browser* list = pic.DirectoryListBox1;
  const auto listed = [&] {
    std::vector<std::string> names;
    for (int i = 1; i <= list->size(); ++i) names.emplace_back(list->text(i));
    return names;
  };
  form->PageControl1->value(form->TabSheet1);
  Fl::check();
  EXPECT_EQ(listed(), std::vector<std::string>{".."});
  EXPECT_STREQ(pic.DriveComboBox1->text(), dir_.c_str());
  ASSERT_EQ(mkdir(Path("later").c_str(), 0755), 0);
  ASSERT_TRUE(ClickTab(form, form->TabSheet3));
  ASSERT_TRUE(WaitFor([&] { return listed() == std::vector<std::string>{"..", "later"}; }));

  ASSERT_EQ(mkdir(Path("meanwhile").c_str(), 0755), 0);
  PressSeriesButton("0.3", "0.5", "2");
  ASSERT_TRUE(WaitForSaves());
  EXPECT_EQ(listed(), (std::vector<std::string>{"..", "later", "meanwhile"}));

  ChartMenuAnswer() = kNewFolderItem;
  typed = "made";
  ClickOn(list, 3);
  ASSERT_TRUE(WaitFor([&] { return list->value() > 0 && std::string(list->text(list->value())) == "made"; }));
  struct stat st {};
  EXPECT_EQ(::stat(Path("made").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(ReportedErrors().empty());
  for (const char* bad : {"a/b", "..", "made"}) {
    typed = bad;
    ReportedErrors().clear();
    const int menus = ChartMenuShown();
    ClickOn(list, 3);
    ASSERT_TRUE(WaitFor([&] { return ChartMenuShown() > menus && !ReportedErrors().empty(); })) << bad;
    EXPECT_EQ(ReportedErrors().size(), 1u) << bad;
  }
  ReportedErrors().clear();
  EXPECT_EQ(::stat(Path("a").c_str(), &st), -1);
}

// A density that allows only a shorter rope says the length drawn in the
// status strip (12.535 of 40 at density 1000, the figure of the window's
// own report); the message goes with the density.
TEST_F(SavesTest, StatusStripSaysTheRopeLengthDrawn) {
  SetDensity(1000);
  EXPECT_NE(form->StatusBar1->Messages().find("Length used: 12.535 of 40 at density 1000"), std::string::npos)
      << form->StatusBar1->Messages();
  SetDensity(40);
  EXPECT_EQ(form->StatusBar1->Messages().find("Length used"), std::string::npos) << form->StatusBar1->Messages();
}

// Leaving the w box applies what was typed, as Enter does: by Tab or by a
// click on the view; a refused text turns it red; passing through the box
// without typing changes nothing.
TEST_F(SavesTest, LeavingTheWBoxAppliesIt) {
  ParametersPage& par = form->Parameters();
  form->PageControl1->value(form->TabSheet1);
  Fl::check();
  App.w = 0.707107;
  form->SBarWsrChange(form);
  const std::string r0 = par.EditRz->value();
  // The keyboard on the box with its text selected; the typing replaces it.
  const auto typeInto = [&](const char* text) {
    ASSERT_TRUE(par.EditWsr->take_focus());
    par.EditWsr->position(0, par.EditWsr->size());
    SendText(text);
    ASSERT_TRUE(WaitFor([&] { return std::string(par.EditWsr->value()) == text; })) << par.EditWsr->value();
  };
  typeInto("0.3");
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return App.w == 0.3; }));
  EXPECT_EQ(form->SBarWsrPosition(), 300);
  EXPECT_NE(par.EditRz->value(), r0);

  typeInto("0.45");
  ClickOn(form->Panel);
  ASSERT_TRUE(WaitFor([&] { return App.w == 0.45; }));

  typeInto("abc");
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return form->IsRefused(par.EditWsr); }));
  EXPECT_EQ(App.w, 0.45);
  EXPECT_STREQ(par.EditWsr->value(), "0.45");

  // In and out again without typing: no chain, no frame.
  form->EditNaBialo(par.EditWsr);
  ASSERT_TRUE(par.EditWsr->take_focus());
  const auto frames = form->FrameCount;
  SendKey(XK_Tab);
  ASSERT_TRUE(WaitFor([&] { return Fl::focus() != par.EditWsr; }));
  EXPECT_EQ(form->FrameCount, frames);
  App.w = 0.707107;
  form->SBarWsrChange(form);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
