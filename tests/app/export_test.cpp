// Saving pictures from the window: one picture through the (stubbed) save
// dialog, and the series of the Pictures page with its folder picker.
#include "form_fixture.h"

#include "app/export.h"
#include "app/folder_picker.h"
#include "app/window_settings.h"
#include "read_bmp.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "run_command.h"
#include "test_files.h"

using namespace torvisk;

namespace {

// The stubbed save dialog: what it was asked and what it answers.
struct DialogStub {
  int calls = 0;
  std::string title, filter, answer;
  bool confirm = false;
};
DialogStub gDialog;
bool StubDialog(const char* title, const char* filter, std::string* name, int*) {
  ++gDialog.calls;
  gDialog.title = title;
  gDialog.filter = filter;
  if (gDialog.confirm) *name = gDialog.answer;
  return gDialog.confirm;
}

// The stubbed event pump between the pictures of a series.
int gPumpCalls = 0;
// Compared after gPumpCalls has been raised, so it counts from 1: 2 means the second pump call,
// and 0 can never match.
int gReleaseOnCall = 0;            // 0: never
std::uint64_t gFramesInRelease = 0;  // frames drawn by the releasing click
// Runs while the series is still inside the button's callback, so the release below enters that
// callback a second time, nested in the first. This lets a test stop a series without a real event
// queue or a second thread.
void StubEvents(TForm1& form) {
  ++gPumpCalls;
  if (gPumpCalls == gReleaseOnCall) {
    // The user's second click: the button comes up, its callback runs.
    const std::uint64_t before = form.FrameCount;
    // Setting the value does not run the callback in FLTK, so a click takes both calls: first the
    // new state, then the callback.
    form.Pictures().SButtonSave->value(0);
    form.Pictures().SButtonSave->do_callback();
    gFramesInRelease = form.FrameCount - before;
  }
}

class ExportTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    if (!form) return;
    std::string templ = testing::TempDir() + "torvisk_export_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    gDialog = DialogStub{};
    gPumpCalls = 0;
    gReleaseOnCall = 0;
    form->Dialogs.savePicture = StubDialog;
    form->Dialogs.seriesEvents = StubEvents;
    SetDecimalSeparator('.');
    for (Fl_Input* e : {form->Pictures().EditWpocz, form->Pictures().EditWkonc, form->Pictures().EditWN,
                        form->Pictures().EditNameFiles})
      form->EditNaBialo(e);
    form->Pictures().EditNameFiles->value("helixes");
    PictureFolders(*form).SetFolder(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // A click that presses the series button, and the series to its end.
  void StartSeries(const char* start, const char* end, const char* count) {
    form->Pictures().EditWpocz->value(start);
    form->Pictures().EditWkonc->value(end);
    form->Pictures().EditWN->value(count);
    form->Pictures().SButtonSave->value(1);
    form->Pictures().SButtonSave->do_callback();
    ASSERT_TRUE(WaitForSaves());
  }
  bool Red(Fl_Widget* w) const { return w->color() == ToFlColor(RgbColor(255, 0, 0)); }

  std::string dir_;
};

// Every other test moves the shared form's folder list: the start is looked
// at in a fresh run of this program.
TEST_F(FormTest, FolderListStartsInTheCurrentFolder) {
  InFreshProgram([&] {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(form->CurrentDirectory, cwd);
    EXPECT_STREQ(form->Pictures().LabelDIR->label(), cwd);
    EXPECT_EQ(PictureFolders(*form).Folder(), cwd);
  });
}

TEST_F(ExportTest, CancelledDialogWritesNothing) {
  gDialog.confirm = false;
  form->Graphics().Button5->do_callback();
  ASSERT_TRUE(WaitForSaves());
  EXPECT_EQ(gDialog.calls, 1);
  EXPECT_EQ(gDialog.title, "Zapis bitmapy");
  // The filter lists the PNG pictures the dialog writes too.
  EXPECT_EQ(gDialog.filter, "bmp\t*.bmp\npng\t*.png\nall\t*");
  EXPECT_TRUE(FilesIn(dir_).empty());
  EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(ExportTest, ChosenNameGetsAPictureOfThePanel) {
  // A name without an extension gets ".bmp", as the view file gets ".view".
  const struct {
    const char* name;
    const char* written;
    bool png;
  } cases[] = {{"one.bmp", "one.bmp", false}, {"no_extension", "no_extension.bmp", false},
               {"two.PNG", "two.PNG", true}};
  for (const auto& c : cases) {
    gDialog.confirm = true;
    gDialog.answer = dir_ + "/" + c.name;
    form->Graphics().Button5->do_callback();
    ASSERT_TRUE(WaitForSaves());
    const std::string written = dir_ + "/" + c.written;
    const std::string bytes = ReadWholeFile(written);
    if (c.png) {
      EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << c.name;
      continue;
    }
    RgbImage image;
    std::string error;
    ASSERT_TRUE(ReadBmp(written, &image, &error)) << c.name << ": " << error;
    EXPECT_EQ(image.width, form->Panel->w());
    EXPECT_EQ(image.height, form->Panel->h());
    EXPECT_EQ(image.rgb[0], 255);  // the white background in the corner
    int drawn = 0;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) drawn += image.rgb[i + 1] != 255;
    EXPECT_GT(drawn, 1000) << c.name;
  }
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"one.bmp", "no_extension.bmp", "two.PNG"}));
  EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(ExportTest, WindowOverTheViewStaysOutOfThePicture) {
  const RgbImage clear = CapturePanel(*form, form->Graphics().Button5);
  int px = 0, py = 0;
  // x() and y() of a widget are relative to the window around it, and those of a top-level window
  // to the screen. Adding them up to the outermost window gives the view's place on the screen: a
  // view at x 130 in a window at x 200 starts at 330.
  for (Fl_Widget* w = form->Panel; w; w = w->window()) {
    px += w->x();
    py += w->y();
    if (!w->window()) break;
  }
  Fl_Window cover(px + 20, py + 20, 150, 300);
  cover.box(FL_FLAT_BOX);
  cover.color(FL_RED);
  // Without a border the window manager adds no frame that would shift the red area away from the
  // chosen position.
  cover.border(0);
  // An FLTK window becomes the current group when constructed; end() closes it so that widgets
  // made later do not land in it.
  cover.end();
  cover.show();
  // Several rounds give the window time to be mapped and painted, and XSync then waits until the X
  // server has handled the requests sent so far.
  for (int i = 0; i < 20; ++i) Fl::check();
  XSync(fl_display, False);
  // The screen shows the cover over the view...
  XImage* screen = XGetImage(fl_display, RootWindow(fl_display, fl_screen), px + 60, py + 60, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(screen, nullptr);
  const unsigned long pixel = XGetPixel(screen, 0, 0);
  XDestroyImage(screen);
  // Pure red is 0xff0000 here: 255 in bits 16 to 23, zero in the green and blue bits below. The
  // sampled point, 60 pixels in, lies within the cover, which spans 20 to 170 across and 20 to 320
  // down. Were the cover not on the screen, the comparison at the end would prove nothing, hence
  // the ASSERTs.
  ASSERT_EQ((pixel >> 16) & 255, 255u);
  ASSERT_EQ(pixel & 0xffff, 0u);
  // ...but the picture is the view's own frame.
  const RgbImage covered = CapturePanel(*form, form->Graphics().Button5);
  cover.hide();
  Fl::check();
  EXPECT_EQ(clear.rgb, covered.rgb);
}

// Drawn on its thread or, without an offscreen context, on the event loop
// (which lets the window's events run after each picture).
TEST_F(ExportTest, TwoStepsWriteThreeFilesAndComeBackToTheWBefore) {
  for (const bool onThread : {true, false}) {
    SCOPED_TRACE(onThread ? "on its thread" : "on the event loop");
    form->DrawSavesOnThread = onThread;
    std::system(("rm -f '" + dir_ + "'/*.bmp").c_str());
    gPumpCalls = 0;
    App.w = 0.6;
    form->SBarWsrChange(form);
    StartSeries("0.3", "1", "2");
    EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"helixes0.bmp", "helixes1.bmp", "helixes2.bmp"}));
    EXPECT_EQ(form->Pictures().SButtonSave->value(), 0);
    EXPECT_EQ(App.SeriesWStart, 0.3);
    EXPECT_EQ(App.SeriesCount, 2);
    EXPECT_EQ(App.w, 0.6);
    EXPECT_STREQ(form->Parameters().EditWsr->value(), "0.6");
    EXPECT_EQ(form->SBarWsrPosition(), 600);
    EXPECT_EQ(gPumpCalls, onThread ? 0 : 3);
    EXPECT_TRUE(ReportedErrors().empty());
  }
  RgbImage first, last;
  std::string error;
  ASSERT_TRUE(ReadBmp(dir_ + "/helixes0.bmp", &first, &error)) << error;
  ASSERT_TRUE(ReadBmp(dir_ + "/helixes2.bmp", &last, &error)) << error;
  EXPECT_EQ(first.width, form->Panel->w());
  EXPECT_EQ(first.height, form->Panel->h());
  EXPECT_NE(first.rgb, last.rgb);
}

