// The window's reaction time: how long a click waits while the 3D view
// draws a heavy frame (density 1000, plain and "quality", in the software
// renderer). The clicks go through the X server onto the page control's
// tabs, as a user's would, at times spread over the frame; the figure is
// the time from sending a click until its tab is shown, against the target
// of 150 ms. Then, maximised at density 1000: a drag step's time to the
// screen, the stepped frame against the frame drawn at once, and the
// longest wait of the event loop after Apply. Last the saves of a "quality"
// picture and series at density 1000, maximised and at the start size: the
// time to the dialog, the clicks answered during the save (against 150 ms)
// and the time a stop takes (against a second). Needs a display (Xvfb will
// do); says so and skips without one.
#include "app/app_state.h"
#include "app/dispatch.h"
#include "app/form.h"
#include "app/folder_picker.h"
#include "app/export.h"
#include "app/form_pages.h"
#include "base/number_text.h"
#include "render/blad.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <memory>
#include <vector>

using namespace torvisk;

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void sendClick(TForm1& form, int x, int y) {
  Display* d = fl_display;
  XEvent e{};
  e.xbutton.type = ButtonPress;
  e.xbutton.display = d;
  e.xbutton.window = fl_xid(&form);
  e.xbutton.root = RootWindow(d, fl_screen);
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.x_root = form.x() + x;
  e.xbutton.y_root = form.y() + y;
  e.xbutton.button = 1;
  e.xbutton.same_screen = True;
  e.xbutton.time = CurrentTime;
  XSendEvent(d, e.xbutton.window, True, ButtonPressMask, &e);
  e.xbutton.type = ButtonRelease;
  e.xbutton.state = Button1Mask;
  XSendEvent(d, e.xbutton.window, True, ButtonReleaseMask, &e);
  XFlush(d);
}

// Where a click shows the page.
bool tabPlace(TForm1& form, Fl_Widget* page, int* px, int* py) {
  Fl_Tabs* tabs = form.PageControl1;
  for (int y = tabs->y() + 2; y < tabs->y() + 24; ++y)
    for (int x = tabs->x(); x < tabs->x() + tabs->w(); ++x)
      if (tabs->which(x, y) == page) {
        *px = x + 4;
        *py = y + 2;
        return true;
      }
  return false;
}