TEST_F(ExportTest, SecondClickStopsAfterThePictureInHand) {
  form->DrawSavesOnThread = false;
  App.w = 0.707107;
  form->SBarWsrChange(form);
  gReleaseOnCall = 2;
  StartSeries("0.3", "0.9", "10");
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"helixes00.bmp", "helixes01.bmp"}));
  EXPECT_EQ(gPumpCalls, 2);
  EXPECT_EQ(gFramesInRelease, 0u);  // the releasing click returned at once
  EXPECT_EQ(form->Pictures().SButtonSave->value(), 0);
  // Two of eleven written, said where the progress stood; w as before.
  EXPECT_EQ(std::string(form->Pictures().LabelProgress->label()), "2 of 11 pictures written to " + dir_ + "; stopped");
  EXPECT_DOUBLE_EQ(App.w, 0.707107);
}

TEST_F(ExportTest, RedBoxBlocksUntilEdited) {
  StartSeries("1.5", "1", "2");
  EXPECT_TRUE(Red(form->Pictures().EditWpocz));
  EXPECT_FALSE(Red(form->Pictures().EditWkonc));
  EXPECT_FALSE(Red(form->Pictures().EditWN));
  EXPECT_EQ(form->Pictures().SButtonSave->value(), 0);
  // A good text typed in without the change event: the box is still red.
  StartSeries("0.5", "1", "2");
  // A red box blocks the series by its colour alone, even though its text would now be accepted.
  // EditNaBialo below does what an edit would do, and the same three texts then pass.
  EXPECT_TRUE(Red(form->Pictures().EditWpocz));
  EXPECT_TRUE(FilesIn(dir_).empty());
  form->EditNaBialo(form->Pictures().EditWpocz);
  StartSeries("0.5", "1", "2");
  EXPECT_EQ(FilesIn(dir_).size(), 3u);
  EXPECT_TRUE(ReportedErrors().empty());

  // The comma of the other locale cannot be read; a count of 9001 is out of range.
  const struct {
    const char *start, *end, *count;
    bool startRed, endRed, countRed;
  } cases[] = {{"0,3", "1", "50", true, false, false},
               {"0.3", "1", "9001", false, false, true},
               {"-0.1", "2", "1", true, true, true}};
  // Red lasts from one case to the next, so the boxes are whitened before each. In the last case
  // the count of 1 is refused, while the 2 used above was accepted.
  for (const auto& c : cases) {
    for (Fl_Input* e : {form->Pictures().EditWpocz, form->Pictures().EditWkonc, form->Pictures().EditWN})
      form->EditNaBialo(e);
    StartSeries(c.start, c.end, c.count);
    EXPECT_EQ(Red(form->Pictures().EditWpocz), c.startRed) << c.start;
    EXPECT_EQ(Red(form->Pictures().EditWkonc), c.endRed) << c.end;
    EXPECT_EQ(Red(form->Pictures().EditWN), c.countRed) << c.count;
    EXPECT_EQ(form->Pictures().SButtonSave->value(), 0);
  }
  // Still the three files of the one good run: none of the refused cases wrote a picture.
  EXPECT_EQ(FilesIn(dir_).size(), 3u);
}

TEST_F(ExportTest, WriteFailureGivesOneMessageAndReleasesTheButton) {
  // A folder stands where the second picture should go.
  ASSERT_EQ(mkdir((dir_ + "/helixes1.bmp").c_str(), 0755), 0);
  // Opening a folder for writing fails whatever rights the user has, so this failure also occurs
  // when the tests run as root.
  StartSeries("0.3", "1", "2");
  ASSERT_EQ(ReportedErrors().size(), 1u);
  EXPECT_NE(ReportedErrors()[0].find(dir_ + "/helixes1.bmp"), std::string::npos) << ReportedErrors()[0];
  EXPECT_EQ(form->Pictures().SButtonSave->value(), 0);
  // helixes1.bmp in this set is the folder made above. helixes2.bmp is absent because the series
  // ends at the first failure, which is also why there is just one message.
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"helixes0.bmp", "helixes1.bmp"}));

  // A folder that does not exist: one message again, nothing written.
  ReportedErrors().clear();
  // The picker takes a missing folder without complaint; the error appears only when the first
  // picture is written, so the message names helixes0.bmp.
  PictureFolders(*form).SetFolder(dir_ + "/gone");
  StartSeries("0.3", "1", "2");
  ASSERT_EQ(ReportedErrors().size(), 1u);
  EXPECT_NE(ReportedErrors()[0].find(dir_ + "/gone/helixes0.bmp"), std::string::npos) << ReportedErrors()[0];
  EXPECT_EQ(form->Pictures().SButtonSave->value(), 0);
}