void runEvents(double ms) {
  const Clock::time_point start = Clock::now();
  while (msSince(start) < ms) Fl::wait(0.001);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Clicks while frames of the current setting are drawn: a new frame is
// asked for before each click (as a drag does), and the click comes a
// varying time into it.
void measure(TForm1& form, const char* name, int rounds) {
  std::vector<double> waits;
  int duringFrame = 0;
  for (int r = 0; r < rounds; ++r) {
    Dispatch(form, [&] { form.PaintBoxPaint(form.PaintBox); });
    runEvents(60.0 + 40.0 * (r % 5));
    Fl_Widget* page = form.PageControl1->value() == form.TabSheet3 ? form.TabSheet2 : form.TabSheet3;
    int x = 0, y = 0;
    if (!tabPlace(form, page, &x, &y)) {
      std::printf("  %s: no tab to click\n", name);
      return;
    }
    const bool refining = form.FrameRefining();
    const Clock::time_point sent = Clock::now();
    sendClick(form, x, y);
    while (form.PageControl1->value() != page && msSince(sent) < 60000) Fl::wait(0.0005);
    waits.push_back(msSince(sent));
    duringFrame += refining && form.FrameRefining();
  }
  const double worst = *std::max_element(waits.begin(), waits.end());
  std::printf("  %-28s median %7.1f ms  worst %7.1f ms  worst / 150 ms %5.2f  (%d of %d clicks mid-frame)\n", name,
              median(waits), worst, worst / 150.0, duringFrame, rounds);
}

// The longest the event loop waits on one call while the frame in hand is
// drawn to the end, from the call that begins it.
double longestStall(TForm1& form, const std::function<void()>& begin) {
  const Clock::time_point t = Clock::now();
  Dispatch(form, begin);
  double worst = msSince(t);
  while (form.FrameRefining() || form.ViewMoving()) {
    const Clock::time_point s = Clock::now();
    Fl::wait(0.0);
    worst = std::max(worst, msSince(s));
  }
  return worst;
}

// A drag over the view at density 1000: each move until its picture is on
// screen (coarse while moving), then the full frame at rest; the stepped
// frame against the frame drawn at once by the same driver; Apply's
// longest stop of the event loop.
void dragAndSteps(TForm1& form, int rounds) {
  GraphicsPage& gr = form.Graphics();
  gr.EditNaObw->value("1000");
  gr.ChBoxAkum->value(0);
  const double apply = longestStall(form, [&] { gr.Button1->do_callback(); });
  std::printf("density 1000, 3D view %dx%d\n", form.Panel->w(), form.Panel->h());
  std::printf("  %-28s longest event-loop wait %7.0f ms\n", "Apply", apply);

  std::vector<double> steps;
  const int x0 = form.Panel->w() / 3, y0 = form.Panel->h() / 3;
  Dispatch(form, [&] { form.PaintBoxMouseDown(form.PaintBox, FL_LEFT_MOUSE, FL_BUTTON1, x0, y0); });
  App.LastMouseX = x0;
  App.LastMouseY = y0;
  for (int r = 1; r <= 4 * rounds; ++r) {
    const auto before = form.CoarseFramesPresented;
    const Clock::time_point t = Clock::now();
    Dispatch(form, [&] { form.PaintBoxMouseMove(form.PaintBox, FL_BUTTON1, x0 + 3 * r, y0 + (r % 3)); });
    while (form.CoarseFramesPresented == before && msSince(t) < 60000) Fl::wait(0.0);
    steps.push_back(msSince(t));
  }
  const double worst = *std::max_element(steps.begin() + 4, steps.end());
  std::printf("  %-28s median %7.1f ms  worst after the first 4 %7.1f ms  worst / 150 ms %5.2f  (coarse density %d)\n",
              "drag step (move to screen)", median(steps), worst, worst / 150.0, form.CoarseDensity());
  const double rest = longestStall(form, [&] {
    form.PaintBoxMouseUp(form.PaintBox, FL_LEFT_MOUSE, 0, App.LastMouseX, App.LastMouseY);
  });
  std::printf("  %-28s longest event-loop wait %7.0f ms\n", "release to full frame", rest);

  std::vector<double> stepped, atOnce;
  for (int r = 0; r < rounds; ++r) {
    Clock::time_point t = Clock::now();
    Dispatch(form, [&] { form.PaintBoxPaint(form.PaintBox); });
    while (form.FrameRefining()) Fl::wait(0.0);
    stepped.push_back(msSince(t));
    t = Clock::now();
    Dispatch(form, [&] {
      form.PaintBoxPaint(form.PaintBox);
      form.FinishFrame();
    });
    atOnce.push_back(msSince(t));
  }
  std::printf("  %-28s stepped %7.0f ms  at once %7.0f ms  stepped / at once %5.2f\n", "plain frame",
              median(stepped), median(atOnce), median(stepped) / median(atOnce));
  gr.EditNaObw->value("40");
  Dispatch(form, [&] { gr.Button1->do_callback(); });
  form.FinishFrame();
}

// The stub save dialog of the save measurements: the time it was opened and
// the name it answers.
Clock::time_point gDialogOpened;
std::string gSaveName;
bool benchDialog(const char*, const char*, std::string* name, int*) {
  gDialogOpened = Clock::now();
  *name = gSaveName;
  return true;
}

// Clicks on the tabs, one after another, while saves run: each click's
// time until its tab is shown.
std::vector<double> clicksWhileSaving(TForm1& form) {
  std::vector<double> waits;
  while (form.SavesRunning()) {
    Fl_Widget* page = form.PageControl1->value() == form.TabSheet1 ? form.TabSheet2 : form.TabSheet1;
    int x = 0, y = 0;
    if (!tabPlace(form, page, &x, &y)) break;
    const Clock::time_point sent = Clock::now();
    sendClick(form, x, y);
    while (form.PageControl1->value() != page && msSince(sent) < 60000) Fl::wait(0.0005);
    if (!form.SavesRunning()) break;  // answered after the save: not counted
    waits.push_back(msSince(sent));
    runEvents(20);
  }
  return waits;
}

// A "quality" picture and series at density 1000 saved from the window: the
// time until the dialog opens, the clicks answered meanwhile, the whole
// save, and how soon Escape's stop takes effect; then the same picture
// drawn on the event loop, as without an offscreen context.
void saves(TForm1& form, const std::string& folder) {
  GraphicsPage& gr = form.Graphics();
  gr.EditNaObw->value("1000");
  gr.ChBoxAkum->value(1);
  Dispatch(form, [&] { gr.Button1->do_callback(); });
  form.FinishFrame();
  form.Dialogs.savePicture = benchDialog;
  form.Dialogs.confirmReplace = [](const char*) { return true; };
  std::printf("saving a quality picture at density 1000, 3D view %dx%d\n", form.Panel->w(), form.Panel->h());
  gSaveName = folder + "/dense.bmp";
  ::unlink(gSaveName.c_str());
  Clock::time_point click = Clock::now();
  Dispatch(form, [&] { gr.Button5->do_callback(); });
  const double toDialog = std::chrono::duration<double, std::milli>(gDialogOpened - click).count();
  const std::vector<double> waits = clicksWhileSaving(form);
  const double whole = msSince(click);
  std::printf("  %-28s %7.1f ms\n", "click to dialog", toDialog);
  if (!waits.empty())
    std::printf("  %-28s median %7.1f ms  worst %7.1f ms  worst / 150 ms %5.2f  (%zu clicks during the save)\n",
                "click answered", median(waits), *std::max_element(waits.begin(), waits.end()),
                *std::max_element(waits.begin(), waits.end()) / 150.0, waits.size());
  std::printf("  %-28s %7.0f ms\n", "click to picture written", whole);

  // Escape a second into the save.
  click = Clock::now();
  Dispatch(form, [&] { gr.Button5->do_callback(); });
  runEvents(1000);
  Clock::time_point stop = Clock::now();
  form.StopSaves();
  while (form.SavesRunning()) Fl::wait(0.001);
  std::printf("  %-28s %7.1f ms  stop / 1 s %5.2f\n", "stop to save ended", msSince(stop), msSince(stop) / 1000.0);

  // A series of three pictures, stopped a second in.
  PicturesPage& pic = form.Pictures();
  PictureFolders(form).SetFolder(folder);
  pic.EditWpocz->value("0.3");
  pic.EditWkonc->value("0.5");
  pic.EditWN->value("2");
  pic.SButtonSave->value(1);
  click = Clock::now();
  Dispatch(form, [&] { pic.SButtonSave->do_callback(); });
  const double toStop = msSince(click);
  std::printf("  %-28s %7.1f ms  (\"%s\", \"%s\")\n", "series: click to Stop shown", toStop,
              pic.SButtonSave->label(), pic.LabelProgress->label());
  runEvents(1000);
  stop = Clock::now();
  Dispatch(form, [&] { form.StopSaves(); });
  while (form.SavesRunning()) Fl::wait(0.001);
  std::printf("  %-28s %7.1f ms  stop / 1 s %5.2f\n", "series: stop to ended", msSince(stop), msSince(stop) / 1000.0);

  // The same picture on the event loop: the dialog waits for it.
  form.DrawSavesOnThread = false;
  click = Clock::now();
  Dispatch(form, [&] { gr.Button5->do_callback(); });
  std::printf("  %-28s %7.0f ms  (the window deaf meanwhile)\n", "on the event loop: to dialog",
              std::chrono::duration<double, std::milli>(gDialogOpened - click).count());
  form.DrawSavesOnThread = true;
  gr.EditNaObw->value("40");
  gr.ChBoxAkum->value(0);
  Dispatch(form, [&] { gr.Button1->do_callback(); });
  form.FinishFrame();
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::printf("window reaction time: skipped, no display (run under Xvfb)\n");
    return 0;
  }
  fl_open_display(display);
  OPENGL::UseDisplay(fl_display);
  SetBladHandler([](const char* text) { std::fprintf(stderr, "BLAD: %s\n", text); });
  SetDecimalSeparator('.');
  WindowDialogs dialogs = WindowDialogs::Native();
  dialogs.reportError = [](const char* text) { std::fprintf(stderr, "error: %s\n", text); };
  // The window's settings and pictures go to a folder of the benchmark's own.
  char folderName[] = "/tmp/torvisk_window_bench_XXXXXX";
  const std::string folder = ::mkdtemp(folderName) ? folderName : "/tmp";
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  auto form = std::make_unique<TForm1>(dialogs);
  form->show();
  runEvents(200);
  GraphicsPage& gr = form->Graphics();
  // At the start size, then enlarged as far as the screen allows; "drag"
  // as the second argument runs the maximised part alone, "saves" the saves.
  const bool dragOnly = argc > 2 && std::string(argv[2]) == "drag";
  const bool savesOnly = argc > 2 && std::string(argv[2]) == "saves";
  if (savesOnly) {
    saves(*form, folder);
    form->resize(0, 0, 1600, 1040);
    runEvents(300);
    saves(*form, folder);
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
  }
  for (const bool large : {false, true}) {
    if (dragOnly) break;
    if (large) {
      form->resize(0, 0, 1250, 1000);
      runEvents(300);
    }
    std::printf("window reaction time (3D view %dx%d, a click on a tab while the view draws), %d clicks each\n",
                form->Panel->w(), form->Panel->h(), rounds);
    for (const bool quality : {false, true}) {
      gr.EditNaObw->value("1000");
      gr.ChBoxAkum->value(quality);
      const Clock::time_point start = Clock::now();
      Dispatch(*form, [&] { gr.Button1->do_callback(); });
      Fl::check();  // the meshes are built in the first step
      const double first = msSince(start);
      measure(*form, quality ? "density 1000, quality" : "density 1000, plain", rounds);
      std::printf("  %-28s apply and first step (the mesh build starts) %.0f ms\n", "", first);
    }
  }
  gr.EditNaObw->value("40");
  gr.ChBoxAkum->value(0);
  Dispatch(*form, [&] { gr.Button1->do_callback(); });
  form->FinishFrame();
  // Maximised on a screen of 1600 x 1080 or more, as on a desktop.
  form->resize(0, 0, 1600, 1040);
  runEvents(300);
  dragAndSteps(*form, std::max(3, rounds / 2));
  saves(*form, folder);
  form->resize(0, 0, 551, 485);
  runEvents(300);
  saves(*form, folder);
  std::system(("rm -rf '" + folder + "'").c_str());
  return 0;
}