TEST_F(ExportTest, SeriesPictureMatchesTheCommandLine) {
  StartSeries("0.3", "1", "2");
  const std::string cli = dir_ + "/cli";
  ASSERT_EQ(mkdir(cli.c_str(), 0755), 0);
  // The command line has to draw at the panel's exact size, as the pictures are compared byte by
  // byte.
  const std::string size = std::to_string(form->Panel->w()) + "x" + std::to_string(form->Panel->h());
  const CommandResult r = RunTorvisk("series --from 0.3 --to 1 --count 2 --jobs 1 --size " + size + " --dir " +
                                     ShellQuoted(cli));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"helixes0.bmp", "helixes1.bmp"}) {
    RgbImage window, line;
    std::string error;
    ASSERT_TRUE(ReadBmp(dir_ + "/" + name, &window, &error)) << error;
    ASSERT_TRUE(ReadBmp(cli + "/" + name, &line, &error)) << error;
    ASSERT_EQ(window.width, line.width);
    ASSERT_EQ(window.height, line.height);
    int worst = 0;
    // The subtraction is done in int, so a darker byte gives a negative difference and not a
    // wrapped one. One level per channel is allowed between the two ways of drawing.
    for (std::size_t i = 0; i < window.rgb.size(); ++i) worst = std::max(worst, std::abs(window.rgb[i] - line.rgb[i]));
    EXPECT_LE(worst, 1) << name;
  }
}

TEST_F(ExportTest, FolderListEntersAndGoesUp) {
  for (const char* sub : {"/b", "/a", "/.hidden", "/a/inner"}) ASSERT_EQ(mkdir((dir_ + sub).c_str(), 0755), 0);
  std::ofstream(dir_ + "/file.txt") << "x";
  FolderPicker& picker = PictureFolders(*form);
  picker.SetFolder(dir_);
  Fl_Hold_Browser* list = form->Pictures().DirectoryListBox1;
  ASSERT_EQ(list->size(), 3);
  EXPECT_STREQ(list->text(1), "..");
  EXPECT_STREQ(list->text(2), "a");
  EXPECT_STREQ(list->text(3), "b");
  picker.EnterLine(2);
  EXPECT_EQ(form->CurrentDirectory, dir_ + "/a");
  EXPECT_STREQ(form->Pictures().LabelDIR->label(), (dir_ + "/a").c_str());
  EXPECT_STREQ(list->text(2), "inner");
  picker.EnterLine(1);
  EXPECT_EQ(form->CurrentDirectory, dir_);
  // A series goes where the list shows.
  picker.SetFolder(dir_ + "/b");
  StartSeries("0.4", "0.6", "2");
  EXPECT_EQ(FilesIn(dir_ + "/b").size(), 3u);
  // The choice names the folder shown first; the root, which lists no
  // "..", is the first of the places after it.
  ASSERT_EQ(PictureFolders(*form).Choices().at(0), dir_ + "/b");
  EXPECT_STREQ(form->Pictures().DriveComboBox1->text(), (dir_ + "/b").c_str());
  ASSERT_EQ(PictureFolders(*form).Choices().at(1), "/");
  form->Pictures().DriveComboBox1->value(1);
  form->Pictures().DriveComboBox1->do_callback();
  EXPECT_EQ(form->CurrentDirectory, "/");
  EXPECT_STRNE(list->text(1), "..");
}

// The window's settings file: what it writes it reads back; a file that is
// not the window's, or holds a key twice, a bad value or half the colours,
// is refused with the line at fault.
TEST(WindowSettingsFile, WrittenAndReadBackOrRefused) {
  WindowSettings s;
  s.width = 700;
  s.height = 560;
  s.colors = std::array<std::uint32_t, 6>{RgbColor(1, 2, 3),    RgbColor(0, 128, 0),   RgbColor(249, 88, 19),
                                          RgbColor(61, 148, 173), RgbColor(255, 0, 255), RgbColor(255, 255, 255)};
  s.folder = "/tmp/a folder with spaces ";
  s.keepProportions = true;
  const std::string text = WindowSettingsText(s);
  EXPECT_EQ(text.substr(0, text.find('\n')), "torvisk-window 1");
  EXPECT_NE(text.find("color_box = 1 2 3\n"), std::string::npos) << text;
  WindowSettings back;
  std::string why;
  ASSERT_TRUE(ParseWindowSettings(text, &back, &why)) << why;
  EXPECT_EQ(back, s);
  const struct {
    const char* text;
    const char* why;
  } refused[] = {
      {"", "line 0"},
      {"[settings]\nwidth = 3\n", "line 1"},
      {"torvisk-window 1\nwidth = 700\nwidth = 700\nheight = 5\n", "line 3"},
      {"torvisk-window 1\nwidth = -4\nheight = 5\n", "line 2"},
      {"torvisk-window 1\nwidth = 400\n", "width without a height"},
      {"torvisk-window 1\ncolor_box = 1 2\n", "line 2"},
      {"torvisk-window 1\ncolor_box = 1 2 3\n", "colours are missing"},
      {"torvisk-window 1\nfolder = relative/path\n", "line 2"},
      {"torvisk-window 1\nkeep_proportions = yes\n", "line 2"},
      {"torvisk-window 1\nsize 3\n", "line 2"},
      {"torvisk-window 1\nzoom = 3\n", "unknown key"},
  };
  for (const auto& r : refused) {
    WindowSettings out;
    std::string reason;
    EXPECT_FALSE(ParseWindowSettings(r.text, &out, &reason)) << r.text;
    EXPECT_NE(reason.find(r.why), std::string::npos) << r.text << ": " << reason;
  }
  // A file that is missing is no fault; a damaged one gives one line.
  TempFolder dir("torvisk_settings");
  std::string warning;
  EXPECT_EQ(LoadWindowSettings(dir / "none.conf", &warning), WindowSettings{});
  EXPECT_TRUE(warning.empty());
  std::ofstream(dir / "bad.conf") << "torvisk-window 1\nwidth = x\n";
  EXPECT_EQ(LoadWindowSettings(dir / "bad.conf", &warning), WindowSettings{});
  EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
  EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
  // Written into folders it makes, then read back.
  ASSERT_NO_THROW(SaveWindowSettings(dir / "x/torvisk/window.conf", s));
  EXPECT_EQ(LoadWindowSettings(dir / "x/torvisk/window.conf", &warning), s);
  // Where XDG_CONFIG_HOME points, or a relative one ignored for HOME's.
  const std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("HOME", "/home/ann", 1);
  EXPECT_EQ(WindowSettingsPath(), "/cfg/torvisk/window.conf");
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(WindowSettingsPath(), "/home/ann/.config/torvisk/window.conf");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(WindowSettingsPath(), "/home/ann/.config/torvisk/window.conf");
  setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  setenv("HOME", savedHome.c_str(), 1);
}

// The window's size, colours, series folder and Keep proportions survive a
// restart; a damaged settings file, or a folder in its place, is ignored
// with one line on standard error, and the window starts as it always
// does; the commands never read the window's settings.
TEST_F(FormTest, SettingsSurviveARestart) {
  // Each fresh program runs this test from its start: it takes the folder
  // the first run made, and every step before its own check again.
  const char* inherited = std::getenv("TORVISK_TEST_CONFIG_DIR");
  std::unique_ptr<TempFolder> made;
  if (!inherited || !*inherited) {
    made = std::make_unique<TempFolder>("torvisk_config");
    ASSERT_FALSE(made->path().empty());
    setenv("TORVISK_TEST_CONFIG_DIR", made->path().c_str(), 1);
  }
  const std::string config = std::getenv("TORVISK_TEST_CONFIG_DIR");
  const std::string file = config + "/torvisk/window.conf", folder = config + "/pictures";
  mkdir(folder.c_str(), 0755);
  InFreshProgram([&] {
    TForm1* f = SharedForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->SettingsPath(), file);
    f->size(720, 580);
    f->Swatch(2)->SetBrush(RgbColor(10, 20, 30));
    PictureFolders(*f).SetFolder(folder);
    f->KeepProportionsClick(f->PaintBox);
    f->do_callback();  // the close button
    ASSERT_TRUE(f->Destroyed());
  });
  InFreshProgram([&] {
    TForm1* f = SharedForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->w(), 720);
    EXPECT_EQ(f->h(), 580);
    EXPECT_EQ(f->Swatch(2)->Brush(), RgbColor(10, 20, 30));
    EXPECT_EQ(f->Swatch(0)->Brush(), RgbColor(222, 80, 119));
    EXPECT_EQ(App.SceneColors.slot[2][0], 10.0f / 255);
    EXPECT_EQ(f->CurrentDirectory, folder);
    EXPECT_TRUE(f->KeepProportions());
    EXPECT_DOUBLE_EQ(App.ViewWindow.ScaleX(), App.ViewWindow.ScaleY());
  });
  const auto startsAsAlways = [] {
    TForm1* f = SharedForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->w(), 551);
    EXPECT_EQ(f->Swatch(2)->Brush(), RgbColor(249, 88, 19));
    EXPECT_FALSE(f->KeepProportions());
  };
  std::system(("rm -rf '" + file + "'").c_str());
  std::ofstream(file) << "torvisk-window 1\nwidth = lots\n";
  InFreshProgram(startsAsAlways, "torvisk: the window's settings .*window.conf\" are damaged \\(line 2");
  // The commands pass it by without a word.
  const CommandResult r = RunTorvisk("params 0.5", "XDG_CONFIG_HOME=" + ShellQuoted(config) + " ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::system(("rm -rf '" + file + "'").c_str());
  mkdir(file.c_str(), 0700);
  InFreshProgram(startsAsAlways, "torvisk: the window's settings .* are no file");
  // A settings file its owner made read-only is used and left as it is.
  std::system(("rm -rf '" + file + "'").c_str());
  std::ofstream(file) << "torvisk-window 1\nwidth = 640\nheight = 500\n";
  ::chmod(file.c_str(), 0444);
  InFreshProgram(
      [&] {
        TForm1* f = SharedForm();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->w(), 640);
        f->size(700, 600);
        f->do_callback();
        EXPECT_EQ(ReadWholeFile(file), "torvisk-window 1\nwidth = 640\nheight = 500\n");
      },
      "torvisk: the window's settings .* are read-only and were left as they are");
  ::chmod(file.c_str(), 0644);
  unsetenv("TORVISK_TEST_CONFIG_DIR");
}

// A picture whose name was given is still written when the window closes
// while it is drawn; a series is stopped.
TEST_F(FormTest, ClosingTheWindowFinishesAPictureBeingSaved) {
  static std::string name;
  const char* inherited = std::getenv("TORVISK_TEST_CLOSE_DIR");
  std::unique_ptr<TempFolder> made;
  if (!inherited || !*inherited) {
    made = std::make_unique<TempFolder>("torvisk_close");
    setenv("TORVISK_TEST_CLOSE_DIR", made->path().c_str(), 1);
  }
  name = std::string(std::getenv("TORVISK_TEST_CLOSE_DIR")) + "/closing.bmp";
  InFreshProgram([&] {
    TForm1* f = SharedForm();
    ASSERT_NE(f, nullptr);
    f->Graphics().ChBoxAkum->value(1);
    f->Graphics().EditNaObw->value("300");
    f->Graphics().Button1->do_callback();
    f->Dialogs.savePicture = [](const char*, const char*, std::string* n, int*) {
      *n = name;
      return true;
    };
    f->Graphics().Button5->do_callback();
    ASSERT_TRUE(f->SavesRunning());
    f->do_callback();  // the close button, the picture still being drawn
    RgbImage image;
    std::string error;
    EXPECT_TRUE(ReadBmp(name, &image, &error)) << error;
  });
  unsetenv("TORVISK_TEST_CLOSE_DIR");
}

TEST(FolderPickerRules, PlacesAndParents) {
  const std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
      "/dev/sdc1 /mnt/data ext4 rw 0 0\n"
      "/dev/sdd1 /run/media/bob/disk ext4 rw 0 0\n"
      "/dev/sde1 /mnt/data ext4 rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/sdf1 /mntx ext4 rw 0 0\n";
  // Root and home come first, then the mounts below /media, /mnt and /run/media. The octal \040 is
  // decoded to a space, and /mnt/data, mounted twice, is listed once. /mntx stays out because the
  // prefix has to end at a slash, and /proc and /run are not under those folders.
  EXPECT_EQ(PlacesFromMounts(mounts, "/home/ann"),
            (std::vector<std::string>{"/", "/home/ann", "/media/ann/USB STICK", "/mnt/data", "/run/media/bob/disk"}));
  // A home folder equal to the root is not listed a second time.
  EXPECT_EQ(PlacesFromMounts("", "/"), (std::vector<std::string>{"/"}));
  const std::pair<const char*, const char*> parents[] = {
      {"/a/b", "/a"}, {"/a", "/"}, {"/", "/"}, {"/a/b/", "/a"}, {"/a//b", "/a"}};
  // The root is its own parent, so going up stops there. Trailing and doubled slashes count as one
  // separator: "/a/b/" and "/a//b" both give "/a".
  for (const auto& [path, parent] : parents) EXPECT_EQ(ParentFolder(path), parent) << path;
  // Joining at the root must not double the slash.
  EXPECT_EQ(ChildFolder("/", "x"), "/x");
  EXPECT_EQ(ChildFolder("/a", "x"), "/a/x");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
